#include "app/CommandDispatcher.h"

#include <exception>

namespace kalvera {

void CommandDispatcher::Register(int id, Handler handler) {
    handlers_[id] = std::move(handler);
}

bool CommandDispatcher::Run(int id) {
    const auto it = handlers_.find(id);
    if (it == handlers_.end())
        return false;
    bool ok = true;
    try {
        it->second();
    } catch (const std::exception& e) {
        // What the command wrote before the failure stays written; the user sees the engine's text.
        ok = false;
        if (reportError_)
            reportError_(e.what());
    }
    if (afterCommand_)
        afterCommand_();
    return ok;
}

} // namespace kalvera
