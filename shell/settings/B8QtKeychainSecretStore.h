#pragma once
// Secrets kept in the desktop's secret service through QtKeychain. The jobs
// are asynchronous: each runs in a local event loop that waits at most
// TimeoutMs. When the service does not answer or reports an error other than
// a missing entry, the store keeps its secrets in memory from then on, so a
// secret is never written anywhere in the clear.
#include <string>

#include "shell/settings/B8SecretStore.h"

class TQtKeychainSecretStore : public TB8SecretStore {
public:
    explicit TQtKeychainSecretStore(std::string Service = "Brakon", int TimeoutMs = 1000);

    bool Read(const std::string& Name, std::string& Value) override;
    void Write(const std::string& Name, const std::string& Value) override;
    void Erase(const std::string& Name) override;

    // False once the service failed to answer; the memory store serves then.
    bool UsesService() const { return ServiceAnswers; }

    // Asks the service once (a read of Name); false when it does not answer.
    bool Probe(const std::string& Name);

private:
    enum class TOutcome { Done, Missing, Failed };
    TOutcome RunRead(const std::string& Name, std::string& Value);
    TOutcome RunWrite(const std::string& Name, const std::string& Value);
    TOutcome RunErase(const std::string& Name);
    void Fail();

    std::string Service;
    int TimeoutMs;
    bool ServiceAnswers = true;
    TB8MemorySecretStore Memory;
};

// Installs the desktop's secret service as the program's store when it
// answers, else a memory store (no service runs in tests and CI).
// True when the service is used.
bool InstallDesktopSecretStore(int TimeoutMs = 1000);
