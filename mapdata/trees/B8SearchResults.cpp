/*
 * Keeps the hits of a place search as a tree and turns them into a block of text points for the
 * map. The root carries a result count of its own beside its child list, and both the map data and
 * the location list stop at whichever is lower, so children added without raising the count appear
 * in neither. A single result gets its map data by going up to the root and asking for a range of
 * one. Edits through the property interface end in the setters, which notify only on a real
 * change.
 */
#include "mapdata/trees/B8SearchResults.h"

#include <algorithm>
#include <cstring>

#include "foundation/objects/QCTraveler.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

} // namespace

// ---- TB8SearchResult -----------------------------------------------------------

QC_DEFINE_CLASS(TB8SearchResult, {
    .Name = "TB8SearchResult",
    .Parent = &TB8AbsSearchResult::StaticClass,
    .Code = 21212,
    .Caption = "Search Result",
    .ImageIndex = -1,
    .Properties =
        {
            {"VWL", "View Left", ptNumber, pstInt32},
            {"VWT", "View Top", ptNumber, pstInt32},
            {"VWW", "View Width", ptNumber, pstInt32},
            {"VWH", "View Height", ptNumber, pstInt32},
            {"TWN", "Town", ptString, pstPlain},
        },
})

TRect TB8SearchResult::GetViewRect() const
{
    // The sums run in 64 bits and are cut to the 32-bit range at the end, so a location near the
    // limit cannot wrap round. Y grows upwards, hence top is the larger value. The far sides are
    // measured from left and top, which keeps the full size when it is odd: X 100 with width 5
    // gives 98 to 103.
    const int64_t left = int64_t(Location.X) - ViewWidth / 2;
    const int64_t top = int64_t(Location.Y) + ViewHeight / 2;
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(left), clamp(top), clamp(left + ViewWidth), clamp(top - ViewHeight)};
}

// Storing an equal value returns early, so listeners hear about real changes only. SetLocation and
// SetMark in the header store without any notification.
#define RESULT_SETTER(Name, Type, Field)                                                                       \
    void TB8SearchResult::Name(Type value)                                                                     \
    {                                                                                                          \
        if (value == Field)                                                                                    \
            return;                                                                                            \
        Field = value;                                                                                         \
        Notify(this, cfValue, true);                                                                           \
    }

RESULT_SETTER(SetViewHeight, int32_t, ViewHeight)
RESULT_SETTER(SetViewWidth, int32_t, ViewWidth)
RESULT_SETTER(SetLocationY, int32_t, Location.Y)
RESULT_SETTER(SetLocationX, int32_t, Location.X)
RESULT_SETTER(SetTown, const std::string&, Town)
#undef RESULT_SETTER

std::vector<uint8_t> TB8SearchResult::BuildMapData(int32_t symbolSize, int32_t iconNumber)
{
    // The root does the building because it holds the result count that limits the range. A result
    // with no such root above it gives an empty block.
    auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(
        FindAncestorOfClass(&TB8AbsSearchResultRoot::StaticClass(), false));
    if (!root)
        return {};
    // First and last are the same index, so the block holds this one result; an index at or beyond
    // the root's result count gives nothing.
    const int32_t index = GetIndexInParent();
    return root->BuildResultsMapData(symbolSize, iconNumber, index, index);
}

void TB8SearchResult::GetHint(bool flag, std::string& hint)
{
    // With the flag set the first sentence is dropped and the text begins with the line break.
    hint = flag ? std::string() : std::string("Select item to highlight location in the Overview");
    hint += "\r\nClick button (or press Enter when item selected) to zoom this result"
            "\r\nDouble-click item to reposition map on this result";
}

long double TB8SearchResult::GetPropertyNumber(int index)
{
    switch (index) {
    // View Left and View Top carry the location itself, which is the centre of the view and not
    // its corner; GetViewRect works out the corner.
    case piViewLeft: return Location.X;
    case piViewTop: return Location.Y;
    case piViewWidth: return ViewWidth;
    case piViewHeight: return ViewHeight;
    default: return TB8AbsSearchResult::GetPropertyNumber(index);
    }
}

std::string TB8SearchResult::GetPropertyString(int index)
{
    return index == piTown ? Town : TB8AbsSearchResult::GetPropertyString(index);
}

void TB8SearchResult::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    // Rounded to 32 bits first, then passed to the setters, so an edit that rounds to the present
    // value notifies nobody.
    case piViewLeft: SetLocationX(RoundToInt32(value)); break;
    case piViewTop: SetLocationY(RoundToInt32(value)); break;
    case piViewWidth: SetViewWidth(RoundToInt32(value)); break;
    case piViewHeight: SetViewHeight(RoundToInt32(value)); break;
    default: TB8AbsSearchResult::SetPropertyNumber(index, value);
    }
}

void TB8SearchResult::SetPropertyString(int index, const std::string& value)
{
    if (index != piTown)
        return TB8AbsSearchResult::SetPropertyString(index, value);
    SetTown(value);
}

// ---- folder and root ----------------------------------------------------------

QC_DEFINE_CLASS(TB8SearchResultFolder, {
    .Name = "TB8SearchResultFolder",
    .Parent = &B8BaseQC::StaticClass,
    .Code = 21211,
    .Caption = "Search Result Folder",
    .ImageIndex = 95,
    .ChildClasses = std::vector<TQCClassRef>{&TB8SearchResultFolder::StaticClass, &TB8SearchResult::StaticClass},
})

QC_DEFINE_CLASS(TB8SearchResultRoot, {
    .Name = "TB8SearchResultRoot",
    .Parent = &TB8AbsSearchResultRoot::StaticClass,
    .Code = 21210,
    .Caption = "Search Results",
    .ImageIndex = 94,
    .ChildClasses = std::vector<TQCClassRef>{&TB8SearchResultFolder::StaticClass, &TB8SearchResult::StaticClass},
})

