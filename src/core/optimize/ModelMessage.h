#pragma once

#include "messages/MessageTable.h"

namespace kalvera {

// A numbered message that an operation of the model wants shown; the caller shows it (message box,
// standard error, JSON), so the model itself never talks to the user.
struct ModelMessage {
    int id = 0;
    MessageArgs args;

    bool operator==(const ModelMessage&) const = default;
};

} // namespace kalvera
