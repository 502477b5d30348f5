/*
 * Turns the text that describes the update packages into package and file objects, and tells how
 * far each has come on disk. ParsePackageInfo cuts the text into package blocks, a package's
 * ParseLines cuts out its file blocks and hands them to the file's ParseLines, and a last pass
 * drops each package that Refusal objects to. States are not stored: GetState works them out on
 * each call from the versions in TB8ControlerIniFileUpdate and from what lies under the root
 * folder, so SetRootFolder has to come first. Versions are whole hundredths, so the text 1.25
 * becomes 125.
 */
#include "extensions/update/B8UpdatePackages.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "extensions/update/B8UpdateState.h"
#include "platform/core/Files.h"

namespace {

// White space here includes the carriage return, so lines cut from CRLF text still match their
// keywords. A blank line gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Ignores case byte by byte. The casts to unsigned char are needed because toupper is undefined
// for the negative values a plain char can hold.
bool StartsText(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool SameText(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsText(a, b); }

// Slot 0 never matches; a lookup that finds nothing answers 0.
const char* const Keywords[] = {
    "Unknown",
    "PackageDisplayname: ", "PackageDescription: ", "PackageID: ", "PackageVersion: ",
    "PackageRequiredInstall: ", "PackageAutoInstall: ", "PackageRequiresRestart: ", "<PackageFileStart>",
    "<PackageFileEnd>", "FileDisplayname: ", "FileID: ", "FileVersion: ", "FileDownloadSource: ",
    "FileSaveTarget: ", "FileUnpackType: ", "FileSizeMBPacked: ", "FileSizeMBUnpacked: ", "FileZipEntry: ",
    "FileMoveToUpdateRoot: ", "FileUpdateRootName: ", "FileSHA256: ",
};
// A keyword's position in the table is the case number in both ParseLines methods, so a new one
// goes at the end, or the cases have to be renumbered.
constexpr int KeywordCount = sizeof(Keywords) / sizeof(Keywords[0]);

// Expects a trimmed line. Most keywords end in a blank, so a line without a value no longer
// matches after trimming: "FileSaveTarget: " arrives as "FileSaveTarget:", answers 0 and leaves
// the field as it was. No keyword is the start of another, so the order of the search does not
// matter.
int Lookup(const std::string& trimmed, std::string& value) {
    for (int k = 1; k < KeywordCount; ++k)
        if (StartsText(trimmed, Keywords[k])) {
            value = Trim(trimmed.substr(std::char_traits<char>::length(Keywords[k])));
            return k;
        }
    value.clear();
    return 0;
}

bool IsComment(const std::string& trimmed) { return trimmed.size() >= 2 && trimmed[0] == '/' && trimmed[1] == '/'; }

// Only the first character counts: "1", "yes" and "True" are true, while an empty value or any
// other start is false.
bool ToBool(const std::string& v) {
    const char c = v.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    return c == '1' || c == 'Y' || c == 'T';
}

// Changes the field only when the whole value is a number that fits, so "12a" or an overflowing
// number keeps the earlier value. The plus sign is skipped by hand because from_chars does not
// accept one.
void ToInt(const std::string& v, int32_t& field) {
    int32_t value = 0;
    const char* first = v.data() + (!v.empty() && v[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, v.data() + v.size(), value);
    if (ec == std::errc() && end == v.data() + v.size() && end != first) field = value;
}

void ToVersion(const std::string& v, int32_t& field) {
    double d = 0;
    // Rounding matters, since 0.29 * 100 comes out just below 29 as a double and a plain cast
    // would give 28. The bound of 1e7 keeps the product below 1e9, which fits an int32_t.
    if (ParseUpdateVersionText(v, d) && std::fabs(d) < 1e7) field = static_cast<int32_t>(std::nearbyint(d * 100));
}

void ToDouble(const std::string& v, double& field) {
    double d = 0;
    if (ParseUpdateVersionText(v, d)) field = d;
}

bool IsHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Why a package cannot be used as the server gave it; empty when it can.
std::string Refusal(const TB8UpdatePackage& p) {
    // Id and version both have to lie in 0 to 9999; for a version that is 0.00 to 99.99 in
    // hundredths.
    auto fits = [](int32_t v) { return v >= 0 && v <= 9999; };
    if (!fits(p.Id) || !fits(p.Version)) return "its id or version is outside 0 to 99.99";
    // One bad file refuses the whole package, and the first reason found is the one reported.
    for (const auto& f : p.Files) {
        if (!fits(f->FileId) || !fits(f->Version)) return "a file's id or version is outside 0 to 99.99";
        if (!IsSafeUpdateFileName(f->SaveTarget)) return "a file's save target is no plain file name";
        if (f->MoveToUpdateRoot && !f->UpdateRootName.empty() && !IsSafeUpdateFileName(f->UpdateRootName))
            return "a file's update root name is no plain file name";
        for (const std::string& e : f->ZipEntries)
            if (!IsSafeArchiveEntryName(e)) return "a zip entry leaves its folder";
    }
    return {};
}

} // namespace

// Value may be written even when the answer is false: "1.2.3" stores 1.2 and then fails because
// text is left over. Callers therefore pass a local and copy it only on true.
bool ParseUpdateVersionText(const std::string& Text, double& Value) {
    const std::string t = Trim(Text);
    if (t.empty()) return false;
    // The character check keeps out words such as "inf" and "nan", which from_chars would accept.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')) return false;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), Value, std::chars_format::fixed);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(Value);
}

// Looks at the name one part at a time between slashes. "a/b.txt" passes; "/a", "a//b", "a/../b"
// and "dir/" do not, the last because a closing slash leaves an empty part. A name such as "a..b"
// passes, since only a part that is exactly "." or ".." is refused.
bool IsSafeArchiveEntryName(const std::string& Name) {
    if (Name.empty() || Name.size() > 400 || Name[0] == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = Name.find('/', start);
        const std::string part = Name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        // Backslash and colon are refused because Windows reads them as a separator and as a drive
        // or stream mark. Bytes from 0x80 up pass, so UTF-8 names work.
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == ':' || c == 0x7f) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// --- file --------------------------------------------------------------------

TB8UpdatePackageFile::TB8UpdatePackageFile(TB8UpdatePackage* Owner, int32_t Id, int32_t Version)
    : Package(Owner), DisplayName("Package File " + std::to_string(Id)), FileId(Id), Version(Version),
      SaveTarget("File_" + std::to_string(Id) + "_" + std::to_string(Version) + ".dat") {}

// First and Last are both included; a negative First or a Last before First means all lines. Only
// the zip entries are reset, other fields keep their value until a line sets them. When a keyword
// is repeated the last usable value wins, except that each FileZipEntry line adds one entry.
void TB8UpdatePackageFile::ParseLines(const std::vector<std::string>& Lines, int First, int Last) {
    ZipEntries.clear();
    if (First < 0 || Last < First) {
        First = 0;
        Last = static_cast<int>(Lines.size()) - 1;
    }
    for (int i = First; i <= Last && i < static_cast<int>(Lines.size()); ++i) {
        const std::string line = Trim(Lines[static_cast<size_t>(i)]);
        if (IsComment(line)) continue;
        std::string v;
        switch (Lookup(line, v)) {
        case 10: DisplayName = v; break;
        case 11: ToInt(v, FileId); break;
        case 12: ToVersion(v, Version); break;
        case 13: DownloadSource = v; break;
        case 14: SaveTarget = v; break;
        case 15: {
            // Starts from the present type so that an unreadable number leaves it unchanged.
            int32_t t = UnpackType;
            ToInt(v, t);
            UnpackType = static_cast<uint8_t>(t);
            break;
        }
        case 16: ToDouble(v, SizeMBPacked); break;
        case 17: ToDouble(v, SizeMBUnpacked); break;
        case 18: ZipEntries.push_back(v); break;
        case 19: MoveToUpdateRoot = ToBool(v); break;
        case 20: UpdateRootName = v; break;
        case 21:
            // A value that is not 64 hex digits is ignored. Lower case is the form in which
            // Sha256OfBzip2File and Sha256OfZipEntry give their hashes.
            if (IsHex64(v)) Sha256 = Lower(v);
            break;
        default: break;
        }
    }
}

std::string TB8UpdatePackageFile::GetFileName(bool Download) const {
    return BuildUpdateFileName(FileId, Version, SaveTarget, Download);
}

std::string TB8UpdatePackageFile::GetFolder(bool Download) const {
    return Package ? Package->GetFolder(Download) : std::string();
}

// An empty Folder stands for the package's download folder. Names are appended directly, so a
// Folder passed in has to end with a separator.
bool TB8UpdatePackageFile::IsPresent(const std::string& Folder, bool Unpacked) const {
    const std::string folder = Folder.empty() ? GetFolder(true) : Folder;
    if (Unpacked) {
        // Type 1 is judged by its listed entries, which must all exist; an empty list answers
        // true. Types from 3 up never count as unpacked, and the others are looked up under the
        // file's own unpacked name.
        if (UnpackType == 1) {
            for (const std::string& e : ZipEntries)
                if (!platform::FileExists(folder + e)) return false;
            return true;
        }
        if (UnpackType >= 3) return false;
        return !SaveTarget.empty() && platform::FileExists(folder + GetFileName(false));
    }
    return !SaveTarget.empty() && platform::FileExists(folder + GetFileName(true));
}

// Tests the furthest stage first, so leftovers of earlier stages do not matter: 4 installed in
// this version or a newer one, 3 unpacked, 2 downloaded, 1 partly downloaded under the temporary
// name, 0 nothing there. With 130 installed, a file of version 125 answers 4.
int TB8UpdatePackageFile::GetState() const {
    if (GetInstalledVersion() >= Version) return 4;
    if (IsPresent("", true)) return 3;
    if (IsPresent("", false)) return 2;
    if (platform::FileExists(GetFolder(true) + GetUpdateTempMarker() + GetFileName(true))) return 1;
    return 0;
}

std::string TB8UpdatePackageFile::ZipEntry(int Index) const {
    return Index >= 0 && Index < ZipEntryCount() ? ZipEntries[static_cast<size_t>(Index)] : std::string();
}

int32_t TB8UpdatePackageFile::GetInstalledVersion() const {
    // A file outside a package list has no installed version; StoreInstalledVersion likewise does
    // nothing for it.
    if (!Package || !Package->Owner) return 0;
    return TB8ControlerIniFileUpdate::Instance()->GetFileVersion(FileId, 0);
}

void TB8UpdatePackageFile::StoreInstalledVersion() const {
    if (Package && Package->Owner) TB8ControlerIniFileUpdate::Instance()->SetFileVersion(FileId, Version);
}

namespace {

int64_t SizeLimit(double MB, int64_t Ceiling) {
    // Beyond any real file (and beyond what a double turns into exactly) the ceiling holds too.
    return MB > 0 && MB < 1e12 ? static_cast<int64_t>(std::ceil(MB * 1048576.0)) : Ceiling;
}

} // namespace

int64_t TB8UpdatePackageFile::PackedLimit() const {
    const TB8UpdatePackages* list = Package ? Package->Owner : nullptr;
    return SizeLimit(SizeMBPacked, list ? list->PackedCeiling : TB8UpdatePackages::DefaultPackedCeiling);
}

int64_t TB8UpdatePackageFile::UnpackedLimit() const {
    const TB8UpdatePackages* list = Package ? Package->Owner : nullptr;
    return SizeLimit(SizeMBUnpacked, list ? list->UnpackedCeiling : TB8UpdatePackages::DefaultUnpackedCeiling);
}

// --- package -----------------------------------------------------------------

TB8UpdatePackageFile* TB8UpdatePackage::File(int Index) const {
    return Index >= 0 && Index < FileCount() ? Files[static_cast<size_t>(Index)].get() : nullptr;
}

// The package keeps ownership; the returned pointer stays valid while further files are added,
// because the vector holds pointers and not the files themselves.
TB8UpdatePackageFile* TB8UpdatePackage::AddFile(int32_t Id, int32_t FileVersion, double PackedMB, double UnpackedMB,
                                                uint8_t Type, const std::string& Target, const std::string& Source) {
    // A file version of zero or less takes the package's version as it is at this moment.
    auto f = std::make_unique<TB8UpdatePackageFile>(this, Id, FileVersion <= 0 ? Version : FileVersion);
    f->SizeMBPacked = PackedMB;
    f->SizeMBUnpacked = UnpackedMB;
    f->UnpackType = Type;
    // An empty target keeps the name made by the constructor, such as File_7_125.dat for id 7 and
    // version 125.
    if (!Target.empty()) f->SaveTarget = Target;
    f->DownloadSource = Source;
    Files.push_back(std::move(f));
    return Files.back().get();
}

void TB8UpdatePackage::ParseLines(const std::vector<std::string>& Lines, int First, int Last) {
    if (First < 0 || Last < First) {
        First = 0;
        Last = static_cast<int>(Lines.size()) - 1;
    }
    // Cuts Last to the final line, since the loops below index Lines by it without a further
    // check.
    Last = std::min(Last, static_cast<int>(Lines.size()) - 1);
    int i = First;
    while (i <= Last) {
        const std::string line = Trim(Lines[static_cast<size_t>(i)]);
        if (IsComment(line)) {
            ++i;
            continue;
        }
        std::string v;
        const int k = Lookup(line, v);
        if (k == 8) {
            int end = -1;
            for (int j = i + 1; j <= Last; ++j)
                if (StartsText(Lines[static_cast<size_t>(j)], "<PackageFileEnd>")) {
                    end = j;
                    break;
                }
            if (end >= 0) {
                // The file starts with id 0 and the package version read so far, so a
                // PackageVersion line has to stand before file blocks that state no version of
                // their own. The default save target is fixed here too: with version 125 it stays
                // File_0_125.dat even if a FileID line follows. An empty block adds no file.
                if (end - i > 1) AddFile(0, Version, 0, 0, 0, "", "")->ParseLines(Lines, i + 1, end - 1);
                i = end + 1;
            } else {
                // Without an end marker the file gets all remaining lines. The scan then goes on
                // right after the start marker, so package lines further down still take effect.
                if (i < Last) AddFile(0, Version, 0, 0, 0, "", "")->ParseLines(Lines, i + 1, Last);
                ++i;
            }
            continue;
        }
        switch (k) {
        case 1: DisplayName = v; break;
        case 2: Description = v; break;
        case 3: ToInt(v, Id); break;
        case 4: ToVersion(v, Version); break;
        case 5: RequiredInstall = ToBool(v); break;
        case 6: AutoInstall = ToBool(v); break;
        case 7: RequiresRestart = ToBool(v); break;
        default: break;
        }
        ++i;
    }
}

std::string TB8UpdatePackage::GetFolder(bool Download) const {
    return (Owner ? Owner->RootFolder() : std::string()) + BuildUpdateFolderName(Id, Version, Download) + "/";
}

int32_t TB8UpdatePackage::GetInstalledVersion() const {
    return Owner ? TB8ControlerIniFileUpdate::Instance()->GetPackageVersion(Id, 0) : 0;
}

// Again the furthest stage first: 3 installed in this version or a newer one, 2 a finished folder,
// 1 a download folder, 0 none. The downloader turns the download folder into the finished one,
// which moves a package from 1 to 2.
int TB8UpdatePackage::GetState() const {
    if (GetInstalledVersion() >= Version) return 3;
    if (platform::DirectoryExists(GetFolder(false))) return 2;
    if (platform::DirectoryExists(GetFolder(true))) return 1;
    return 0;
}

// --- list --------------------------------------------------------------------

TB8UpdatePackage* TB8UpdatePackages::Package(int Index) const {
    return Index >= 0 && Index < Count() ? Packages[static_cast<size_t>(Index)].get() : nullptr;
}

// Gives the first match in list order, or null when no package has the id.
TB8UpdatePackage* TB8UpdatePackages::FindPackage(int32_t Id) const {
    for (const auto& p : Packages)
        if (p->Id == Id) return p.get();
    return nullptr;
}

// A package found under this id gets the new name and version but keeps its files and other
// fields.
TB8UpdatePackage* TB8UpdatePackages::AddOrUpdatePackage(const std::string& Name, int32_t Id, int32_t Version) {
    TB8UpdatePackage* p = FindPackage(Id);
    if (!p) {
        Packages.push_back(std::make_unique<TB8UpdatePackage>(this));
        p = Packages.back().get();
    }
    p->DisplayName = Name;
    p->Id = Id;
    p->Version = Version;
    return p;
}

void TB8UpdatePackages::SetRootFolder(const std::string& Path) {
    Root = Trim(Path);
    // GetFolder appends the folder name directly to the root, so the separator has to be there. An
    // empty root stays empty and does not become "/".
    if (!Root.empty() && !platform::IsPathDelimiter(Root.back())) Root += '/';
}

// False comes only from an exception. Text without a package, or with refused ones only, answers
// true and leaves the list empty, with the reasons for refusals in Problems.
bool TB8UpdatePackages::ParsePackageInfo(const std::vector<std::string>& Lines) {
    // Destroys the packages of the previous parse, so pointers to them or to their files must not
    // be used after this call.
    Packages.clear();
    Problems.clear();
    try {
        const int n = static_cast<int>(Lines.size());
        int i = 0;
        while (i < n) {
            int start = -1, end = -1;
            for (int j = i; j < n; ++j)
                if (SameText(Trim(Lines[static_cast<size_t>(j)]), "<PackageStart>")) {
                    start = j;
                    break;
                }
            if (start < 0) break;
            for (int j = start + 1; j < n; ++j)
                if (SameText(Trim(Lines[static_cast<size_t>(j)]), "<PackageEnd>")) {
                    end = j;
                    break;
                }
            // A package block without its end marker is dropped, and the parse ends there.
            if (end < 0) break;
            if (end - start > 1) AddOrUpdatePackage("New package", 0, 0)->ParseLines(Lines, start + 1, end - 1);
            i = end + 1;
        }
    } catch (const std::exception&) {
        return false;
    }
    // Runs after the parse because a block's lines may come in any order, so its values are final
    // only at its end. The index moves on only past a package that is kept, since erase shifts the
    // next one into the same place.
    for (size_t i = 0; i < Packages.size();) {
        const std::string why = Refusal(*Packages[i]);
        if (why.empty()) {
            ++i;
            continue;
        }
        // The text has to be built before the erase, as it reads the id and name of the package
        // being removed.
        Problems.push_back("Error: Refused update package " + std::to_string(Packages[i]->Id) + " (" +
                           Packages[i]->DisplayName + "): " + why);
        Packages.erase(Packages.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}
