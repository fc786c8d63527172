#pragma once

#include "messages/UserInterface.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// Answers from a script and records what was shown: used by the command line and by the tests.
class ScriptedUserInterface : public UserInterface {
public:
    struct Shown {
        enum class Kind { Ask, Inform, Warn, Text, Prompt, File, DataSource, Password } kind;
        int id = 0;
        std::string text; // formatted
    };

    bool defaultAnswer = false;                          // for Ask when the queue is empty
    std::deque<bool> answers;                            // Ask answers in order
    std::deque<std::optional<std::string>> promptValues; // nullopt cancels
    std::deque<std::optional<std::string>> fileChoices;  // nullopt cancels
    std::deque<std::optional<std::string>> dataSources;  // connection strings; nullopt cancels
    std::deque<std::optional<std::string>> passwords;    // nullopt cancels; shown keeps only the name
    std::vector<Shown> shown;

    bool Ask(int id, const MessageArgs& args = {}) override;
    void Inform(int id, const MessageArgs& args = {}) override;
    void Warn(int id, const MessageArgs& args = {}) override;
    void InformText(const std::string& text) override;
    bool PromptText(int promptId, const std::string& initial, std::string& value) override;
    bool PromptForFileName(const FilePrompt& prompt, std::string& path) override;
    bool ChooseDataSource(std::string& connectionString) override;
    bool PromptPassword(const std::string& databaseName, std::string& password) override;

    // Ids of the numbered messages shown, in order.
    std::vector<int> Ids() const;
};

} // namespace kalvera
