/*
 * Handles paths, folder listings, file times, unique names and text files on top of the platform
 * layer. AddPathDelimiter gives folder strings their trailing delimiter, and the listing,
 * searching and naming code relies on it when it appends entry names directly. The recursive
 * walkers are private; their public callers clear the results first and turn exceptions into plain
 * answers. The date functions convert between UTC file times and local day numbers with a
 * fraction. The text functions answer codes, which TextFileErrorText words for the bool wrappers.
 */
#include "foundation/files/QFileUtils.h"

#include "foundation/files/QRegistry.h"
#include "foundation/base/QStrUtils.h"
#include "platform/core/Files.h"
#include "platform/core/Letters.h"
#include "platform/core/TempBeside.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

using platform::IsPathDelimiter;

// Cuts control characters as well as spaces at both ends. The answer is a view into the caller's
// text, which must outlive it.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as a date-time
// The seconds from 1 January 1601 to 1 January 1970, times the 10,000,000 units of 100 nanoseconds
// in a second.
constexpr int64_t kUnixEpochInFileTime = 11644473600LL * 10000000LL;

// The leading space lets the text follow a file name directly: 1572864 bytes give " (1.50 MB)".
std::string SizeText(int64_t bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (%.2f MB)", static_cast<double>(bytes) / 1048576.0);
    return buf;
}

// Expects a bare entry name, because a dot in a folder part would be taken for the extension. Only
// the last extension goes: "a.tar.gz" gives "a.tar".
std::string WithoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Handles one folder, then calls itself for those below. folder is the path to read, and relative
// is the same place seen from the starting folder, so it is empty at the top. With files null the
// matches are only counted.
int ListLevel(const std::string& folder, const std::string& relative, std::string_view mask,
              std::vector<std::string>* files, bool recursive, bool noExtension, bool listFolders,
              std::vector<std::string>* folders, bool relativePaths, bool showSize) {
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(folder, entries);
    int count = 0;
    for (const auto& e : entries) {
        if (!platform::MatchesMask(e.name, mask)) continue;
        if (listFolders) {
            if (!e.isDir) continue;
            if (!recursive && files) files->push_back(folder + e.name);
            ++count;
            continue;
        }
        if (e.isDir) continue;
        ++count;
        if (!files) continue;
        std::string size = showSize ? SizeText(e.size) : std::string();
        if (noExtension) {
            std::string bare = WithoutExtension(e.name);
            if (showSize)
                files->push_back(bare + size);
            else
                files->push_back(relativePaths ? relative + bare : bare);
        } else if (relativePaths) {
            files->push_back(relative + e.name + size);
        } else {
            files->push_back(folder + e.name + size);
        }
    }
    // count still covers this folder alone, because the subfolders come later. A folder whose
    // matches all lie deeper is therefore not listed itself, and a parent stands before its
    // children.
    if (folders && count > 0) folders->push_back(folder);
    // Subfolders are entered whether or not their own names match the mask; otherwise "*.txt"
    // would never reach a file inside "sub".
    if (recursive) {
        for (const auto& e : entries) {
            if (!e.isDir) continue;
            if (listFolders) {
                if (files) files->push_back(folder + e.name);
                ++count;
            }
            count += ListLevel(folder + e.name + platform::kPathDelimiter,
                               relative + e.name + platform::kPathDelimiter, mask, files, recursive,
                               noExtension, listFolders, folders, relativePaths, showSize);
        }
    }
    return count;
}

// Tries the folder itself first, then finishes the whole branch of one subfolder before the next.
// A deep match in the first branch therefore wins over a shallow one in the second. depth is 1 for
// the starting folder.
bool FindInTree(const std::string& folder, std::string_view name, std::string& path, int depth,
                int maxDepth) {
    std::string candidate = folder + std::string(name);
    if (platform::FileExists(candidate)) {
        path = candidate;
        return true;
    }
    // A maxDepth below 1 sets no limit. With 1 only the starting folder is searched, with 2 its
    // direct subfolders as well.
    if (maxDepth >= 1 && depth >= maxDepth) return false;
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(folder, entries);
    std::vector<std::string> subFolders;
    for (const auto& e : entries)
        if (e.isDir) subFolders.push_back(folder + e.name + platform::kPathDelimiter);
    for (const auto& sub : subFolders)
        if (FindInTree(sub, name, path, depth + 1, maxDepth)) return true;
    return false;
}

} // namespace

