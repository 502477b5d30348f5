#pragma once
// File and folder helpers that the rest of the program uses instead of calling
// the operating system: path joining, unique names, file times as local
// date-times, 64-bit sizes, searching and listing folders, text files with
// numbered results. None raises; failures come back as false, -1, an empty
// text or a result code.
//
// Paths are Windows-1252 texts. The delimiter added here is '/'; '\' from
// stored settings is accepted as a delimiter wherever a path is split.
// Date-times are days since 30 December 1899 as a double, in local time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Registry;
}

using TDateTime = double;

// --- Paths and folders ------------------------------------------------------

std::string AddPathDelimiter(std::string_view path);    // trimmed, with a trailing delimiter; blank stays empty
std::string RemovePathDelimiter(std::string_view path); // trimmed, without one trailing delimiter
std::string JoinPath(std::string_view folder, std::string_view subFolder);
std::string LastPathPart(std::string_view path);
std::string ExtractFilePath(std::string_view path); // the folder part with its trailing delimiter
std::string ExtractFileName(std::string_view path); // the part behind the last delimiter
std::string ExtractFileExt(std::string_view name);  // ".ext" of the name part, or empty
std::string ChangeFileExt(std::string_view name, std::string_view ext);
std::string GetTempFolder(); // with a trailing delimiter

// A file name made of a text (an item's name): the characters 32..127 that a
// file name may hold and every other letter, whole; controls, invisible
// format and direction marks, line separators and slash look-alikes go.
std::string FileNameFromText(std::string_view text);

// A unique file name in a folder (empty folder: the temporary folder); empty
// when the folder does not exist. A name and extension longer than 248 bytes
// in UTF-8 keep the name's first letter, "..", and its last letters. Counter: -1 when the plain name was free,
// else the number appended to the name.
std::string MakeUniqueFileNameEx(std::string_view folder, std::string_view name, std::string_view ext,
                                 bool tryPlain, int& counter);
std::string MakeUniqueFileName(std::string_view folder, std::string_view name, std::string_view ext,
                               bool tryPlain);

// --- Times and sizes --------------------------------------------------------

// Windows file times: 100 ns steps since 1 January 1601, UTC.
TDateTime FileTimeToDateTimeLocal(int64_t fileTime);
int64_t DateTimeToFileTimeUTC(TDateTime localTime); // 0 for dates <= 0

struct TQFindData {
    std::string name;
    bool isDir = false;
    int64_t size = 0;
    int64_t creationTime = 0; // file times
    int64_t writeTime = 0;
};
// The first entry matching a name or a pattern in its last part.
bool FindFileData(std::string_view pattern, TQFindData& data);

int64_t FileSizeByName(std::string_view fileName); // -1 when missing
// The file itself when it exists, else the existing file whose folders and
// name differ from it only in case (installed data); empty when neither.
std::string ExistingFileIgnoringCase(std::string_view path);
TDateTime FileCreationDate(std::string_view name); // file or folder; -1 when missing
TDateTime FileModifiedDate(std::string_view name);

// --- Searching and listing --------------------------------------------------

// Depth 1 is the folder itself; maxDepth < 1 searches the whole tree.
bool FindFileInTree(std::string_view folder, std::string_view fileName, std::string& path, int maxDepth);

// Lists files (or, with listFolders, sub-folders) matching the mask; answers
// the number of entries counted. Lists may be null.
int ListFolder(std::string_view folder, std::string_view mask, std::vector<std::string>* files,
               bool recursive, bool noExtension, bool listFolders, std::vector<std::string>* folders,
               bool relativePaths, bool showSize);

bool DeleteFolderTree(std::string_view path);

std::string ModuleFilePath(); // the running program's full file name

// --- Colour-dialog custom colours in the registry ---------------------------

// The sixteen values Prefix + "Color Dialog Custom Color " + N under the
// current user's key; every non-empty one is added, in order.
void LoadCustomColors(std::vector<std::string>& colors, std::string_view key, std::string_view prefix);
void SaveCustomColors(const std::vector<std::string>& colors, std::string_view key, std::string_view prefix);

// --- Text files -------------------------------------------------------------

int LoadTextLines(std::string_view fileName, std::vector<std::string>* lines, int maxLines);
// Writes through a temporary file that replaces the old one when complete.
int SaveTextLines(std::string_view fileName, const std::vector<std::string>* lines);
bool LoadTextFile(std::string_view fileName, std::vector<std::string>* lines, int maxLines,
                  std::string& errorText);
bool SaveTextFile(std::string_view fileName, const std::vector<std::string>* lines, std::string& errorText);
std::string TextFileErrorText(int code);
bool EnsureFileExists(std::string_view fileName, bool truncateIfLarger, int64_t limit);
bool AppendLineToFile(std::string_view fileName, std::string_view line, bool createIfMissing);
