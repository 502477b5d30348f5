/*
 * Holds the catalogue of files an update may replace, as groups of entries built in the
 * constructor, and answers where an installed file belongs and which version it has. An entry that
 * leaves its kind, subfolder or version unset falls back to its group. A caller goes from Instance
 * to FindEntry with a short id, then to GetTargetPath for the place and SaveVersion for the
 * record. The versions set by the constructor are starting values until LoadInstalledVersions has
 * run.
 */
#include "extensions/update/B8FileVersions.h"

#include "extensions/update/B8UpdateState.h"
#include "foundation/files/QControlerIO.h"
#include "platform/core/Files.h"

namespace {

std::unique_ptr<TB8ControlerFileVersions>& B8ControlerFileVersionsSingleton() {
    static std::unique_ptr<TB8ControlerFileVersions> instance;
    return instance;
}

// An empty path stays empty; otherwise an unset folder would turn into "/", the root.
std::string WithDelimiter(std::string s) {
    if (!s.empty() && !platform::IsPathDelimiter(s.back())) s += '/';
    return s;
}

} // namespace

// The table begins at kind 2, hence the offset: kind 4 reads names[2], "GeoImages", and kind 18
// reads names[16], "Textures". The order of the names is therefore part of the kind numbers used
// in the catalogue.
std::string FileVersionsKindFolder(uint8_t Kind) {
    static const char* const names[] = {"Schemes", "CME",     "GeoImages", "DEM",    "DMD",    "Tutorials",
                                        "GUI",     "Icons",   "Help",      "MapBooks", "Qdb",  "Search",
                                        "DCDB",    "AutoRoute", "GPSBabel", "Docs",   "Textures"};
    return Kind >= 2 && Kind <= 18 ? names[Kind - 2] : std::string();
}

// --- entry -------------------------------------------------------------------

uint8_t TB8FileVersionsEntry::GetKind() const { return Kind != 0 || !Group ? Kind : Group->Kind; }

// An empty string means "not set here", so an entry can't use it to override a group's subfolder.
std::string TB8FileVersionsEntry::GetSubFolder() const {
    return !SubFolder.empty() || !Group ? SubFolder : Group->SubFolder;
}

// A negative version means unset; 0 is a real version and hides the group's.
int32_t TB8FileVersionsEntry::GetVersion() const { return Version >= 0 || !Group ? Version : Group->Version; }

// For entry 11400, kind 0 falls back to the group's 4 and the subfolder is "HD", which gives
// "GeoImages/HD/". Entry 11501 has its own kind 4 and "Sea Charts", which gives "GeoImages/Sea
// Charts/".
void TB8FileVersionsEntry::GetTargetPath(bool UserSide, std::string& Relative, std::string& Full) const {
    Relative = WithDelimiter(FileVersionsKindFolder(GetKind()));
    const std::string sub = GetSubFolder();
    if (!sub.empty()) Relative += WithDelimiter(sub);
    std::string base;
    // Without a controller the base stays empty and Full is the same as Relative.
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        base = UserSide ? io->GetUserDataFolder() : io->GetAppDataFolder();
    Full = WithDelimiter(base) + Relative;
}

// Rebuilds Children from the files on disk that fit the mask. Pointers got from Child earlier are
// invalid afterwards, and the list stays empty when there is no mask or the folder can't be read.
void TB8FileVersionsEntry::ListFolderEntries(bool UserSide) {
    Children.clear();
    if (Mask.empty()) return;
    std::string relative, full;
    GetTargetPath(UserSide, relative, full);
    std::vector<platform::DirEntry> list;
    if (!platform::ListDirectory(full, list)) return;
    for (const platform::DirEntry& e : list) {
        if (e.isDir || !platform::MatchesMask(e.name, Mask)) continue;
        auto child = std::make_unique<TB8FileVersionsEntry>(Group);
        // The children share the id of their folder entry; FileName tells them apart.
        child->Id = Id;
        child->FileName = e.name;
        child->Kind = GetKind();
        child->Version = GetVersion();
        child->SubFolder = GetSubFolder();
        Children.push_back(std::move(child));
    }
}

// A fixed entry keeps the version it was built with, whatever the ini file holds.
void TB8FileVersionsEntry::LoadVersion(bool ByShortId) {
    if (Fixed) return;
    Version = TB8ControlerIniFileUpdate::Instance()->GetFileVersion(ByShortId ? GetShortId() : Id, GetVersion());
}