// --- Paths and folders ------------------------------------------------------

std::string AddPathDelimiter(std::string_view path) {
    // An empty path stays empty; a delimiter on its own would mean the root folder.
    std::string_view p = TrimView(path);
    if (p.empty()) return {};
    std::string out(p);
    if (!IsPathDelimiter(out.back())) out += platform::kPathDelimiter;
    return out;
}

std::string RemovePathDelimiter(std::string_view path) {
    // Takes off one delimiter only: "a/b//" becomes "a/b/", and "/" becomes empty.
    std::string_view p = TrimView(path);
    if (!p.empty() && IsPathDelimiter(p.back())) p.remove_suffix(1);
    return std::string(p);
}

std::string JoinPath(std::string_view folder, std::string_view subFolder) {
    // The answer ends in a delimiter unless both parts are empty: "a" and "b" give "a/b/".
    std::string out = AddPathDelimiter(folder);
    if (!subFolder.empty()) out = AddPathDelimiter(out + std::string(subFolder));
    return out;
}

std::string LastPathPart(std::string_view path) {
    // Without this step a path that ends in a delimiter would have an empty last part; "a/b/"
    // gives "b".
    std::string p = RemovePathDelimiter(path);
    for (size_t i = p.size(); i-- > 0;)
        if (IsPathDelimiter(p[i])) return p.substr(i + 1);
    return p;
}

std::string ExtractFilePath(std::string_view path) {
    // The delimiter stays in the answer, so "a/b.txt" gives "a/", and appending what
    // ExtractFileName answers restores the path. The test comes before the decrement, which ends
    // the unsigned count cleanly at 0 and skips an empty path.
    for (size_t i = path.size(); i-- > 0;)
        if (IsPathDelimiter(path[i])) return std::string(path.substr(0, i + 1));
    return {};
}

std::string ExtractFileName(std::string_view path) {
    for (size_t i = path.size(); i-- > 0;)
        if (IsPathDelimiter(path[i])) return std::string(path.substr(i + 1));
    return std::string(path);
}

std::string ExtractFileExt(std::string_view name) {
    // Looks for the dot in the file name only, so "v1.2/readme" has no extension. The answer
    // includes the dot.
    std::string file = ExtractFileName(name);
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

std::string ChangeFileExt(std::string_view name, std::string_view ext) {
    std::string file = ExtractFileName(name);
    size_t dot = file.rfind('.');
    // The cut is counted from the end, so dots in folder names do no harm. For "v1.2/data.txt" it
    // is 13 - (8 - 4) = 9, which leaves "v1.2/data". The new extension must bring its own dot; a
    // name without one just gets it appended.
    size_t cut = name.size() - (dot == std::string::npos ? 0 : file.size() - dot);
    return std::string(name.substr(0, cut)) + std::string(ext);
}

std::string GetTempFolder() { return AddPathDelimiter(platform::TempFolder()); }

namespace {

// Characters that no file name should hold although they are no control:
// invisible format and direction marks (a right-to-left override can make
// "invoice\u202Efdp.exe" show as "invoiceexe.pdf"), line and paragraph
// separators, slashes that look like the folder separator, and the two
// code points that are no characters.
bool IsHiddenOrSlashLike(char32_t cp) {
    static constexpr char32_t kSingles[] = {0x00AD, 0x061C, 0x06DD, 0x070F, 0x08E2, 0x180E, 0x2044, 0x2215,
                                            0x29F8, 0x29F9, 0xFEFF, 0xFF0F, 0xFF3C, 0xFFFE, 0xFFFF, 0x110BD,
                                            0x110CD, 0xE0001};
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x0600, 0x0605},   {0x0890, 0x0891},   {0x200B, 0x200F},   {0x2028, 0x202E},  {0x2060, 0x2064},
        {0x2066, 0x206F},   {0xFFF9, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0020, 0xE007F},
    };
    for (char32_t single : kSingles)
        if (cp == single) return true;
    for (const auto& [first, last] : kRanges)
        if (cp >= first && cp <= last) return true;
    return false;
}

