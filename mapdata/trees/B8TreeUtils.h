#pragma once
// Small helpers shared by the data trees: the captions of the projection
// codes that their "Coordinate Projection" style properties show and offer,
// and the import of installed folders (saved locations, map styles).
#include <cstdint>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQC;

// The file-type code of the program's item files.
inline constexpr int32_t kAppItemFileType = 922377322;

// True for the codes 0..5 of TQSMapProjections.
inline bool IsProjectionCode(long double code) { return code >= 0 && code <= 5; }
// The caption of a projection code: the value name less its two-letter
// prefix, split into words ("Unknown", "NZMG", ...).
std::string ProjectionCaption(int code);
// The captions of the codes 0..5.
void FillProjectionCaptions(TQStringList& list);

// Loads an installed file into `loaded` (a free root of the target's class,
// which makes its own user folder after loading) and, when it holds more
// than that user folder, replaces every child of `target` not named
// `userFolderName` (case ignored) by the loaded children not so named, in
// file order at the front, inside one update of the target. The file type
// is not checked: exported files carry 0, installed ones the program's code.
bool ImportInstalledFolders(TQC* target, TQC* loaded, const std::string& fileName,
                            const std::string& userFolderName);
