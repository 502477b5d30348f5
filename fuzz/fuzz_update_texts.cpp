// Arbitrary bytes as the updater's texts: the state file (what it reads
// writes back unchanged once normalised), an update name (what it reads
// names the same folder again), and the package text with and without a
// signature line (a text is never taken without a good signature, and every
// package kept has only safe names and ids that fit).
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extensions/update/B8UpdatePackages.h"
#include "extensions/update/B8UpdateSignature.h"
#include "extensions/update/B8UpdateState.h"

namespace {

std::string PublicKeyBase64() {
    // A key made for the run: the fuzzer cannot forge its signatures.
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &n);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    unsigned char b64[64];
    EVP_EncodeBlock(b64, raw, 32);
    return reinterpret_cast<char*>(b64);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string key = PublicKeyBase64();
    const std::string text(reinterpret_cast<const char*>(data), size);

    TB8MemIniFile ini;
    ini.Parse(text);
    const std::string once = ini.Text();
    TB8MemIniFile again;
    again.Parse(once);
    if (again.Text() != once) __builtin_trap();

    for (const char* prefix : {"UD", "UF"}) {
        int32_t id = 0, version = 0;
        if (ParseUpdateName(prefix, text, id, version)) {
            if (id < 0 || id > 9999 || version < 0 || version > 9999) __builtin_trap();
            int32_t id2 = 0, version2 = 0;
            if (!ParseUpdateName(prefix, BuildUpdateFolderName(id, version, prefix[1] == 'D'), id2, version2) ||
                id2 != id || version2 != version)
                __builtin_trap();
        }
    }

    std::string body, error;
    if (VerifySignedText(text, key, body, error)) __builtin_trap();
    if (!body.empty()) __builtin_trap();

    TB8UpdatePackages list;
    list.ParsePackageInfo(Lines(text));
    for (int i = 0; i < list.Count(); ++i) {
        const TB8UpdatePackage* p = list.Package(i);
        if (p->Id < 0 || p->Id > 9999 || p->Version < 0 || p->Version > 9999) __builtin_trap();
        for (const auto& f : p->Files) {
            if (!IsSafeUpdateFileName(f->SaveTarget)) __builtin_trap();
            for (const std::string& e : f->ZipEntries)
                if (!IsSafeArchiveEntryName(e) || e.find("..") == 0) __builtin_trap();
        }
    }
    return 0;
}
