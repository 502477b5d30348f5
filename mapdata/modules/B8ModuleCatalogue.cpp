/*
 * Builds branches of the modules tree: vector modules with their layers, image modules with their
 * sheets, and map books. The vector fillers share one TB8VectorCatalogue whose Counter supplies
 * the unique layer ids; a filler sets it to a section base and then adds rows in order, so the
 * position of a row decides its id. Image sheets compute their ids from module code and sheet
 * number instead. Map books come from a list file first, then from a folder scan that skips names
 * already taken. Layer rows are made without looking for their files.
 */
#include "mapdata/modules/B8ModuleCatalogue.h"

#include <algorithm>

#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/core/Files.h"

namespace {

// Layer flags of the rows: outline layers, filled areas, point layers.
constexpr int32_t kLine = 0x4;
constexpr int32_t kArea = 0x20;
// Zero, so a point row carries neither the line nor the area bit.
constexpr int32_t kPoint = 0;

std::string Num(int value) { return std::to_string(value); }

// Creates the empty module item and returns it as a plain TQC, which is what the fillers need to
// hang folders and layers under it. The static_cast relies on moduleClass being TQCMapModule or a
// class derived from it.
TQC* AddModule(TQC* folder, const TQCItemClass* moduleClass, const std::string& caption, int32_t moduleID,
               int32_t moduleCode) {
    auto* module = static_cast<TQCMapModule*>(folder->CreateChild(moduleClass->GetClassCode(), -1, true));
    module->SetDisplayName(caption);
    module->SetModuleID(moduleID);
    module->SetModuleCode(moduleCode);
    return module;
}

// ---- the standard topographic module ----------------------------------------

void FillTopographic(TB8VectorCatalogue& c, TQC* module) {
    using Row = TB8VectorCatalogue::Row;
    const std::string& P = c.Prefix;

    // The ids of this section run from 110000 (State Highways) to 110006 (Ferry Routes). Inserting
    // a row in the middle shifts the id of the rows after it up to the next base.
    c.Counter = 110000;
    TQC* transport = c.AddLayerFolder(module, "Transport");
    // The last two arguments add the offshore east and west files. Highways have an east file in
    // an offshore catalogue but no west one; the ferry routes below have both.
    c.AddIslandVectorLayer(transport, {"State Highways", 1001, kLine}, "RoadsSH.dme", c.Offshore, false);
    c.AddIslandVectorLayer(transport, {"Main Roads", 1002, kLine}, "RoadsMain.dme", false, false);
    c.AddIslandVectorLayer(transport, {"Minor Roads", 1003, kLine}, "RoadsMinor.dme", false, false);
    c.AddIslandVectorLayer(transport, {"Tracks", 1004, kLine}, "Tracks.dme", false, false);
    c.AddIslandVectorLayer(transport, {"Railways", 1005, kLine}, "Railways.dme", false, false);
    c.AddIslandPointLayer(transport, {"Airports", 1006, kPoint, "Name"}, "Airports.dme", false, false, 60,
                          moptsTriangle);
    c.AddIslandVectorLayer(transport, {"Ferry Routes", 1007, kLine}, "Ferries.dme", c.Offshore, c.Offshore);

    // A new base keeps this section's ids apart from however many rows Transport has; folders
    // themselves take no id.
    c.Counter = 110000 + 1000;
    TQC* water = c.AddLayerFolder(module, "Water");
    // Coastline and Sea are single nationwide files with fixed ids below this section's base, so
    // they use up no running id and Lakes still gets 111000.
    c.AddVectorLayerFixedID(water, 110901, {"Coastline", 2001, kLine}, P + "NZ_Coast.dme");
    c.AddVectorLayerFixedID(water, 110902, {"Sea", 2002, kArea | 0x100}, P + "NZ_Sea.dme");
    c.AddIslandVectorLayer(water, {"Lakes", 2003, kArea}, "Lakes.dme", false, false);
    {
        // The rivers come in numbered sheets.
        TQStringList names;
        // The sheet counts differ by island: 7 files for the north, 0 to 6, and 9 for the south, 0
        // to 8. With the two offshore files the one Rivers layer lists 18 names.
        for (int i = 0; i <= 6; ++i) names.push_back(P + "NI_Rivers" + Num(i) + ".dme");
        for (int i = 0; i <= 8; ++i) names.push_back(P + "SI_Rivers" + Num(i) + ".dme");
        if (c.Offshore) {
            names.push_back(P + "OE_Rivers0.dme");
            names.push_back(P + "OW_Rivers0.dme");
        }
        c.AddLayer(water, {"Rivers", 2004, kLine}, names);
        // Leaves a gap in the ids. Rivers took 111001 and moved the counter to 111002; adding 8
        // gives Swamps 111010. Without this line Swamps would get another id.
        c.Counter += 8;
    }
    c.AddIslandVectorLayer(water, {"Swamps", 2005, kArea}, "Swamps.dme", false, false);

    c.Counter = 110000 + 2030;
    TQC* cover = c.AddLayerFolder(module, "Land Cover");
    c.AddIslandVectorLayer(cover, {"Native Forest", 3001, kArea}, "ForestNative.dme", false, false);
    c.AddIslandVectorLayer(cover, {"Exotic Forest", 3002, kArea}, "ForestExotic.dme", false, false);
    c.AddIslandVectorLayer(cover, {"Scrub", 3003, kArea}, "Scrub.dme", false, false);
    c.AddIslandVectorLayer(cover, {"Snow and Ice", 3004, kArea}, "Snow.dme", false, false);

    c.Counter = 110000 + 3000;
    TQC* structures = c.AddLayerFolder(module, "Structures");
    c.AddIslandVectorLayer(structures, {"Buildings", 4001, kArea, "", 0, 1}, "Buildings.dme", false, false);
    c.AddIslandVectorLayer(structures, {"Bridges", 4002, kLine, "", 0, 1}, "Bridges.dme", false, false);
    c.AddIslandPointLayer(structures, {"Huts", 4003, kPoint, "Name", 0, 1}, "Huts.dme", false, false, 40,
                          moptsSquare);

    c.Counter = 110000 + 4000;
    TQC* places = c.AddLayerFolder(module, "Places");
    c.AddIslandPointLayer(places, {"Towns", 5001, kPoint, "Name", 1}, "Towns.dme", false, false, 50,
                          moptsCircle);
    c.AddIslandPointLayer(places, {"Localities", 5002, kPoint, "Name", 1}, "Localities.dme", false, false, 30,
                          moptsCircle);

    c.Counter = 110000 + 5000;
    TQC* bounds = c.AddLayerFolder(module, "Boundaries");
    c.AddIslandVectorLayer(bounds, {"Regional Boundaries", 6001, kLine}, "Regions.dme", false, false);
    c.AddIslandVectorLayer(bounds, {"National Parks", 6002, kArea | 0x100}, "Parks.dme", false, false);

    TQC* relief = c.AddLayerFolder(module, "Relief");

    // Contours every 20 m, the hundreds left to the height surfaces below.
    c.Counter = 210000;
    TQC* contours = c.AddLayerFolder(relief, "Contours");
    c.AddVectorLayerFixedID(contours, 210901, {"Spot Heights", 7001, kPoint, "Height"}, P + "NZ_Spots.dme");
    // The contour rows share layer id 7100, so the unique id, the caption and the extended text,
    // such as "120m", are what tell them apart.
    auto contour = [](int h) { return Row{Num(h) + "m Contour", 7100, kLine, Num(h) + "m"}; };
    // Steps of 20 from 120 to 2780 are 134 heights; skipping the 26 hundreds leaves 108 layers,
    // with ids 210000 to 210107. A skipped height takes no id.
    for (int h = 120; h <= 2780; h += 20) {
        if (h % 100 == 0) continue;
        // The offshore files stop at different heights: east up to 680, west up to 640. So 660 and
        // 680 list an east file without a west one.
        c.AddIslandVectorLayer(contours, contour(h), "Cont" + Num(h) + ".dme", c.Offshore && h <= 680,
                               c.Offshore && (h <= 620 || h == 640));
    }
    // From 2800 m up a layer has a South Island file alone. These 36 layers continue the same
    // counter, 210108 to 210143.
    for (int h = 2800; h <= 3680; h += 20) {
        if (h % 100 == 0) continue;
        c.AddVectorLayer(contours, contour(h), P + "SI_Cont" + Num(h) + ".dme");
    }
    // The last two contours are listed by hand, since the 20 m rule does not carry on above 3680
    // without gaps: 3700 is a hundred, and 3760 and 3780 have no row.
    for (int h : {3720, 3740}) c.AddVectorLayer(contours, contour(h), P + "SI_Cont" + Num(h) + ".dme");

    c.Counter = 210000 + 2000;
    TQC* surfaces = c.AddLayerFolder(relief, "Height Surfaces");
    // File names differ by family and must not be mixed up: "Cont120.dme" is a contour,
    // "Contour200.dme" a height surface and "ContLine200.dmx" a contour line.
    auto surface = [](int h) { return Row{Num(h) + "m Height Surface", 7200, kArea, Num(h) + "m"}; };
    for (int h = 100; h <= 2700; h += 100)
        c.AddIslandVectorLayer(surfaces, surface(h), "Contour" + Num(h) + ".dme", false, false);
    // The 27 surfaces before this loop took 212000 to 212026, so the South Island ones run from
    // 212027 to 212036.
    for (int h = 2800; h <= 3700; h += 100)
        c.AddVectorLayer(surfaces, surface(h), P + "SI_Contour" + Num(h) + ".dme");

    c.Counter = 210000 + 4000;
    TQC* lines = c.AddLayerFolder(relief, "Contour Lines");
    auto line = [](int h) { return Row{Num(h) + "m Contour Line", 7300, kLine, Num(h) + "m"}; };
    // The low heights go in 20 m steps because the contour loop above starts at 120; from 100 up
    // just the hundreds are needed here. That makes 32 heights with North and South Island files.
    std::vector<int> heights = {0, 20, 40, 60, 80, 100};
    for (int h = 200; h <= 2700; h += 100) heights.push_back(h);
    // The heights here are hundreds above 100, so the limits 701 and 641 mean east files up to 700
    // and west files up to 600.
    for (int h : heights)
        c.AddIslandVectorLayer(lines, line(h), "ContLine" + Num(h) + ".dmx", c.Offshore && h < 701,
                               c.Offshore && h < 641);
    for (int h = 2800; h <= 3600; h += 100) c.AddVectorLayer(lines, line(h), P + "SI_ContLine" + Num(h) + ".dmx");
    c.AddVectorLayer(lines, line(3700), P + "SI_ContLine3700.dmx");

    c.Counter = 210000 + 6000;
    TQC* landforms = c.AddLayerFolder(relief, "Landforms");
    c.AddIslandVectorLayer(landforms, {"Cliffs", 7401, kLine}, "Cliffs.dme", false, false);
    c.AddIslandPointLayer(landforms, {"Peaks", 7402, kPoint, "Name"}, "Peaks.dme", false, false, 40,
                          moptsTriangle);
}

// ---- property boundaries ----------------------------------------------------

void FillProperty(TB8VectorCatalogue& c, TQC* module) {
    // The two islands differ in file code, id base and number of address sheets; the rest of the
    // folder is built alike for both.
    const struct {
        const char* Caption;
        const char* Code;
        int32_t Base;
        int AddressSheets;
    } islands[] = {{"North Island", "NI_", 310000, 7}, {"South Island", "SI_", 350000, 6}};
    for (const auto& island : islands) {
        // Each island restarts at its own base, so its five layers get base + 0 to base + 4:
        // 310000 to 310004 for the north, 350000 to 350004 for the south.
        c.Counter = island.Base;
        TQC* folder = c.AddLayerFolder(module, std::string(island.Caption) + " Property");
        const std::string p = c.Prefix + island.Code;
        // Lists the numbered files of one layer, counting from 1 and not from 0 as the river
        // sheets do. With prefix "TM", sheets("RoadRes", 6) gives "TMNI_RoadRes1.dmx" to
        // "TMNI_RoadRes6.dmx".
        auto sheets = [&](const std::string& base, int count) {
            TQStringList names;
            for (int i = 1; i <= count; ++i) names.push_back(p + base + Num(i) + ".dmx");
            return names;
        };
        TDMOLayerProxy* addresses = c.AddLayer(folder, {"Address Points", 9001, kPoint, "Number"},
                                               sheets("Address", island.AddressSheets));
        // Size and shape are not part of a Row, so a point layer made through plain AddLayer has
        // to set them afterwards.
        addresses->SetPointsSize(20);
        addresses->SetPointsShape(moptsCircle);
        c.AddLayer(folder, {"Large Parcels", 9002, kArea}, sheets("ParcelsL", 6));
        c.AddLayer(folder, {"Road Reserves", 9003, kArea}, sheets("RoadRes", 6));
        c.AddLayer(folder, {"Small Parcels", 9004, kArea}, sheets("ParcelsS", 6));
        c.AddLayer(folder, {"Road Centrelines", 9005, kLine, "Name"}, {p + "RoadCL.dmx"});
    }
}

// ---- seabed contours --------------------------------------------------------

void FillSeabed(TB8VectorCatalogue& c, TQC* module) {
    c.Counter = 410000;
    std::vector<int> depths;
    for (int d = 10; d <= 200; d += 10) depths.push_back(d);
    // The step widens from 10 m to 50 m after 200 m. That gives 20 + 107 = 127 depths, with ids
    // 410000 to 410126.
    for (int d = 250; d <= 5550; d += 50) depths.push_back(d);
    for (int d : depths) {
        // Picks the layer id. Down to 200 m each multiple of 50 is major, deeper down each
        // multiple of 500: 150 and 500 get 8000, while 160 and 250 get 8001.
        const bool major = (d <= 200 && d % 50 == 0) || d % 500 == 0;
        const std::string depth = "-" + Num(d);
        TQStringList names;
        // The North Island files end at 3550 m; deeper layers list the South Island file alone.
        // The minus sign is part of the name, as in "NISeaCont-50.dmx", and there is no underscore
        // after the island code.
        if (d <= 3550) names.push_back(c.Prefix + "NISeaCont" + depth + ".dmx");
        names.push_back(c.Prefix + "SISeaCont" + depth + ".dmx");
        c.AddLayer(module, {depth + "m Seabed Contour", major ? 8000 : 8001, kLine, depth + "m"}, names);
    }
}

// ---- conservation areas -----------------------------------------------------

void FillConservation(TB8VectorCatalogue& c, TQC* module) {
    // Five groups of 21 kinds make 105 layers, 500100 to 500204. A group starts 21 after the one
    // before it, so adding a kind moves the ids of the later groups.
    c.Counter = 500100;
    const struct {
        const char* Caption;
        const char* Code;
        bool North;
        bool South;
        int32_t Flags;
    } groups[] = {
        {"Northland", "NL", true, false, kArea | 0x100},
        {"Auckland and Waikato", "AW", true, false, kArea | 0x100},
        {"Central", "CE", true, true, kArea | 0x100 | 0x200},
        {"Nelson and Canterbury", "NC", false, true, kArea},
        {"Southern", "SO", false, true, kArea | 0x200},
    };
    const struct {
        const char* Caption;
        const char* Code;
    } kinds[] = {
        {"National Park", "NP"},           {"Conservation Park", "CP"},   {"Forest Park", "FP"},
        {"Wilderness Area", "WA"},         {"Ecological Area", "EA"},     {"Sanctuary Area", "SA"},
        {"Stewardship Area", "ST"},        {"Amenity Area", "AA"},        {"Wildlife Management Area", "WM"},
        {"Nature Reserve", "NR"},          {"Scientific Reserve", "SR"},  {"Scenic Reserve", "SC"},
        {"Historic Reserve", "HR"},        {"Recreation Reserve", "RR"},  {"Government Purpose Reserve", "GP"},
        {"Local Purpose Reserve", "LP"},   {"Marine Reserve", "MR"},      {"Marginal Strip", "MS"},
        {"Conservation Covenant", "CC"},   {"Wetland", "WL"},             {"Island Sanctuary", "IS"},
    };
    for (const auto& g : groups) {
        TQC* folder = c.AddLayerFolder(module, g.Caption);
        // Every group gets the full set of kinds, whether or not data exists for a pairing. The
        // group's name is added to the caption so that "National Park (Central)" can be told from
        // its namesakes in other groups.
        for (const auto& k : kinds) {
            TQStringList names;
            // Group code comes before kind code: Central and National Park give "CENP.dmx".
            // Central is the one group with both a north and a south file.
            const std::string tail = std::string(g.Code) + k.Code + ".dmx";
            if (g.North) names.push_back("TMNI_Cons" + tail);
            if (g.South) names.push_back("TMSI_Cons" + tail);
            c.AddLayer(folder, {std::string(k.Caption) + " (" + g.Caption + ")", -1, g.Flags}, names);
        }
    }
}

// Folds ASCII letters only and leaves other bytes as they are. FillMapBooks uses it on both sides
// of its name comparison, so that names differing just in ASCII case count as one.
std::string UpperText(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

} // namespace

// ---- row helpers ------------------------------------------------------------

TDMOLayerProxy* TB8VectorCatalogue::AddLayer(TQC* folder, const Row& row, const TQStringList& fileNames) {
    // The other vector helpers end up here, so this is the one place where a layer item is created
    // and takes its id.
    auto* layer = static_cast<TDMOLayerProxy*>(folder->CreateChild(TDMOLayerProxy::StaticClass().GetClassCode(), -1, true));
    layer->SetDisplayName(row.Caption);
    // Takes the current id and then moves on; callers that need a given id set Counter just before
    // the call.
    layer->SetUniqueLayerID(Counter++);
    layer->SetLayerID(row.LayerID);
    layer->SetPropertyFlags(row.Flags);
    layer->SetExtendedText(row.ExtendedText);
    layer->SetFileNames(fileNames);
    layer->LayerFlag = row.LayerFlag;
    layer->AllowLoadFromFile = row.AllowFile;
    return layer;
}

TDMOLayerProxy* TB8VectorCatalogue::AddVectorLayer(TQC* folder, const Row& row, const std::string& fileName) {
    return AddLayer(folder, row, {fileName});
}

TDMOLayerProxy* TB8VectorCatalogue::AddVectorLayerFixedID(TQC* folder, int32_t uniqueID, const Row& row,
                                                          const std::string& fileName) {
    // A fixed id leaves the running counter where it was.
    const int32_t counter = Counter;
    // AddLayer reads its id from Counter, so the fixed id is lent to it for one call. Putting the
    // old value back also drops the increment made there.
    Counter = uniqueID;
    TDMOLayerProxy* layer = AddVectorLayer(folder, row, fileName);
    Counter = counter;
    return layer;
}

TDMOLayerProxy* TB8VectorCatalogue::AddIslandVectorLayer(TQC* folder, const Row& row, const std::string& baseName,
                                                         bool offshoreEast, bool offshoreWest) {
    // The files of the islands belong to one layer with one id. The order of names is north,
    // south, east, west, with the offshore ones left out unless asked for.
    TQStringList names = {Prefix + "NI_" + baseName, Prefix + "SI_" + baseName};
    if (offshoreEast) names.push_back(Prefix + "OE_" + baseName);
    if (offshoreWest) names.push_back(Prefix + "OW_" + baseName);
    return AddLayer(folder, row, names);
}

TDMOLayerProxy* TB8VectorCatalogue::AddIslandPointLayer(TQC* folder, const Row& row, const std::string& baseName,
                                                        bool offshoreEast, bool offshoreWest, int16_t pointsSize,
                                                        uint8_t pointsShape) {
    TDMOLayerProxy* layer = AddIslandVectorLayer(folder, row, baseName, offshoreEast, offshoreWest);
    layer->SetPointsSize(pointsSize);
    layer->SetPointsShape(pointsShape);
    return layer;
}

TDMOLayerFolderProxy* TB8VectorCatalogue::AddLayerFolder(TQC* folder, const std::string& caption) {
    // A folder gets a caption but no unique id, so adding one does not disturb the numbering of
    // the layers.
    auto* layerFolder = static_cast<TDMOLayerFolderProxy*>(
        folder->CreateChild(TDMOLayerFolderProxy::StaticClass().GetClassCode(), -1, true));
    layerFolder->SetDisplayName(caption);
    return layerFolder;
}

// ---- catalogues -------------------------------------------------------------

void FillVectorModules(TQC* folder, const TQCItemClass* moduleClass, const std::string& filePrefix, bool offshore) {
    // One catalogue serves the four modules. Each filler sets Counter before its first layer, so
    // no module's ids depend on how many rows another one has.
    TB8VectorCatalogue c(filePrefix, offshore);
    FillTopographic(c, AddModule(folder, moduleClass, "Brakon Topographic Data", 1, -1));
    FillProperty(c, AddModule(folder, moduleClass, "Brakon Property Boundaries", 2, -1));
    FillSeabed(c, AddModule(folder, moduleClass, "Brakon Seabed Contours", 3, 112));
    FillConservation(c, AddModule(folder, moduleClass, "Brakon Conservation Areas", 4, -1));
}

// The id comes from the caller, not from a running counter, so image rows can be added in any
// order without changing their ids.
TQMOGeoImageProxy* AddImageLayer(TQC* folder, const std::string& caption, int32_t uniqueID, const std::string& fileName) {
    auto* image = static_cast<TQMOGeoImageProxy*>(
        folder->CreateChild(TQMOGeoImageProxy::StaticClass().GetClassCode(), -1, true));
    image->SetDisplayName(caption);
    image->SetLayerID(uniqueID);
    image->SetGrayscale(false);
    image->SetSourceFile(fileName);
    return image;
}

TQGeoImageProxyFolder* AddImageLayerFolder(TQC* folder, const std::string& caption) {
    auto* sub = static_cast<TQGeoImageProxyFolder*>(
        folder->CreateChild(TQGeoImageProxyFolder::StaticClass().GetClassCode(), -1, true));
    sub->SetDisplayName(caption);
    return sub;
}

// Image modules use one number as both module id and module code, unlike the vector modules, whose
// ids are 1 to 4 with a separate code.
TQC* AddImageModule(TQC* group, const TQCItemClass* moduleClass, const std::string& caption, int32_t moduleCode) {
    return AddModule(group, moduleClass, caption, moduleCode, moduleCode);
}

namespace {
// The sheets of one image set: caption "<set> <n>", unique layer id
// 600000 + module code x 100 + n, file "<prefix>IMG<code>_<nn>.cmi".
void AddImageSheets(TQC* folder, const std::string& setCaption, int32_t moduleCode, int first, int count,
                    const std::string& filePrefix) {
    // A count of 0 adds nothing, which is how the custom images module stays empty.
    for (int n = first; n < first + count; ++n) {
        // File names pad the sheet number to two digits while the caption does not: sheet 7 of
        // module 201 ends in "201_07.cmi" and its caption in " 7".
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        // A module has room for 100 ids, so sheet numbers must stay below 100 to keep clear of the
        // next module code. Sheet 1 of module 201 gets 620101, sheet 1 of 202 gets 620201.
        AddImageLayer(folder, setCaption + " " + std::to_string(n), 600000 + moduleCode * 100 + n,
                      filePrefix + "IMG" + std::to_string(moduleCode) + "_" + nn + ".cmi");
    }
}
} // namespace

void FillImageModules(TQC* folder, const TQCItemClass* folderClass, const TQCItemClass* moduleClass,
                      const std::string& filePrefix) {
    // Sheets per module; the 1:50,000 maps are split by island into two
    // sub-folders, and the custom images module stays empty for the user's
    // own files.
    struct ModuleRow {
        const char* Caption;
        int32_t Code;
        int Sheets;
    };
    const struct {
        const char* Caption;
        std::vector<ModuleRow> Modules;
    } groups[] = {
        {"Topographic Image Sets", {{"Topographic Maps 1:50,000", 201, 20}, {"Topographic Maps 1:250,000", 202, 8}}},
        {"High-coverage Aerial Photographs", {{"North Island Aerial Photographs", 211, 12},
                                              {"South Island Aerial Photographs", 212, 12}}},
        {"High-detail City Photographs", {{"Auckland", 221, 6}, {"Wellington", 222, 6}, {"Christchurch", 223, 6}}},
        {"High-detail Regional Photographs", {{"Waikato", 231, 10}, {"Canterbury", 232, 10}}},
        {"High-detail Locality Photographs", {{"Queenstown", 241, 5}, {"Rotorua", 242, 5}, {"Nelson", 243, 5}}},
        {"Other", {{"Satellite Mosaic", 251, 10}, {"Historic Maps", 252, 5}, {"Custom Images", 253, 0}}},
    };
    // The table order is the order in which groups and modules are created in the tree.
    for (const auto& g : groups) {
        auto* group = static_cast<TQC*>(folder->CreateChild(folderClass->GetClassCode(), -1, true));
        group->SetDisplayName(g.Caption);
        for (const ModuleRow& m : g.Modules) {
            TQC* module = AddImageModule(group, moduleClass, m.Caption, m.Code);
            // Sheet numbers run on across the two sub-folders: of 20 sheets, 1 to 10 go north and
            // 11 to 20 south. With an odd total the south would take the extra sheet, so none is
            // lost to the division.
            if (m.Code == 201) {
                AddImageSheets(AddImageLayerFolder(module, "North Island"), m.Caption, m.Code, 1, m.Sheets / 2,
                               filePrefix);
                AddImageSheets(AddImageLayerFolder(module, "South Island"), m.Caption, m.Code, m.Sheets / 2 + 1,
                               m.Sheets - m.Sheets / 2, filePrefix);
            } else {
                AddImageSheets(module, m.Caption, m.Code, 1, m.Sheets, filePrefix);
            }
        }
    }
}

// The file name is stored as given: the list passes its own text, the scan the path it found.
TB8MapbookModule* AddMapBook(TQC* folder, const std::string& caption, const std::string& fileName,
                             const std::string& hint) {
    auto* book = static_cast<TB8MapbookModule*>(folder->CreateChild(TB8MapbookModule::StaticClass().GetClassCode(), -1, true));
    book->SetDisplayName(caption);
    book->SetFileName(fileName);
    book->SetHint(false, hint);
    return book;
}

void FillMapBooks(TQC* folder, const std::string& filePrefix) {
    // The tree is changed inside one update bracket. Each BeginUpdate needs its EndUpdate, hence
    // the catch block that closes it before passing the exception on.
    folder->BeginUpdate();
    try {
        folder->ClearChildren();
        // Upper-case names of the books added so far, filled by the list and then by the scan,
        // which skips what it finds here.
        TQStringList named;
        TQControlerIO* locator = TQControlerIO::Instance();

        const std::string listFile = locator->FindMapBookFile(cB8MapBookListFile);
        TQStringList lines;
        std::string error;
        // The list is optional. If it is absent or yields no lines, the books come from the scan
        // alone.
        if (!listFile.empty() && platform::FileExists(listFile))
            LoadTextFile(listFile, &lines, cB8MapBookListMaxLines, error);
        // A list counts only if its first line is the expected header and at least one line
        // follows; otherwise its entries are ignored as a whole.
        if (lines.size() > 1 && SameTextAscii(TrimBlanks(lines[0]), cB8MapBookListHeader)) {
            // The folder that receives the next entry. FolderStart moves it down into the new
            // folder and FolderEnd back up to the parent, so folders can nest.
            TQC* current = folder;
            for (size_t i = 1; i < lines.size(); ++i) {
                const std::string line = TrimBlanks(lines[i]);
                // Blank lines and lines starting with "//" carry no entry.
                if (line.empty() || line.rfind("//", 0) == 0) continue;
                TQStringList f;
                SetCommaText(line, f);
                if (f.empty()) continue;
                // An entry is known by its first field and its number of fields; a line that fits
                // none of the three forms is passed over.
                if (f.size() == 1 && SameTextAscii(f[0], "FolderEnd")) {
                    // A FolderEnd with no open folder ends the reading, so entries after it are
                    // not added. It also keeps current from climbing above the folder being
                    // filled.
                    if (current == folder) break;
                    current = current->GetParent();
                } else if (SameTextAscii(f[0], "Book") && f.size() >= 3) {
                    // The hint is the optional fourth field. The file field is remembered as
                    // written, while the scan compares bare file names.
                    AddMapBook(current, f[1], f[2], f.size() > 3 ? f[3] : std::string());
                    named.push_back(UpperText(f[2]));
                } else if (SameTextAscii(f[0], "FolderStart") && f.size() >= 2) {
                    auto* sub = static_cast<TB8ModuleFolder*>(
                        current->CreateChild(TB8ModuleFolder::StaticClass().GetClassCode(), -1, true));
                    sub->SetDisplayName(f[1]);
                    if (f.size() > 2) sub->SetHint(false, f[2]);
                    current = sub;
                }
            }
        }

        // The two extra folders are made when the first book needs them, so a tree without such
        // books shows no empty folder.
        TQC* other = nullptr;
        TQC* old = nullptr;
        TQStringList files;
        const std::string mask = filePrefix + "*.bmb";
        // User files are scanned before application files. Since a name is taken by its first
        // finder, a user's copy of a book hides the application's book of the same name.
        for (int side = 0; side < 2; ++side) {
            if (side == 0) locator->ListUserFiles(files, mask, "MapBooks", false);
            else locator->ListAppFiles(files, mask, "MapBooks", false);
            for (const std::string& path : files) {
                const std::string bare = ExtractFileName(path);
                const std::string upper = UpperText(bare);
                // Compares names without their folder, so a book that the list has already placed
                // does not appear a second time.
                if (std::find(named.begin(), named.end(), upper) != named.end()) continue;
                if (!other) {
                    other = static_cast<TQC*>(folder->CreateChild(TB8ModuleFolder::StaticClass().GetClassCode(), -1, true));
                    other->SetDisplayName("Other Books");
                }
                TQC* target = other;
                const std::string letters = bare.substr(0, 2);
                if (!SameTextAscii(letters, filePrefix.substr(0, 2)) && !SameTextAscii(letters, "V3")) {
                    // This folder sits inside Other Books, which has been created by this point.
                    if (!old) {
                        old = static_cast<TQC*>(other->CreateChild(TB8ModuleFolder::StaticClass().GetClassCode(), -1, true));
                        old->SetDisplayName("Old Versions");
                    }
                    target = old;
                }
                // The caption is the bare name with its extension cut off, while the book keeps
                // the full path as found.
                AddMapBook(target, bare.substr(0, bare.size() - ExtractFileExt(bare).size()), path, "");
                named.push_back(upper);
            }
        }
    } catch (...) {
        // Books added before the failure stay in the folder.
        folder->EndUpdate(true);
        throw;
    }
    folder->EndUpdate(true);
}
