/*
 * Builds the disk and memory inputs that update tests work on, and puts back what it changed.
 * Scratch owns a temporary folder, and SigningKey keeps its key, body and signature files in one,
 * reading and writing them through ReadFile and WriteFile. LocatorScope swaps the program-wide
 * TQControlerIO instance, so nested scopes have to end in the reverse order of their start.
 * WriteZip, Sign and Bzip2 report failure by throwing, while a SigningKey that could not be made
 * has an empty PublicPem, which Made() tells.
 */
#include "extensions/update/tests/support/UpdateFixture.h"

#include <bzlib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <stdexcept>

#include "foundation/net/tests/support/HttpTestServers.h"

namespace fs = std::filesystem;

namespace updatetest {

Scratch::Scratch() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/brakon-update-XXXXXX";
    Path = mkdtemp(tmpl);
}

Scratch::~Scratch() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    fs::remove_all(Path, ec);
}

LocatorScope::LocatorScope(const std::string& root) : Previous(TQControlerIO::AccessInstance(0)) {
    TQControlerIO::AccessInstance(2);
    Locator = new TestLocator(root);
    TQControlerIO::AccessInstance(1, [this] { return static_cast<TQControlerIO*>(Locator); });
}

// The locator in place before comes back: forgetting it leaked it, and the
// slot kept pointing at the deleted test locator for the tests after.
LocatorScope::~LocatorScope() {
    TQControlerIO::AccessInstance(2);
    delete Locator;
    if (Previous) TQControlerIO::AccessInstance(1, [this] { return Previous; });
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

SigningKey::SigningKey() {
    const std::string key = Dir / "key.pem", pub = Dir / "pub.pem";
    if (testsupport::RunProgram({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key}) == 0 &&
        testsupport::RunProgram({"openssl", "pkey", "-in", key, "-pubout", "-out", pub}) == 0)
        PublicPem = ReadFile(pub);
}

// The signature covers text alone, so a verifier has to cut the appended line off first. Text
// should end with a newline, or the signature runs on from its last line.
std::string SigningKey::Sign(const std::string& text) const {
    WriteFile(Dir / "body.txt", text);
    if (testsupport::RunProgram({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", Dir / "key.pem", "-in",
                                 Dir / "body.txt", "-out", Dir / "sig.bin"}) != 0)
        throw std::runtime_error("openssl pkeyutl failed");
    return text + "// Signature: " + testsupport::Base64(ReadFile(Dir / "sig.bin")) + "\n";
}

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    for (const ZipEntry& e : entries) {
        // The buffer is not copied: libzip reads it in zip_close, so entries must stay unchanged
        // until then.
        zip_source_t* s = zip_source_buffer(z, e.Content.data(), e.Content.size(), 0);
        const zip_int64_t i = zip_file_add(z, e.Name.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (i < 0) throw std::runtime_error("zip_file_add");
        const zip_uint32_t mode = (e.Link ? (S_IFLNK | 0777) : (S_IFREG | 0755));
        // The Unix mode lives in the upper 16 bits: a regular file with 0755 is 0x81ED, stored as
        // 0x81ED0000.
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        // High half first: byte 0xAF gives "af", and the 32 bytes of a digest give 64 characters.
        s += digits[md[i] >> 4];
        s += digits[md[i] & 15];
    }
    return s;
}

std::string Bzip2(const std::string& bytes) {
    // The worst case for bzip2 is one percent more than the input plus 600 bytes.
    std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
    unsigned size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()),
                                 static_cast<unsigned>(bytes.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    out.resize(size);
    return out;
}

} // namespace updatetest
