#pragma once
// The open and save file dialogs. Filters are written the Windows way,
// "Description|*.ext|Other|*.a;*.b"; file names are Windows-1252 texts.
// A test (or a script) answers dialogs through SetFileDialogAnswer, and then
// no window opens.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum FileDialogOption : uint32_t {
    fdoPathMustExist = 1,
    fdoFileMustExist = 2,
    fdoCreatePrompt = 4,
    fdoEnableSizing = 8,
    fdoOverwritePrompt = 16,
    fdoAllowMultiSelect = 512,
};

struct FileDialogSpec {
    bool Save = false;
    std::string Title;
    std::string InitialFolder;
    std::string DefaultExt;  // without the dot
    std::string FileName;    // proposed; the chosen file after a confirmed run
    std::vector<std::string> FileNames; // every chosen file (fdoAllowMultiSelect)
    std::string Filter;
    int FilterIndex = 0;     // 0 or 1: the first filter
    uint32_t Options = 0;
    // A folder picker: it starts in InitialFolder, and FileName holds the
    // chosen folder after a confirmed run.
    bool Folder = false;
};

// True when the user confirmed; Spec.FileName then holds the chosen file.
bool RunFileDialog(FileDialogSpec& spec, void* parentWidget = nullptr);

// While set, RunFileDialog asks this instead of opening a window; an answer
// without a value falls through to the real dialog. Pass nullptr to clear.
using FileDialogAnswer = std::function<std::optional<bool>(FileDialogSpec&)>;
void SetFileDialogAnswer(FileDialogAnswer answer);

// "Map data|*.qmd|All|*.*" as Qt writes it: "Map data (*.qmd);;All (*.*)".
std::string QtFilterFromWindows(const std::string& filter);

} // namespace platform
