#include "database/ServerLogin.h"

#include "database/DatabaseError.h"
#include "database/ServerUri.h"

namespace kalvera {

void WipeSecret(std::string& secret) {
    // Through a volatile pointer, so that the stores are not dropped as dead before the free.
    volatile char* bytes = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        bytes[i] = '\0';
    secret.clear();
}

void ConnectAskingPassword(const std::string& uri, UserInterface& ui,
                           const std::function<void(const std::string& password)>& open) {
    try {
        open(std::string());
        return;
    } catch (const DatabaseError& e) {
        std::string password;
        if (!e.PasswordNeeded() || !ui.PromptPassword(DisplayedDatabaseName(uri), password) ||
            password.empty())
            throw;
        struct Wipe {
            std::string& secret;
            ~Wipe() { WipeSecret(secret); }
        } wipe{password};
        open(password);
    }
}

} // namespace kalvera