size_t Utf8Size(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Counts what the text would take in UTF-8, which can differ from text.size(). LetterAt sets size
// to the bytes the letter takes in text, and the loop moves on by that.
size_t Utf8Size(std::string_view text) {
    size_t bytes = 0;
    for (size_t i = 0; i < text.size();) {
        size_t size = 1;
        bytes += Utf8Size(platform::LetterAt(text, i, &size));
        i += size;
    }
    return bytes;
}

} // namespace

std::string FileNameFromText(std::string_view text) {
    // Every letter stays, of 1252 or beyond it; the plain characters go
    // through the same rule as always.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t size = 1;
        const char32_t cp = platform::LetterAt(text, i, &size);
        // Plain characters go over one at a time, so MakeValidFileName judges each without its
        // neighbours. Letters that fail the second test are dropped with nothing in their place.
        if (cp < 0x80)
            out += MakeValidFileName(text.substr(i, 1));
        else if (cp >= 0xA0 && !IsHiddenOrSlashLike(cp))  // 0x80..0x9F: the C1 controls
            out.append(text.substr(i, size));
        i += size;
    }
    return out;
}

// Answers a full path that was free when tested, or an empty string when the folder is missing.
// counter is the first number to try; it comes back as the number used, or as -1 when the plain
// name was free. ext comes without a dot, which is added here.
std::string MakeUniqueFileNameEx(std::string_view folder, std::string_view name, std::string_view ext,
                                 bool tryPlain, int& counter) {
    std::string dir(TrimView(folder));
    if (dir.empty()) dir = GetTempFolder();
    dir = AddPathDelimiter(dir);
    if (!platform::DirectoryExists(dir)) return {};
    std::string n = FileNameFromText(name), e = FileNameFromText(ext);
    // Lengths as the name is spelt on disk (UTF-8), which holds a name of
    // 255 bytes at most: é takes two bytes there, € three.
    const size_t nameBytes = Utf8Size(n), extBytes = Utf8Size(e);
    // Up to 248 bytes leave 7 of the 255: one for the dot and six for the digits of the counter.
    if (nameBytes + extBytes > 248) {
        // Keeps the first letter, two dots and as much of the end as fits. A name of 300 plain
        // letters with the extension "txt" has keep = 244, loses its first 56 letters in the loop
        // and becomes 1 + 2 + 244 = 247 bytes. The comparison stops the unsigned subtraction from
        // wrapping round for a very long extension.
        const size_t keep = extBytes < 247 ? 247 - extBytes : 0;
        // Whole letters at both ends: the last ones that fit in keep.
        size_t from = 0, rest = nameBytes;
        while (from < n.size() && rest > keep) {
            size_t size = 1;
            rest -= Utf8Size(platform::LetterAt(n, from, &size));
            from += size;
        }
        n = std::string(n.substr(0, platform::LetterSize(n, 0))) + ".." + n.substr(from);
    }
    if (tryPlain) {
        std::string plain = dir + n + "." + e;
        if (!platform::PathExists(plain)) {
            counter = -1;
            return plain;
        }
    }
    // A caller may hand back the -1 of an earlier plain answer; numbering then starts at 0.
    if (counter < 0) counter = 0;
    // With "log0.txt" present, "log" and "txt" give "log1.txt" and counter 1. Nothing is created
    // here, so asking again before the file exists gives the same name.
    for (;; ++counter) {
        std::string candidate = dir + n + std::to_string(counter) + "." + e;
        if (!platform::PathExists(candidate)) return candidate;
    }
}

