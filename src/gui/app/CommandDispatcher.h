#pragma once

#include <functional>
#include <map>
#include <string>

namespace kalvera {

// Routes command ids to their handlers. Every command runs through Run, which is the one place where an
// engine error that a handler did not catch ends the command and is reported; the program goes on.
class CommandDispatcher {
public:
    using Handler = std::function<void()>;
    using ErrorReporter = std::function<void(const std::string& engineText)>;

    void Register(int id, Handler handler);
    bool Has(int id) const { return handlers_.count(id) != 0; }

    // Runs the handler of id; false when there is none or it failed with an error.
    bool Run(int id);

    void SetErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }
    // Called after every command, failed or not: the state that decides enabling may have changed.
    void SetAfterCommand(std::function<void()> after) { afterCommand_ = std::move(after); }

private:
    std::map<int, Handler> handlers_;
    ErrorReporter reportError_;
    std::function<void()> afterCommand_;
};

} // namespace kalvera
