#pragma once
// What the exchange tests share: the stand-in child program and the real
// gpsbabel they run, and a whole file's bytes read back.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/Files.h"

namespace testsupport {

inline const std::string kFake = BRAKON_FAKE_CHILD;
inline const std::string kRealGPSBabel = "/usr/bin/gpsbabel";

// Through the program's own file layer (empty when it cannot be read).
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> b;
    platform::File f;
    if (!f.Open(path, platform::File::ForRead)) return b;
    b.resize(static_cast<size_t>(f.Size()));
    if (!b.empty()) f.ReadAt(0, b.data(), b.size());
    return b;
}

// Through the standard library, the path as it is.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole file as text, bytes as they are.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