std::string MakeUniqueFileName(std::string_view folder, std::string_view name, std::string_view ext,
                               bool tryPlain) {
    // Numbering starts at 0 on every call, and the number used is not passed on.
    int counter = 0;
    return MakeUniqueFileNameEx(folder, name, ext, tryPlain, counter);
}

// --- Times and sizes --------------------------------------------------------

TDateTime FileTimeToDateTimeLocal(int64_t fileTime) {
    int64_t units = fileTime - kUnixEpochInFileTime;
    // Rounds down rather than towards zero, so times before 1970 keep a positive fraction:
    // -5000000 units become second -1 plus 0.5.
    time_t seconds = static_cast<time_t>(std::floor(static_cast<double>(units) / 1e7));
    double fraction = static_cast<double>(units - static_cast<int64_t>(seconds) * 10000000LL) / 1e7;
    struct tm local {};
    localtime_r(&seconds, &local);
    // tm_gmtoff is the offset in force at that moment, summer time included, not the one in force
    // today. In a zone without offset the start of 1970 gives exactly 25569.0.
    double localSeconds = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff) + fraction;
    return kUnixEpochDays + localSeconds / 86400.0;
}

int64_t DateTimeToFileTimeUTC(TDateTime localTime) {
    // Zero and negative dates, such as the -1 that FileModifiedDate answers on failure, become
    // file time 0.
    if (localTime <= 0) return 0;
    double localSeconds = (localTime - kUnixEpochDays) * 86400.0;
    double whole = std::floor(localSeconds);
    time_t asUtc = static_cast<time_t>(whole);
    struct tm broken {};
    // gmtime_r is used only to split the local time into calendar fields without shifting it;
    // mktime below then reads those fields as local time. One hour east of UTC, 25569.5 gives the
    // fields 12:00 and mktime answers 39600, which is 11:00 UTC.
    gmtime_r(&asUtc, &broken);
    // A negative value makes mktime find out by itself whether summer time applies on that date.
    broken.tm_isdst = -1;
    time_t utc = mktime(&broken);
    double fraction = localSeconds - whole;
    return kUnixEpochInFileTime + static_cast<int64_t>(utc) * 10000000LL +
           static_cast<int64_t>(std::llround(fraction * 1e7));
}

bool FindFileData(std::string_view pattern, TQFindData& data) {
    try {
        std::string folder = ExtractFilePath(pattern), mask = ExtractFileName(pattern);
        // A pattern that ends in a delimiter has no mask and finds nothing.
        if (mask.empty()) return false;
        std::vector<platform::DirEntry> entries;
        // A bare mask searches the current folder. Below, folder stays empty, so the entry names
        // are resolved against the current folder too.
        if (!platform::ListDirectory(folder.empty() ? std::string(".") : folder, entries)) return false;
        for (const auto& e : entries) {
            if (!platform::MatchesMask(e.name, mask)) continue;
            // Starts from a fresh record, so nothing of the caller's earlier search is left in it.
            // The first match in the order of the listing ends the search.
            data = TQFindData();
            data.name = e.name;
            data.isDir = e.isDir;
            data.size = e.size;
            platform::FileCreationTime(folder + e.name, data.creationTime);
            platform::FileWriteTime(folder + e.name, data.writeTime);
            return true;
        }
    } catch (...) {
    }
    return false;
}

int64_t FileSizeByName(std::string_view fileName) { return platform::FileSize(fileName); }

std::string ExistingFileIgnoringCase(std::string_view path) {
    // The exact spelling wins, which matters where two names differ in case only. The path found
    // otherwise is tested as well, so the answer is an existing file or empty.
    if (platform::FileExists(path)) return std::string(path);
    std::string found = platform::FindPathIgnoringCase(path);
    return platform::FileExists(found) ? found : std::string();
}

TDateTime FileCreationDate(std::string_view name) {
    int64_t t = 0;
    // The delimiter is removed so that a folder may be given as "a/b/". A failure answers -1,
    // which callers must test before they use the date.
    if (!platform::FileCreationTime(RemovePathDelimiter(name), t)) return -1;
    return FileTimeToDateTimeLocal(t);
}

