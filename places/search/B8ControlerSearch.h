#pragma once
// The name search of the sidebar's search box: places by name, owners by
// surname and companies by name, found in two title tables and listed 200
// at a time in the search-results root, each named after its nearest town.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Types.h"

class TB8AbsSearchResultRoot;
class TQCItemClass;
class TQCrsBinReader;
class TQCrsBinReaderField;
class TB8ControlerAction;

class TB8ControlerSearch {
public:
    enum TMode : uint8_t { smPlaces = 0, smOwners = 1, smCompanies = 2 };
    static constexpr const char* kNamesFile = "TMBrakonNames.qdb";
    static constexpr const char* kProprietorsFile = "TMPRP.qdb";
    static constexpr int32_t kTownReach = 500000;

    TB8ControlerSearch();
    virtual ~TB8ControlerSearch();
    TB8ControlerSearch(const TB8ControlerSearch&) = delete;
    TB8ControlerSearch& operator=(const TB8ControlerSearch&) = delete;

    // 0 the instance or none, 1 the instance (made when there is none), 2
    // forget it; any other request raises.
    static TB8ControlerSearch* AccessInstance(int request);
    static TB8ControlerSearch* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    void CloseIndex();
    // A new mode closes the table of the old one.
    void SetMode(uint8_t mode);
    uint8_t GetMode() const { return Mode; }
    // Fills the root from position Start of the key range (0: from its
    // beginning); true when the range was found and walked.
    bool Search(TB8AbsSearchResultRoot* root, const std::string& text, bool capitaliseFirst, int32_t start,
                const TQCItemClass* resultClass, uint8_t viewProjection, const TRect& viewRect);

    TQCrsBinReader& GetReader() { return *Reader; }

    uint8_t DataProjection = 2; // NZTM
    int32_t MaxResults = 200;
    bool RestrictToView = false;

    // What the last search said of a table it could not search: one not
    // installed at all (the file and the data folder it belongs in), or one
    // that cannot be read or lacks the fields it reads; empty otherwise.
    const std::string& GetMissingData() const { return MissingData; }

private:
    bool OpenIndex();
    // Fills the root from the range First..Last (from Start within it);
    // false when its first position cannot be read.
    bool Walk(TB8AbsSearchResultRoot* root, int32_t first, int32_t last, int32_t start,
              const TQCItemClass* resultClass, uint8_t viewProjection, const TRect& viewRect, int32_t& count);

    std::unique_ptr<TQCrsBinReader> Reader;
    uint8_t Mode = smPlaces;
    TQCrsBinReaderField* KeyField = nullptr;
    TQCrsBinReaderField* TextField = nullptr;
    TQCrsBinReaderField* OtherNamesField = nullptr;
    TQCrsBinReaderField* LocationField = nullptr;
    std::string MissingData;
};

// The page one on and one back of the last search, as the "Next" and
// "Previous" commands run them; false when there is no such page.
bool SearchNextPage(TB8AbsSearchResultRoot* root);
bool SearchPreviousPage(TB8AbsSearchResultRoot* root);
// Makes the search the main page's search (undone with UninstallSearchAccess)
// and installs the two commands' effects in an action table.
void InstallSearchAccess();
void UninstallSearchAccess();
void InstallSearchActionEffects(TB8ControlerAction& table);
