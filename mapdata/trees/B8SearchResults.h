#pragma once
// Search results: the place search fills the root with named locations and
// keeps the state of the last search so that it can continue; the results
// become text points to show them on the map. The tree is never stored.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objects/B8Types.h"

class TB8SearchResult : public TB8AbsSearchResult {
    QC_DECLARE_CLASS(TB8SearchResult)
public:
    enum { piViewLeft = 2, piViewTop, piViewWidth, piViewHeight, piTown, PropertyCountOfSearchResult };
    using TB8AbsSearchResult::TB8AbsSearchResult;

    // ViewWidth x ViewHeight centred on the location (halves toward zero).
    TRect GetViewRect() const override;
    uint8_t GetProjection() const override { return 2; }
    TPoint GetLocation() const override { return Location; }
    void SetLocation(TPoint value) override { Location = value; }
    int32_t GetViewHeight() const override { return ViewHeight; }
    void SetViewHeight(int32_t value) override;
    int32_t GetViewWidth() const override { return ViewWidth; }
    void SetViewWidth(int32_t value) override;
    int32_t GetLocationY() const override { return Location.Y; }
    void SetLocationY(int32_t value) override;
    int32_t GetLocationX() const override { return Location.X; }
    void SetLocationX(int32_t value) override;
    std::string GetTown() const override { return Town; }
    void SetTown(const std::string& value) override;
    bool GetMark() const override { return Mark; }
    void SetMark(bool value) override { Mark = value; }
    std::vector<uint8_t> BuildMapData(int32_t symbolSize, int32_t iconNumber) override;

    void GetHint(bool flag, std::string& hint) override;
    void GetInfoText(std::string& text) override { text = Town; }

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    TPoint Location{-1, -1};
    int32_t ViewWidth = 50000;
    int32_t ViewHeight = 50000;
    std::string Town;
    bool Mark = false;
};

class TB8SearchResultFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8SearchResultFolder)
public:
    using B8BaseQC::B8BaseQC;
};

class TB8SearchResultRoot : public TB8AbsSearchResultRoot {
    QC_DECLARE_CLASS(TB8SearchResultRoot)
public:
    TB8SearchResultRoot(TQC* parent, int32_t id, const std::string& name);

    int32_t GetResultCount() const override { return ResultCount; }
    // Notifies 8 when the count grew, 4 when it shrank.
    void SetResultCount(int32_t value) override;
    TQStringList& GetExtraNames() override { return ExtraNames; }
    int32_t GetFirstIndex() const override { return FirstIndex; }
    void SetFirstIndex(int32_t value) override { FirstIndex = value; }
    int32_t GetNextIndex() const override { return NextIndex; }
    void SetNextIndex(int32_t value) override { NextIndex = value; }
    std::string GetSearchText() const override { return SearchText; }
    void SetSearchText(const std::string& value) override { SearchText = value; }
    TRect GetSearchRect() const override { return SearchRect; }
    void SetSearchRect(const TRect& value) override { SearchRect = value; }
    uint8_t GetSearchProjection() const override { return SearchProjection; }
    void SetSearchProjection(uint8_t value) override { SearchProjection = value; }
    const TQCItemClass* GetResultClass() const override { return ResultClass; }
    void SetResultClass(const TQCItemClass* value) override { ResultClass = value; }
    TB8AbsSearchResult* FindResult(const std::string& name, TPoint location, int32_t lastIndex) override;
    std::vector<uint8_t> BuildResultsMapData(int32_t symbolSize, int32_t iconNumber, int32_t first,
                                             int32_t last) override;

private:
    int32_t ResultCount = 0;
    TQStringList ExtraNames;
    int32_t FirstIndex = 0;
    int32_t NextIndex = 0;
    std::string SearchText;
    TRect SearchRect = kEmptyRect;
    uint8_t SearchProjection = 0;
    const TQCItemClass* ResultClass = nullptr;
};

// The locations of the current results (min(child count, ResultCount) of
// them, in order) and, with a list, their names appended to it.
std::vector<TPoint> GetResultLocations(TB8AbsSearchResultRoot* root, TQStringList* names);
// Clears the mark of every search result below the item.
void ResetSearchResultMarks(TQCItem* tree);
