#pragma once
// Where secrets (the proxy password) are kept instead of the registry file.
// The program keeps them in memory until it ends unless a store of the
// desktop's secret service is installed; tests install their own.
#include <map>
#include <memory>
#include <string>

class TB8SecretStore {
public:
    virtual ~TB8SecretStore() = default;
    // False when the store holds nothing under Name.
    virtual bool Read(const std::string& Name, std::string& Value) = 0;
    virtual void Write(const std::string& Name, const std::string& Value) = 0;
    virtual void Erase(const std::string& Name) = 0;
};

class TB8MemorySecretStore : public TB8SecretStore {
public:
    bool Read(const std::string& Name, std::string& Value) override;
    void Write(const std::string& Name, const std::string& Value) override;
    void Erase(const std::string& Name) override;

private:
    std::map<std::string, std::string> Values;
};

// The program's store (a memory store until another is installed).
TB8SecretStore& ProgramSecretStore();
// Installs a store; none puts back a fresh memory store.
void InstallSecretStore(std::unique_ptr<TB8SecretStore> Store);

// The name the proxy password is kept under: its setting ID.
extern const char* const cB8ProxyPasswordSecret;

// The proxy password: a clear value still found under the settings key
// moves into the program's store (the registry value is emptied), then the
// store's value is answered.
std::string ReadProxyPassword(const std::string& SettingsKey);