TDateTime FileModifiedDate(std::string_view name) {
    int64_t t = 0;
    if (!platform::FileWriteTime(RemovePathDelimiter(name), t)) return -1;
    return FileTimeToDateTimeLocal(t);
}

// --- Searching and listing --------------------------------------------------

bool FindFileInTree(std::string_view folder, std::string_view fileName, std::string& path, int maxDepth) {
    path.clear();
    try {
        // The count of levels starts at 1, so maxDepth includes the starting folder.
        return FindInTree(AddPathDelimiter(folder), fileName, path, 1, maxDepth);
    } catch (...) {
        path.clear();
        return false;
    }
}

int ListFolder(std::string_view folder, std::string_view mask, std::vector<std::string>* files,
               bool recursive, bool noExtension, bool listFolders, std::vector<std::string>* folders,
               bool relativePaths, bool showSize) {
    // Either list may be null. Lists that are given are emptied first, so results never add up
    // over several calls.
    if (files) files->clear();
    if (folders) folders->clear();
    try {
        return ListLevel(AddPathDelimiter(folder), "", mask, files, recursive, noExtension, listFolders,
                         folders, relativePaths, showSize);
    } catch (...) {
        return 0;
    }
}

bool DeleteFolderTree(std::string_view path) { return platform::DeleteTree(RemovePathDelimiter(path)); }

std::string ModuleFilePath() { return platform::ExecutablePath(); }

// --- Colour-dialog custom colours -------------------------------------------

void LoadCustomColors(std::vector<std::string>& colors, std::string_view key, std::string_view prefix) {
    colors.clear();
    try {
        platform::Registry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKey(key, true)) return;
        for (int i = 0; i < 16; ++i) {
            std::string value =
                RegistryReadStringDef(reg, std::string(prefix) + "Color Dialog Custom Color " + std::to_string(i), "");
            // Empty values are skipped and the list closes up: with only numbers 0 and 2 stored,
            // they come back at positions 0 and 1.
            if (!value.empty()) colors.push_back(value);
        }
    } catch (...) {
    }
}

void SaveCustomColors(const std::vector<std::string>& colors, std::string_view key, std::string_view prefix) {
    // An empty list writes nothing, so colours stored earlier stay.
    if (colors.empty()) return;
    try {
        platform::Registry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKey(key, true)) return;
        for (size_t i = 0; i < colors.size(); ++i)
            reg.WriteString(std::string(prefix) + "Color Dialog Custom Color " + std::to_string(i), colors[i]);
    } catch (...) {
    }
}

// --- Text files -------------------------------------------------------------

int LoadTextLines(std::string_view fileName, std::vector<std::string>* lines, int maxLines) {
    // On codes 1, 2 and 4 the caller's lines are untouched, because they are cleared only once the
    // file is open. After a read error, code 5, the lines read so far remain.
    if (!lines) return 1;
    try {
        if (!platform::FileExists(fileName)) return 2;
        platform::File f;
        if (!f.Open(fileName, platform::File::ForRead)) return 4;
        lines->clear();
        std::string pending;
        char buf[65536];
        bool ended = false;
        // Reaching maxLines ends the read as a success, code 0; a maxLines of 0 gives an empty
        // list.
        while (!ended && static_cast<int>(lines->size()) < maxLines) {
            int64_t n = f.Read(buf, sizeof buf);
            if (n < 0) return 5;
            if (n == 0) {
                ended = true;
                // Keeps a last line that has no line end: "a\nb" gives two lines, while "a\n"
                // gives one and no empty line after it.
                if (!pending.empty()) lines->push_back(pending);
                break;
            }
            for (int64_t i = 0; i < n && static_cast<int>(lines->size()) < maxLines; ++i) {
                if (buf[i] == '\n') {
                    // The '\r' is looked for in pending, not in buf, so a CR LF pair split between
                    // two blocks is still recognised.
                    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
                    lines->push_back(std::move(pending));
                    // A string that was moved from has no guaranteed content, so it is emptied
                    // before the next line is collected.
                    pending.clear();
                } else {
                    pending += buf[i];
                }
            }
        }
        lines->shrink_to_fit();
        return 0;
    } catch (...) {
        return 3;
    }
}

