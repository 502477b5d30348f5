/*
 * Decides whether a text was signed with the holder's Ed25519 key, and gives SHA-256 hashes as
 * lower-case hex, both through OpenSSL. VerifySignedText finds the signature in the last line that
 * is not blank, loads the key, decodes the signature and checks it over the bytes before that
 * line; Body is filled only once the check has succeeded. The hashes share one hex form, so
 * results from bytes, files and pieces compare as plain strings, and a failure gives an empty
 * string.
 */
#include "extensions/update/B8UpdateSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>

#include "platform/core/Files.h"

namespace {

// White space is dropped first, so a key wrapped over several lines still decodes; what remains
// must be a multiple of four characters. EVP_DecodeBlock gives three bytes for every four
// characters and counts padding as zero bytes, so each '=' at the end takes one byte off: 44
// characters with one '=' give 33, then 32 bytes; 88 with two give 66, then 64.
bool DecodeBase64(const std::string& text, std::string& out) {
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    if (clean.empty() || clean.size() % 4 != 0) return false;
    out.assign(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return false;
    size_t size = static_cast<size_t>(n);
    if (clean.back() == '=') --size;
    if (clean[clean.size() - 2] == '=') --size;
    out.resize(size);
    return true;
}

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// PEM text is told by its BEGIN line; anything else is taken as base64 of the raw key. Either way
// the result is an Ed25519 key or null, so a PEM key of another kind does not reach the signature
// check.
Key LoadKey(const std::string& publicKey) {
    if (publicKey.find("-----BEGIN") != std::string::npos) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKey.data(), static_cast<int>(publicKey.size())),
                                                      &BIO_free);
        if (!bio) return nullptr;
        Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
        return key;
    }
    std::string raw;
    if (!DecodeBase64(publicKey, raw) || raw.size() != 32) return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
}

std::string Hex(const unsigned char* d, unsigned n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

} // namespace

bool VerifySignedText(const std::string& Text, const std::string& PublicKey, std::string& Body, std::string& Error) {
    Body.clear();
    static const std::string marker = "// Signature: ";
    // The last line that is not blank must be the signature.
    size_t end = Text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(Text[end - 1]))) --end;
    const size_t lineStart = Text.rfind('\n', end == 0 ? 0 : end - 1);
    const size_t sigLine = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (Text.compare(sigLine, marker.size(), marker) != 0) {
        Error = "The update package information is not signed";
        return false;
    }
    Key key = LoadKey(PublicKey);
    if (!key) {
        Error = "No usable key to check the update package information";
        return false;
    }
    std::string signature;
    if (!DecodeBase64(Text.substr(sigLine + marker.size(), end - sigLine - marker.size()), signature) ||
        signature.size() != 64) {
        Error = "The update package information has a damaged signature";
        return false;
    }
    // Ed25519 does its own hashing, so no digest is named and the message goes in with one call.
    // The signed part is the first sigLine bytes, including the line end just before the signature
    // line; converting line ends after signing breaks the match.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool good = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                       signature.size(), reinterpret_cast<const unsigned char*>(Text.data()),
                                       sigLine) == 1;
    if (!good) {
        Error = "The signature of the update package information does not match";
        return false;
    }
    Body = Text.substr(0, sigLine);
    Error.clear();
    return true;
}

std::string Sha256OfBytes(const std::string& Bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_Digest(Bytes.data(), Bytes.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
    return Hex(md, n);
}

std::string Sha256OfFile(const std::string& Path, const std::atomic<bool>* Stop) {
    platform::File f;
    if (!f.Open(Path, platform::File::ForRead)) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    std::string buf(1 << 20, '\0');
    for (;;) {
        // Stop is looked at before each piece of up to 1 MiB, so hashing a long file can be given
        // up midway.
        if (Stop && Stop->load()) return {};
        const int64_t n = f.Read(buf.data(), buf.size());
        if (n < 0) return {};
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) return {};
    return Hex(md, n);
}

// Good carries a failure from here through every Add to Final, so callers only need to look at the
// final string.
TB8Sha256::TB8Sha256() : Ctx(EVP_MD_CTX_new()), Good(false) {
    Good = Ctx && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(Ctx), EVP_sha256(), nullptr) == 1;
}

TB8Sha256::~TB8Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(Ctx)); }

void TB8Sha256::Add(const void* Data, size_t Size) {
    Good = Good && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(Ctx), Data, Size) == 1;
}

std::string TB8Sha256::Final() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (!Good || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(Ctx), md, &n) != 1) return {};
    // A finished context takes no more data: with Good off, a later Add does nothing and a second
    // Final returns an empty string.
    Good = false;
    return Hex(md, n);
}
