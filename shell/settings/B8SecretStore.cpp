/*
 * Holds the program's single secret store in a function-local slot and moves a clear proxy
 * password from the registry into it.
 */
#include "shell/settings/B8SecretStore.h"

#include "foundation/files/QRegistry.h"

// The same text names the registry value and the entry in the store.
const char* const cB8ProxyPasswordSecret = "351425";

bool TB8MemorySecretStore::Read(const std::string& Name, std::string& Value) {
    auto it = Values.find(Name);
    if (it == Values.end()) return false;
    Value = it->second;
    return true;
}

void TB8MemorySecretStore::Write(const std::string& Name, const std::string& Value) { Values[Name] = Value; }

void TB8MemorySecretStore::Erase(const std::string& Name) { Values.erase(Name); }

namespace {
std::unique_ptr<TB8SecretStore>& Slot() {
    static std::unique_ptr<TB8SecretStore> store;
    return store;
}
} // namespace

TB8SecretStore& ProgramSecretStore() {
    if (!Slot()) Slot() = std::make_unique<TB8MemorySecretStore>();
    return *Slot();
}

// The former store is destroyed here, so a reference obtained earlier from ProgramSecretStore must
// not be used afterwards.
void InstallSecretStore(std::unique_ptr<TB8SecretStore> Store) { Slot() = std::move(Store); }

std::string ReadProxyPassword(const std::string& SettingsKey) {
    TB8SecretStore& store = ProgramSecretStore();
    const std::string clear = RegGetString(HKEY_CURRENT_USER, SettingsKey, cB8ProxyPasswordSecret, "");
    if (!clear.empty()) {
        // Stored before the registry value is overwritten, so the password exists in at least one
        // place throughout. It replaces whatever the store held.
        store.Write(cB8ProxyPasswordSecret, clear);
        WriteRegString(HKEY_CURRENT_USER, SettingsKey, cB8ProxyPasswordSecret, "");
    }
    // Stays empty when the store has no entry, because the result of Read is not passed on.
    std::string value;
    store.Read(cB8ProxyPasswordSecret, value);
    return value;
}
