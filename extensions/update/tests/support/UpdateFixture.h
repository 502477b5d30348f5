#pragma once
// Fixtures of the updater's tests: a scratch folder, a file locator with
// application and user folders of its own, a signing key made by openssl,
// and zip archives written entry by entry.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/QControlerIO.h"

namespace updatetest {

class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    std::filesystem::path Path;
};

// A file locator whose data folders are App and User below a scratch folder.
class TestLocator : public TQControlerIO {
public:
    explicit TestLocator(const std::string& root) : Root(root) {}
    std::string GetAppDataFolder() override { return Root + "/App/"; }
    std::string GetUserDataFolder() override { return Root + "/User/"; }
    std::string Root;
};
// Makes a TestLocator the program's locator while it lives.
class LocatorScope {
public:
    explicit LocatorScope(const std::string& root);
    ~LocatorScope();
    LocatorScope(const LocatorScope&) = delete;
    LocatorScope& operator=(const LocatorScope&) = delete;
    TQControlerIO* Previous;
    TestLocator* Locator;
};

// An Ed25519 key pair made by openssl in its own scratch folder.
class SigningKey {
public:
    SigningKey();
    bool Made() const { return !PublicPem.empty(); }
    // Text + "// Signature: " + base64 of `openssl pkeyutl -sign -rawin`.
    std::string Sign(const std::string& text) const;
    std::string PublicPem;

private:
    Scratch Dir;
};

struct ZipEntry {
    std::string Name;
    std::string Content;
    bool Link = false;  // stored as a symbolic link to Content
};
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::string Sha256Hex(const std::string& bytes);
std::string Bzip2(const std::string& bytes);

} // namespace updatetest
