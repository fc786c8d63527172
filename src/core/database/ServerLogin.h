#pragma once

#include "messages/UserInterface.h"

#include <functional>
#include <string>

namespace kalvera {

// Connects to a server database through open, first without a password (libpq's password file or the
// PGPASSWORD environment variable may serve). When the server asks for one, the user is asked for it
// under the URI's shown form and open runs once more with it; the typed password lives only for that
// call and is wiped from memory afterwards. A cancelled prompt or a refused password throws the
// DatabaseError of the refusal; nothing is asked twice.
void ConnectAskingPassword(const std::string& uri, UserInterface& ui,
                           const std::function<void(const std::string& password)>& open);

// Overwrites the characters of a secret before its memory is given back.
void WipeSecret(std::string& secret);

} // namespace kalvera
