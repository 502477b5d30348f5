// Packs the help book "TMBrakonHelp.bmb" from its sources: the entries named
// in "contents.txt" (one per line, in order; the first is the start page),
// each stored as it is, into the map-book archive the Help page reads.
//
//   brakon_helpbook <source folder> <book file>
//
// The book depends only on the sources: the same sources give the same
// bytes, so the committed book can be checked against them.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBookMagic = 0x05B44C10;
constexpr uint32_t kStoredEntries = 0x80; // entries as they are, not packed
constexpr size_t kHeaderSize = 36;
constexpr size_t kDirectoryEntrySize = 64;
constexpr size_t kMaxNameLength = 51;

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: brakon_helpbook <source folder> <book file>\n";
        return 2;
    }
    const std::string source = std::string(argv[1]) + "/";
    std::string list;
    if (!ReadWhole(source + "contents.txt", list)) {
        std::cerr << "cannot read " << source << "contents.txt\n";
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = Trimmed(line);
        if (name.empty() || name[0] == '#')
            continue;
        if (name.size() > kMaxNameLength || name.find('/') != std::string::npos) {
            std::cerr << "entry name not allowed in a book: " << name << "\n";
            return 1;
        }
        std::string data;
        if (!ReadWhole(source + name, data)) {
            std::cerr << "cannot read " << source << name << "\n";
            return 1;
        }
        entries.emplace_back(name, std::move(data));
    }
    if (entries.empty()) {
        std::cerr << "contents.txt names no entry\n";
        return 1;
    }

    std::string book(kHeaderSize + kDirectoryEntrySize * entries.size(), '\0');
    Put32(book, 0, kBookMagic);
    Put32(book, 12, static_cast<uint32_t>(entries.size()));
    Put32(book, 20, 1); // the start page: the first entry
    Put32(book, 24, 0); // no data section
    Put32(book, 28, 0); // no module
    Put32(book, 32, kStoredEntries);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, data] = entries[i];
        const size_t at = book.size();
        book += data;
        const size_t d = kHeaderSize + kDirectoryEntrySize * i;
        book[d] = static_cast<char>(name.size());
        book.replace(d + 1, name.size(), name);
        Put32(book, d + 52, static_cast<uint32_t>(at));
        Put32(book, d + 56, static_cast<uint32_t>(data.size()));
    }

    // Written beside and renamed: a failed run leaves the old book whole.
    const std::string target = argv[2];
    const std::string temporary = target + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(book.data(), static_cast<std::streamsize>(book.size()));
        if (!out.flush()) {
            std::cerr << "cannot write " << temporary << "\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << "cannot replace " << target << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