// Stores the effective version, so an entry without its own records its group's. ByShortId must be
// the same as for loading: entry 10400 goes under 400 or under 10400.
void TB8FileVersionsEntry::SaveVersion(bool ByShortId) const {
    TB8ControlerIniFileUpdate::Instance()->SetFileVersion(ByShortId ? GetShortId() : Id, GetVersion());
}

TB8FileVersionsEntry* TB8FileVersionsEntry::Child(int Index) const {
    return Index >= 0 && Index < ChildCount() ? Children[static_cast<size_t>(Index)].get() : nullptr;
}

// --- group -------------------------------------------------------------------

TB8FileVersionsEntry* TB8FileVersionsGroup::AddEntry(int32_t EntryId, const std::string& File, uint8_t EntryKind,
                                                     const std::string& Sub) {
    auto e = std::make_unique<TB8FileVersionsEntry>(this);
    e->Id = EntryId;
    e->FileName = File;
    e->Kind = EntryKind;
    // The group's subfolder is copied here, so changing it in the group later doesn't move this
    // entry.
    e->SubFolder = Sub.empty() ? SubFolder : Sub;
    Entries.push_back(std::move(e));
    // The vector holds owning pointers, so the returned one survives later additions, until
    // ClearEntries.
    return Entries.back().get();
}

TB8FileVersionsEntry* TB8FileVersionsGroup::Entry(int Index) const {
    return Index >= 0 && Index < EntryCount() ? Entries[static_cast<size_t>(Index)].get() : nullptr;
}

// Short ids are the last four digits, so 11300 is found as 1300. The first match wins, which is
// why ids in the catalogue must differ in those digits.
TB8FileVersionsEntry* TB8FileVersionsGroup::FindEntryByShortId(int32_t ShortId) const {
    for (const auto& e : Entries)
        if (e->GetShortId() == ShortId) return e.get();
    return nullptr;
}

void TB8FileVersionsGroup::LoadVersion() { Version = TB8ControlerIniFileUpdate::Instance()->GetGroupVersion(Id, Version); }

// --- catalogue ---------------------------------------------------------------

TB8ControlerFileVersions* TB8ControlerFileVersions::Instance() {
    auto& s = B8ControlerFileVersionsSingleton();
    // Builds the catalogue on the first call and again after ReleaseInstance, then with the
    // constructor's versions until they are loaded anew.
    if (!s) s = std::make_unique<TB8ControlerFileVersions>();
    return s.get();
}

void TB8ControlerFileVersions::ReleaseInstance() { B8ControlerFileVersionsSingleton().reset(); }

TB8FileVersionsGroup* TB8ControlerFileVersions::AddGroup(int32_t Id, const std::string& Name, uint8_t Kind,
                                                         const std::string& SubFolder, const std::string& Description,
                                                         int32_t Version) {
    auto g = std::make_unique<TB8FileVersionsGroup>();
    g->Id = Id;
    g->Name = Name;
    g->Kind = Kind;
    g->SubFolder = SubFolder;
    g->Description = Description;
    g->Version = Version;
    Groups.push_back(std::move(g));
    return Groups.back().get();
}

TB8FileVersionsGroup* TB8ControlerFileVersions::Group(int Index) const {
    return Index >= 0 && Index < GroupCount() ? Groups[static_cast<size_t>(Index)].get() : nullptr;
}

TB8FileVersionsEntry* TB8ControlerFileVersions::FindEntry(int32_t ShortId) const {
    for (const auto& g : Groups)
        if (TB8FileVersionsEntry* e = g->FindEntryByShortId(ShortId)) return e;
    return nullptr;
}

void TB8ControlerFileVersions::LoadInstalledVersions() {
    for (const auto& g : Groups) {
        // The group comes first, because an entry whose version is unset passes its group's
        // version on when it loads its own.
        g->LoadVersion();
        for (const auto& e : g->Entries) e->LoadVersion(true);
    }
}