TB8SearchResultRoot::TB8SearchResultRoot(TQC* parent, int32_t id, const std::string& name)
    : TB8AbsSearchResultRoot(parent, id, name), ResultClass(&TB8SearchResult::StaticClass())
{
}

void TB8SearchResultRoot::SetResultCount(int32_t value)
{
    if (value == ResultCount)
        return;
    // The direction has to be worked out before the field is overwritten, since it selects the
    // kind of notification.
    const bool grew = value > ResultCount;
    ResultCount = value;
    Notify(this, grew ? cfChildAdded : cfChildRemoved, true);
}

TB8AbsSearchResult* TB8SearchResultRoot::FindResult(const std::string& name, TPoint location, int32_t lastIndex)
{
    // lastIndex is inclusive and may exceed the list. With no children the limit becomes -1 and
    // the loop does not run.
    const int32_t last = std::min<int32_t>(GetChildCount() - 1, lastIndex);
    for (int32_t i = 0; i <= last; ++i) {
        auto* result = dynamic_cast<TB8AbsSearchResult*>(GetChild(i));
        // The location must match exactly, the name without regard to case; children that are not
        // results, such as folders, are passed over.
        if (result && result->GetLocation() == location && SameTextAscii(result->GetDisplayName(), name))
            return result;
    }
    return nullptr;
}

std::vector<uint8_t> TB8SearchResultRoot::BuildResultsMapData(int32_t symbolSize, int32_t iconNumber, int32_t first,
                                                              int32_t last)
{
    // Negative bounds mean the whole list. With a result count of 0, last becomes -1, so the range
    // check below returns an empty block.
    if (first < 0)
        first = 0;
    if (last < 0)
        last = ResultCount - 1;
    if (!(first <= last && last < ResultCount))
        return {};
    struct Taken {
        TPoint Location;
        std::string Text;
    };
    // First pass: locations and trimmed texts are copied, so that the size computed here and the
    // bytes written later come from the same strings.
    std::vector<Taken> taken;
    int64_t size = MapDataHeaderSize;
    // The result count can be higher than the number of children, so the loop also stops at the
    // end of the list.
    for (int32_t i = first; i <= last && i < GetChildCount(); ++i) {
        auto* result = dynamic_cast<TB8AbsSearchResult*>(GetChild(i));
        if (!result || result->GetLocation() == kEmptyPoint)
            continue;
        taken.push_back({result->GetLocation(), TrimBlanks(result->GetDisplayName())});
        // 44 is the 12 fixed data bytes written below plus 32 for the object's entry. A
        // five-letter name adds 49 bytes.
        size += 44 + static_cast<int64_t>(taken.back().Text.size());
    }
    // More results than a block's 16-bit count or its size field can say
    // give no block rather than a damaged one.
    if (taken.size() > MaxMapObjectCount || size > INT32_MAX)
        return {};
    std::vector<uint8_t> block(static_cast<size_t>(size), 0);
    uint8_t* b = block.data();
    InitMapDataBlock(b, static_cast<uint32_t>(size), kEmptyRect, static_cast<int32_t>(taken.size()), 0);
    uint8_t* data = GetMapDataArea(b);
    uint32_t offset = 0;
    for (size_t k = 0; k < taken.size(); ++k) {
        const Taken& t = taken[k];
        // The text has no terminator; this length is what marks its end.
        const auto length = static_cast<int32_t>(12 + t.Text.size());
        // Entries are numbered from 1, while offsets count from the start of the data area. Names
        // of 5 and 3 letters lie at offsets 0 and 17.
        InitMapObjectEntry(GetMapObjectEntry(b, static_cast<int32_t>(k + 1)), mokTextPoint,
                           WorldRectAround(t.Location, symbolSize, symbolSize), length, offset,
                           static_cast<uint32_t>(iconNumber));
        uint8_t* d = data + offset;
        WriteBlockInt32(d, t.Location.X);
        WriteBlockInt32(d + 4, t.Location.Y);
        d[8] = 4;   // centred on the anchor
        d[9] = 255; // not read
        d[10] = 2;  // gap in pixels
        d[11] = 0;  // rotation
        std::memcpy(d + 12, t.Text.data(), t.Text.size());
        offset += static_cast<uint32_t>(length);
    }
    // The block was started with an empty rectangle, so its bounds can be taken only once every
    // entry has its own.
    UpdateMapDataBlockBounds(b);
    return block;
}

std::vector<TPoint> GetResultLocations(TB8AbsSearchResultRoot* root, TQStringList* names)
{
    std::vector<TPoint> points;
    if (!root)
        return points;
    const int32_t n = std::min<int32_t>(root->GetChildCount(), root->GetResultCount());
    for (int32_t i = 0; i < n; ++i) {
        TQCItem* child = root->GetChild(i);
        auto* result = dynamic_cast<TB8AbsSearchResult*>(child);
        // A child that is not a result still adds an empty point, which keeps points and appended
        // names in step.
        points.push_back(result ? result->GetLocation() : kEmptyPoint);
        if (names)
            names->push_back(child->GetDisplayName());
    }
    return points;
}

void ResetSearchResultMarks(TQCItem* tree)
{
    // The item passed in may itself be a result, so it is handled apart from the walk.
    if (auto* result = dynamic_cast<TB8AbsSearchResult*>(tree))
        result->SetMark(false);
    for (TQCFastTraveler t(tree); !t.Done; t.Next())
        if (auto* result = dynamic_cast<TB8AbsSearchResult*>(t.Current))
            result->SetMark(false);
}
