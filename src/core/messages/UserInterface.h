#pragma once

#include "messages/MessageTable.h"

#include <string>

namespace kalvera {

// A file dialog request; the filter is in the "Description|*.ext|...||" form of the message table.
struct FilePrompt {
    int titleId = 0;
    int filterId = 0;
    std::string defaultExtension;
    bool save = false; // save-type dialog (confirms overwriting) rather than open-type
    std::string initialPath;
    // The project database's prompt: a server database (its URI) may be chosen instead of a file.
    bool serverChoice = false;
};

// How the core talks to the user: message boxes, the name prompt and file choices. The desktop program
// shows dialogs, the command line answers from its flags, tests answer from a script.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Yes/No question; true for Yes.
    virtual bool Ask(int id, const MessageArgs& args = {}) = 0;
    virtual void Inform(int id, const MessageArgs& args = {}) = 0;
    virtual void Warn(int id, const MessageArgs& args = {}) = 0;
    // A warning with the reason beneath it (why a file was refused); shown as the plain warning where
    // the reason has a channel of its own.
    virtual void WarnBecause(int id, const std::string& reason) {
        (void)reason;
        Warn(id);
    }
    // Information text that has no number of its own (the database status).
    virtual void InformText(const std::string& text) = 0;
    // One-line prompt; false when cancelled, value then holds the initial text.
    virtual bool PromptText(int promptId, const std::string& initial, std::string& value) = 0;
    // File choice; false when cancelled.
    virtual bool PromptForFileName(const FilePrompt& prompt, std::string& path) = 0;
    // The password of a server database that asks for one, the database named as it may be shown (without
    // a password). False when the user gives none; a port that cannot ask answers so, and libpq's password
    // file or environment is then all there is.
    virtual bool PromptPassword(const std::string& databaseName, std::string& password) {
        (void)databaseName;
        (void)password;
        return false;
    }
    // Choice of an outside ODBC data source as a connection string; false when cancelled. A port that
    // cannot offer one answers as if cancelled.
    virtual bool ChooseDataSource(std::string& connectionString) {
        (void)connectionString;
        return false;
    }
};

} // namespace kalvera
