#pragma once
// The catalogues that fill the modules tree: the vector layers of the
// installed containers, the image layers, and the map-book list file with a
// scan of the map-book folders for books the list does not name.
//
// The rows of the vector catalogue describe the installed data products.
// The families of layers that follow a rule (contours, height surfaces,
// contour lines, river sheets, seabed contours, conservation areas,
// property sheets) are generated; the remaining rows are a short table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base/QStrUtils.h"

class TQC;
class TQCItemClass;
class TDMOLayerProxy;
class TDMOLayerFolderProxy;
class TB8MapbookModule;
class TQMOGeoImageProxy;
class TQGeoImageProxyFolder;

inline constexpr const char* cB8MapBookListFile = "TMBrakonMapBooksV7.txt";
inline constexpr const char* cB8MapBookListHeader = "Brakon Mapbook List (version 1.12)";
inline constexpr int cB8MapBookListMaxLines = 1000;

// Adds the four vector modules (topographic data, property boundaries,
// seabed contours, conservation areas) to Folder, as ModuleClass items.
void FillVectorModules(TQC* folder, const TQCItemClass* moduleClass, const std::string& filePrefix,
                       bool offshore);
// Adds the six groups of image modules (FolderClass) and their fifteen
// modules (ModuleClass) with 120 image layers, one module in two sub-folders
// and one module empty.
void FillImageModules(TQC* folder, const TQCItemClass* folderClass, const TQCItemClass* moduleClass,
                      const std::string& filePrefix);
// The image rows: a geo-image item (not grey) as the last child, a folder of
// them, an image module with its module code.
TQMOGeoImageProxy* AddImageLayer(TQC* folder, const std::string& caption, int32_t uniqueID,
                                 const std::string& fileName);
TQGeoImageProxyFolder* AddImageLayerFolder(TQC* folder, const std::string& caption);
TQC* AddImageModule(TQC* group, const TQCItemClass* moduleClass, const std::string& caption, int32_t moduleCode);
// Empties Folder and fills it from the map-book list and the folder scan.
void FillMapBooks(TQC* folder, const std::string& filePrefix);

// The row helpers. Each layer takes the next unique layer id from the
// catalogue's running counter, which the catalogue moves to fixed section
// bases.
class TB8VectorCatalogue {
public:
    TB8VectorCatalogue(const std::string& filePrefix, bool offshore)
        : Prefix(filePrefix), Offshore(offshore) {}

    struct Row {
        Row(std::string caption, int32_t layerID = -1, int32_t flags = 0, std::string extendedText = {},
            uint8_t layerFlag = 0, uint8_t allowFile = 0)
            : Caption(std::move(caption)), LayerID(layerID), Flags(flags),
              ExtendedText(std::move(extendedText)), LayerFlag(layerFlag), AllowFile(allowFile) {}
        std::string Caption;
        int32_t LayerID = -1;
        int32_t Flags = 0;
        std::string ExtendedText;
        uint8_t LayerFlag = 0;
        uint8_t AllowFile = 0;
    };

    int32_t Counter = 0;
    const std::string Prefix;
    const bool Offshore;

    // One container entry name.
    TDMOLayerProxy* AddVectorLayer(TQC* folder, const Row& row, const std::string& fileName);
    TDMOLayerProxy* AddVectorLayerFixedID(TQC* folder, int32_t uniqueID, const Row& row,
                                          const std::string& fileName);
    // Prefix + "NI_" + base, Prefix + "SI_" + base, then the offshore east
    // and west entries when asked.
    TDMOLayerProxy* AddIslandVectorLayer(TQC* folder, const Row& row, const std::string& baseName,
                                         bool offshoreEast, bool offshoreWest);
    TDMOLayerProxy* AddIslandPointLayer(TQC* folder, const Row& row, const std::string& baseName,
                                        bool offshoreEast, bool offshoreWest, int16_t pointsSize,
                                        uint8_t pointsShape);
    // A layer of any list of entry names.
    TDMOLayerProxy* AddLayer(TQC* folder, const Row& row, const TQStringList& fileNames);
    TDMOLayerFolderProxy* AddLayerFolder(TQC* folder, const std::string& caption);
};

// One map book in Folder.
TB8MapbookModule* AddMapBook(TQC* folder, const std::string& caption, const std::string& fileName,
                             const std::string& hint);