TB8ControlerFileVersions::TB8ControlerFileVersions() {
    // Program code comes from the system's packages: the executables group
    // holds only the program's own fixed entry, and no update installs code.
    TB8FileVersionsGroup* g = AddGroup(123000, "Program", 1, "", "The program itself (installed by the system)", 842);
    TB8FileVersionsEntry* e = g->AddEntry(10000, "brakon", 0, "");
    // Set directly and marked fixed: LoadVersion leaves it alone and InstallUpdateFile refuses to
    // replace it.
    e->Version = ProgramVersion;
    e->Fixed = 1;
    // Numbers the names in turn: "Brakon.pd" gets 10100 and "TMBrakon.loc" 10101. A new name
    // belongs at the end of its list, since one put in the middle would shift the ids behind it,
    // and installed versions are stored by id.
    auto files = [](TB8FileVersionsGroup* group, int32_t first, std::initializer_list<const char*> names) {
        int32_t id = first;
        for (const char* n : names) group->AddEntry(id++, n, 0, "");
    };
    // A folder entry has no file name. The mask decides which names it takes, and the name itself
    // comes from the update file.
    auto folder = [](TB8FileVersionsGroup* group, int32_t id, uint8_t kind, const std::string& sub,
                     const std::string& mask) {
        TB8FileVersionsEntry* f = group->AddEntry(id, "", kind, sub);
        f->IsFolder = 1;
        f->Mask = mask;
        return f;
    };
    files(AddGroup(123001, "Support files", 1, "", "Projection and location tables", 840), 10100,
          {"Brakon.pd", "TMBrakon.loc"});
    files(AddGroup(123002, "Help files", 10, "", "Help pages", 842), 10200, {"Brakon.chm", "BrakonHelp.bmb"});
    files(AddGroup(123003, "Interface images", 8, "", "Images and texts of the program's windows", 842), 10300,
          {"BrakonAbout.bmp", "BrakonActionImages.png", "BrakonActionImages@2x.png", "BrakonIconPins.png",
           "BrakonIconPins@2x.png", "BrakonIconPinsShadow.png", "BrakonIconPinsShadow@2x.png",
           "BrakonMapMarkers.png", "BrakonUserIcons.bmp", "BrakonUserIcons.nam"});
    files(AddGroup(123004, "Icon sets", 9, "", "Map icons", 840), 10400, {"Brakon.icn"});
    files(AddGroup(123005, "Property information", 14, "", "Parcel data", 830), 10500, {"DCDB.dat"});
    files(AddGroup(123006, "Route planning", 15, "", "Road network for routes", 830), 10600, {"AutoRoute.arn"});
    // Without entries, so FindEntry can't lead an update file into this group.
    AddGroup(123007, "GPSBabel", 16, "", "Installed by the system", 842);
    files(AddGroup(123008, "Property report tables", 12, "", "Report tables", 822), 10800, {"TMBrakon.qdb"});
    files(AddGroup(123009, "Topographic maps", 3, "", "Vector map modules", 840), 10900,
          {"TMBNDemo.cme", "WMBNDemo.cme"});
    files(AddGroup(123010, "Map books", 11, "", "Free map books", 840), 11000, {"Tramping.bmb", "Brakon.bmb"});
    folder(AddGroup(123011, "Map styles", 2, "", "Styles of the map", 842), 11100, 0, "", "*.rqs");
    folder(AddGroup(123012, "Tutorials", 7, "", "Tutorials", 800), 11200, 0, "", "*.pdf");
    files(AddGroup(123013, "Aerial photography", 4, "", "Aerial photographs and raster maps", 822), 11300,
          {"NZAerial.cmi", "NZRaster.cmi"});
    files(AddGroup(123014, "City photographs", 4, "HD", "High-resolution city photographs", 822), 11400,
          {"Auckland.cmi", "Wellington.cmi"});
    // One group with three places: the book goes to "MapBooks/" by the group's kind 11, the images
    // to "GeoImages/Sea Charts/" and the documents to "Docs/" by kind 17.
    TB8FileVersionsGroup* sea = AddGroup(123015, "Sea charts", 11, "", "Sea charts", 830);
    sea->AddEntry(11500, "SeaCharts.bmb", 0, "");
    folder(sea, 11501, 4, "Sea Charts", "*.cmi");
    folder(sea, 11502, 17, "", "*.pdf");
    files(AddGroup(123016, "Search data", 13, "", "Place names", 840), 11600, {"TMBrakonNames.qdb"});
    files(AddGroup(123017, "Elevation", 5, "", "Elevation model", 830), 11700, {"NZ.dem"});
    files(AddGroup(123018, "Elevation details", 6, "", "Detailed elevation", 830), 11800, {"NZ.dmd"});
    files(AddGroup(123019, "Textures", 18, "", "Fill textures", 844), 11900, {"BrakonTextures.bmp"});
}
