/*
 * Describes the item classes of the modules tree and works out, on first demand, whether a map
 * book can be used. IsDisabled asks IsBookFound, which may replace the file name by the located
 * path, then takes the module code from that file's header and sets the data-missing mark. Both
 * answers are kept in small caches, where -1 means not asked yet. The number and file name setters
 * return early on an equal value and otherwise raise cfValue.
 */
#include "mapdata/modules/QCMapModules.h"

#include <algorithm>

#include "platform/core/Files.h"

QC_DEFINE_CLASS(TQCMapModule, {
    .Name = "TQCMapModule",
    .Parent = &TQCVTVFolder::StaticClass,
    .Properties = {{"MID", "Module ID", ptNumber, pstInt32}, {"MCO", "Module Code", ptNumber, pstInt32}},
    .ChildClasses = std::vector<TQCClassRef>{},
})

QC_DEFINE_CLASS(TQCMapModuleMapbook, {
    .Name = "TQCMapModuleMapbook",
    .Parent = &TQCMapModule::StaticClass,
    .Caption = "Mapbook Module",
    .Properties = {{"", "", ptUnknown, 0, pfReadOnly | pfNotStored | pfNotSearched},
                   {"FNA", "FileName", ptString, pstFileName}},
    .ChildClasses = std::vector<TQCClassRef>{},
})

QC_DEFINE_CLASS(TQCMapModulesFolder, {
    .Name = "TQCMapModulesFolder",
    .Parent = &TQCMapModule::StaticClass,
    .Caption = "Data Module Folder",
    .PersistentIDs = false,
    .ChildClasses = std::vector<TQCClassRef>{&TQCMapModulesFolder::StaticClass},
})

QC_DEFINE_CLASS(TQCMapModulesRoot, {
    .Name = "TQCMapModulesRoot",
    .Parent = &TQCVTVRoot::StaticClass,
    .Caption = "Data Modules",
    .PersistentIDs = false,
    .ChildClasses = std::vector<TQCClassRef>{&TQCMapModulesFolder::StaticClass},
})

namespace {

// The module identifier in a map book's header (offset 28) when the file is
// a map book (longer than the 36-byte header, magic, zero word, header
// version 0), else -1.
int32_t BookModuleID(const std::string& fileName) {
    platform::File f;
    // The size is tested before the read, and a file of exactly 36 bytes is refused too.
    if (!f.Open(fileName, platform::File::ForRead) || f.Size() <= 36) return -1;
    uint8_t h[32];
    if (f.Read(h, sizeof h) != static_cast<int64_t>(sizeof h)) return -1;
    // Puts the bytes together lowest first, whatever the machine's own byte order: 10 4C B4 05
    // gives 0x05B44C10. The cast comes before the shift because a byte of 128 or more moved up by
    // 24 bits does not fit a signed int.
    auto u32 = [&](int at) {
        return static_cast<uint32_t>(h[at]) | (static_cast<uint32_t>(h[at + 1]) << 8) |
               (static_cast<uint32_t>(h[at + 2]) << 16) | (static_cast<uint32_t>(h[at + 3]) << 24);
    };
    if (u32(0) != 0x05B44C10u || u32(4) != 0 || (h[8] | (h[9] << 8)) != 0) return -1;
    return static_cast<int32_t>(u32(28));
}

} // namespace

void TQCMapModule::SetModuleID(int32_t value) {
    if (value == ModuleID) return;
    ModuleID = value;
    Notify(this, cfValue, true);
}

void TQCMapModule::SetModuleCode(int32_t value) {
    if (value == ModuleCode) return;
    ModuleCode = value;
    Notify(this, cfValue, true);
}

long double TQCMapModule::GetPropertyNumber(int index) {
    switch (index) {
    case piModuleID: return ModuleID;
    case piModuleCode: return ModuleCode;
    default: return TQCVTVFolder::GetPropertyNumber(index);
    }
}

void TQCMapModule::SetPropertyNumber(int index, long double value) {
    switch (index) {
    case piModuleID: return SetModuleID(RoundToInt32(value));
    case piModuleCode: return SetModuleCode(RoundToInt32(value));
    default: return TQCVTVFolder::SetPropertyNumber(index, value);
    }
}

void TQCMapModuleMapbook::SetFileName(const std::string& name) {
    if (name == FileName) return;
    FileName = name;
    Notify(this, cfValue, true);
}

bool TQCMapModuleMapbook::IsBookFound() {
    if (FoundCache >= 0) return FoundCache != 0;
    bool found = !FileName.empty() && platform::FileExists(FileName);
    if (!found) {
        std::string path;
        // The resolved path is checked on disk as well, since ResolveBookFile may leave it empty
        // or name a file that is not there.
        ResolveBookFile(FileName, path);
        if (!path.empty() && platform::FileExists(path)) {
            FileName = path;
            found = true;
        }
    }
    FoundCache = found ? 1 : 0;
    return found;
}

bool TQCMapModuleMapbook::IsDisabled() {
    if (DisabledCache >= 0) return DisabledCache != 0;
    const bool found = IsBookFound();
    // Has to follow IsBookFound, which may have changed FileName. A file that exists but is not a
    // map book gives code -1: HasModuleCode is then false, yet the item is not disabled, because
    // the base class goes by the missing mark alone.
    if (found) SetModuleCode(BookModuleID(FileName));
    SetDataMissing(!found);
    const bool disabled = TQCMapModule::IsDisabled();
    DisabledCache = disabled ? 1 : 0;
    return disabled;
}

void TQCMapModuleMapbook::SetOpened(bool value) {
    Opened = value;
    SetInfoText(value ? "Open" : "");
}

std::string TQCMapModuleMapbook::GetPropertyString(int index) {
    return index == piFileName ? FileName : TQCMapModule::GetPropertyString(index);
}

void TQCMapModuleMapbook::SetPropertyString(int index, const std::string& value) {
    if (index == piFileName) return SetFileName(value);
    TQCMapModule::SetPropertyString(index, value);
}
