#pragma once
// The package text's signature and the files' hashes (OpenSSL's libcrypto).
#include <atomic>
#include <cstddef>
#include <string>

// The text must end with a line "// Signature: " + base64 Ed25519 signature
// of every byte before that line. PublicKey is a PEM public key or the
// base64 of the raw 32-byte key. On success Body is the signed text.
bool VerifySignedText(const std::string& Text, const std::string& PublicKey, std::string& Body, std::string& Error);
// Lower-case hex SHA-256 of a file; empty when it cannot be read or Stop was set.
std::string Sha256OfFile(const std::string& Path, const std::atomic<bool>* Stop = nullptr);
std::string Sha256OfBytes(const std::string& Bytes);

// SHA-256 of bytes given in pieces (lower-case hex at the end; empty when
// the library failed).
class TB8Sha256 {
public:
    TB8Sha256();
    ~TB8Sha256();
    TB8Sha256(const TB8Sha256&) = delete;
    TB8Sha256& operator=(const TB8Sha256&) = delete;
    void Add(const void* Data, size_t Size);
    std::string Final();

private:
    void* Ctx;
    bool Good;
};
