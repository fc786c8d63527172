/*
 * Stands in for a user by taking replies from queues filled beforehand and logging each request in
 * shown. The request is logged before its queue is consulted, so a prompt that ends in refusal is
 * still on record. Each kind of prompt has its own queue, used from the front, so replies must be
 * queued in the order in which prompts of that kind will come.
 */
#include "messages/ScriptedUserInterface.h"

namespace kalvera {

bool ScriptedUserInterface::Ask(int id, const MessageArgs& args) {
    shown.push_back({Shown::Kind::Ask, id, FormatMessage(id, args)});
    // Once the queue runs out, further questions get defaultAnswer, which is not used up.
    if (answers.empty())
        return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedUserInterface::Inform(int id, const MessageArgs& args) {
    shown.push_back({Shown::Kind::Inform, id, FormatMessage(id, args)});
}

void ScriptedUserInterface::Warn(int id, const MessageArgs& args) {
    shown.push_back({Shown::Kind::Warn, id, FormatMessage(id, args)});
}

void ScriptedUserInterface::InformText(const std::string& text) {
    shown.push_back({Shown::Kind::Text, 0, text});
}

bool ScriptedUserInterface::PromptText(int promptId, const std::string& initial, std::string& value) {
    shown.push_back({Shown::Kind::Prompt, promptId, FormatMessage(promptId)});
    // Set before any refusal, so value holds initial even when false is returned; the other
    // prompts leave their output untouched then.
    value = initial;
    if (promptValues.empty())
        return false;
    std::optional<std::string> next = promptValues.front();
    promptValues.pop_front();
    // An entry without a value plays a cancelled prompt. It has already been removed, so the next
    // prompt moves on to the next entry.
    if (!next)
        return false;
    value = *next;
    return true;
}

bool ScriptedUserInterface::ChooseDataSource(std::string& connectionString) {
    shown.push_back({Shown::Kind::DataSource, 0, {}});
    if (dataSources.empty())
        return false;
    std::optional<std::string> next = dataSources.front();
    dataSources.pop_front();
    if (!next)
        return false;
    connectionString = *next;
    return true;
}

bool ScriptedUserInterface::PromptForFileName(const FilePrompt& prompt, std::string& path) {
    shown.push_back({Shown::Kind::File, prompt.titleId, FormatMessage(prompt.titleId)});
    if (fileChoices.empty())
        return false;
    std::optional<std::string> next = fileChoices.front();
    fileChoices.pop_front();
    if (!next)
        return false;
    path = *next;
    return true;
}

bool ScriptedUserInterface::PromptPassword(const std::string& databaseName, std::string& password) {
    // Logs which database was asked about, not the password given.
    shown.push_back({Shown::Kind::Password, 0, databaseName});
    if (passwords.empty())
        return false;
    std::optional<std::string> next = passwords.front();
    passwords.pop_front();
    if (!next)
        return false;
    password = *next;
    return true;
}

std::vector<int> ScriptedUserInterface::Ids() const {
    std::vector<int> ids;
    for (const Shown& s : shown) {
        // Free texts, data-source and password requests are logged with id 0 and are left out
        // here.
        if (s.id != 0)
            ids.push_back(s.id);
    }
    return ids;
}

} // namespace kalvera