int SaveTextLines(std::string_view fileName, const std::vector<std::string>* lines) {
    if (!lines) return 1;
    try {
        std::string name(TrimView(fileName));
        if (name.empty()) return 6;
        std::string folder = ExtractFilePath(name);
        // A bare name is refused with the same code as a missing folder; nothing is created here.
        if (folder.empty() || !platform::DirectoryExists(folder)) return 9;
        // One buffer sized up front: a track export writes hundreds of thousands of lines.
        size_t size = 0;
        // The 2 is for the CR LF that every line gets, the last one included. Two lines "ab" and
        // "c" need 4 + 3 = 7 bytes.
        for (const auto& line : *lines) size += line.size() + 2;
        std::string text;
        text.reserve(size);
        for (const auto& line : *lines) text.append(line).append("\r\n");
        const std::string temp = platform::CreateTempFileBeside(name);
        platform::File f;
        if (temp.empty() || !f.Open(temp, platform::File::ForCreate)) return 7;
        bool ok = f.Write(text.data(), text.size()) && f.Flush();
        ok = f.Close() && ok;
        // The rename comes only after write, flush and close have all succeeded. On a failure the
        // temporary file is deleted and the old target keeps its contents.
        if (!ok || !platform::RenameFile(temp, name)) {
            platform::DeleteFile(temp);
            return 8;
        }
        return 0;
    } catch (...) {
        return 3;
    }
}

bool LoadTextFile(std::string_view fileName, std::vector<std::string>* lines, int maxLines,
                  std::string& errorText) {
    int code = LoadTextLines(fileName, lines, maxLines);
    errorText = TextFileErrorText(code);
    return code == 0;
}

bool SaveTextFile(std::string_view fileName, const std::vector<std::string>* lines, std::string& errorText) {
    int code = SaveTextLines(fileName, lines);
    errorText = TextFileErrorText(code);
    return code == 0;
}

// Codes 2, 4 and 5 come from loading, 6 to 9 from saving, and 1 and 3 from both. The numbers are
// not those of FileIOErrorText: 9 is a missing folder here and a missing file there.
std::string TextFileErrorText(int code) {
    switch (code) {
    case 0: return "";
    case 1: return "Stream target not specified";
    case 2: return "File does not exist";
    case 3: return "Unknown file access error";
    case 4: return "Error opening file";
    case 5: return "Error reading from file";
    case 6: return "No filename specified";
    case 7: return "Failed to create/open file";
    case 8: return "Error writing to file";
    case 9: return "Specified file path does not exist";
    default: return "Unknown error";
    }
}

bool EnsureFileExists(std::string_view fileName, bool truncateIfLarger, int64_t limit) {
    // An existing file is kept unless truncateIfLarger is set and it is larger than limit: with a
    // limit of 1000, size 1000 stays and 1001 is replaced by an empty file. Without the flag,
    // limit has no effect.
    if (platform::FileExists(fileName) && !(truncateIfLarger && platform::FileSize(fileName) > limit))
        return true;
    platform::File f;
    return f.Open(fileName, platform::File::ForCreate) && f.Close();
}

bool AppendLineToFile(std::string_view fileName, std::string_view line, bool createIfMissing) {
    try {
        // The new file's object goes out of scope before the file is opened again for appending.
        // Without createIfMissing a missing file is left to the append open.
        if (createIfMissing && !platform::FileExists(fileName)) {
            platform::File create;
            if (!create.Open(fileName, platform::File::ForCreate)) return false;
        }
        platform::File f;
        if (!f.Open(fileName, platform::File::ForAppend)) return false;
        // Text and line end are joined first so that they go out in a single write.
        std::string text = std::string(line) + "\r\n";
        bool ok = f.Write(text.data(), text.size());
        // Close is called even when the write failed, and both must succeed.
        return f.Close() && ok;
    } catch (...) {
        return false;
    }
}
