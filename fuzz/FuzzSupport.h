#pragma once
// Helpers of the fuzz targets: a scratch folder of the process for readers
// that take a file, and an output stream that only counts.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// A folder of its own for this process, made on first use.
inline const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brakon-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

// Writes the bytes to a file of that name in the scratch folder; answers its path.
inline std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

inline std::string ReadScratchFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts what is written and keeps nothing (decompressed output can be large).
class CountingBuffer : public std::streambuf {
public:
    uint64_t Count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        Count += static_cast<uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++Count;
        return traits_type::not_eof(c);
    }
};

} // namespace fuzzsupport
