/*
 * Gives the marker tree its three classes and the functions that place markers on a map shown in
 * another projection. The metaclasses put the classes' own properties in place of the inherited
 * object ID, so several property methods pass over the ID class and call the class above it. The
 * named setters drop an unchanged value and otherwise notify with cfValue. The free functions read
 * or write a position through one conversion helper, with the marker's own projection on one side
 * and the caller's on the other.
 */
#include "mapdata/trees/B8MapMarkers.h"

#include <algorithm>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8TreeUtils.h"

namespace {

// The metaclass of a class whose own properties start at index `First`,
// taking the places of its parent's properties from there on (the marker
// and its folder in place of the object-ID property).
template <class T>
class TQCReplacingClass : public TQCItemClassOf<T> {
public:
    // `first` must equal the first value of the class's property enum, and `own` must list the
    // properties in enum order, since the two are matched by position alone.
    TQCReplacingClass(TQCClassInfo info, int first, std::vector<TQCPropertyDef> own)
        : TQCItemClassOf<T>(std::move(info)), First(first), Own(std::move(own))
    {
    }
    // The parent's properties from First on are not counted. For a marker First is 2 with five own
    // properties, so the count is 7 and the valid indexes run from 0 to 6.
    int GetPropertyCount() const override { return First + static_cast<int>(Own.size()); }
    const TQCPropertyDef* FindPropertyDef(int index) const override
    {
        if (index < 0 || index >= GetPropertyCount())
            return nullptr;
        // Below First the parent's definition holds; from there on the own table does. Marker
        // index 5 (piText) gives Own[3], the marker text.
        if (index < First)
            return this->GetParentClass()->FindPropertyDef(index);
        return &Own[static_cast<size_t>(index - First)];
    }
    uint8_t GetPropertyFlags(int index) const override
    {
        // Asks FindPropertyDef, so that the flags follow the same replacement as the definitions;
        // an index out of range has no flags.
        const TQCPropertyDef* def = FindPropertyDef(index);
        return def ? def->Flags : 0;
    }

private:
    int First;
    std::vector<TQCPropertyDef> Own;
};

} // namespace

// The class descriptions below leave the inherited fields out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// ---- TB8MapMarker ------------------------------------------------------------------

const TQCItemClass& TB8MapMarker::StaticClass()
{
    // Built once, on the first call. The rows must keep the order piMarkerX to piProjection,
    // because the index is all that ties a row to its case in the property methods.
    static const TQCReplacingClass<TB8MapMarker> metaclass(
        TQCClassInfo{.Name = "TB8MapMarker",
                     .Parent = &TQCVTVItemID::StaticClass,
                     .Code = 9190,
                     .Caption = "Map Marker",
                     .ImageIndex = 152},
        piMarkerX,
        {
            {"MKRX", "Marker X", ptNumber, pstInt32},
            {"MKRY", "Marker Y", ptNumber, pstInt32},
            {"MKRII", "Marker Icon Index", ptNumber, pstInt16},
            {"MKRTXT", "Marker Text", ptString, pstPlain},
            // The stored key is the long text and the shown name the short one.
            {"Coordinate Projection", "MCPR", ptListIndex, pstInt8},
        });
    return metaclass;
}

// Takes the point in the marker's own projection and converts nothing; a point of another
// projection goes through SetMarkerPositionFrom.
void TB8MapMarker::SetPosition(TPoint value)
{
    if (value == Position)
        return;
    Position = value;
    Notify(this, cfValue, true);
}

void TB8MapMarker::SetIconIndex(int32_t value)
{
    if (value == IconIndex)
        return;
    IconIndex = value;
    Notify(this, cfValue, true);
}

void TB8MapMarker::SetText(const std::string& value)
{
    if (value == Text)
        return;
    Text = value;
    Notify(this, cfValue, true);
}

// Changes only the code. The numbers in Position stay and are read in the new projection from then
// on, so a caller that wants the marker to keep its place must convert the position as well.
void TB8MapMarker::SetProjection(uint8_t value)
{
    if (!IsProjectionCode(value) || value == Projection)
        return;
    Projection = value;
    Notify(this, cfValue, true);
}

long double TB8MapMarker::GetPropertyNumber(int index)
{
    switch (index) {
    case piMarkerX: return Position.X;
    case piMarkerY: return Position.Y;
    case piIconIndex: return IconIndex;
    case piProjection: return Projection;
    // The text has no number of its own. It goes straight to TQCVTVItem, past the ID class whose
    // property the marker has replaced.
    case piText: return TQCVTVItem::GetPropertyNumber(index);
    default: return TQCVTVItemID::GetPropertyNumber(index);
    }
}

std::string TB8MapMarker::GetPropertyString(int index)
{
    switch (index) {
    case piText: return Text;
    // The projection is kept as a code but shown by its caption; the numeric properties below
    // leave their text to TQCVTVItem.
    case piProjection: return ProjectionCaption(Projection);
    case piMarkerX:
    case piMarkerY:
    case piIconIndex: return TQCVTVItem::GetPropertyString(index);
    default: return TQCVTVItemID::GetPropertyString(index);
    }
}

void TB8MapMarker::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    // The two coordinates arrive in separate calls, so between them the marker holds one new and
    // one old value. Code that needs the listeners told uses SetPosition.
    case piMarkerX: Position.X = RoundToInt32(value); break; // silently, as the stream sets it
    case piMarkerY: Position.Y = RoundToInt32(value); break;
    case piIconIndex: SetIconIndex(RoundToInt32(value)); break;
    case piProjection: {
        // Checked as a 64-bit number before it is narrowed: 258 is refused here, while a cast to
        // uint8_t first would turn it into the valid code 2.
        const int64_t code = RoundHalfEven(value);
        if (IsProjectionCode(code))
            SetProjection(static_cast<uint8_t>(code));
        break;
    }
    case piText: TQCVTVItem::SetPropertyNumber(index, value); break;
    default: TQCVTVItemID::SetPropertyNumber(index, value);
    }
}

void TB8MapMarker::SetPropertyString(int index, const std::string& value)
{
    if (index != piText)
        return TQCVTVItemID::SetPropertyString(index, value);
    SetText(value);
}

void TB8MapMarker::GetPropertyListItems(int index, TQStringList& list)
{
    if (index != piProjection)
        return TQCVTVItemID::GetPropertyListItems(index, list);
    FillProjectionCaptions(list);
}

// ---- TB8MapMarkerFolder -----------------------------------------------------------------

const TQCItemClass& TB8MapMarkerFolder::StaticClass()
{
    // Index 3 is the only own property, so a folder has four. The child classes are given as
    // addresses of StaticClass, not as calls: a call for the folder itself would enter this
    // initialisation again.
    static const TQCReplacingClass<TB8MapMarkerFolder> metaclass(
        TQCClassInfo{.Name = "TB8MapMarkerFolder",
                     .Parent = &TQCVTVItemFolderID::StaticClass,
                     .Code = 9191,
                     .Caption = "Map Marker Folder",
                     .ImageIndex = 151,
                     .ChildClasses = std::vector<TQCClassRef>{&TB8MapMarkerFolder::StaticClass,
                                                              &TB8MapMarker::StaticClass}},
        piShowMarkers, {{"SHWF", "Show", ptBoolean, pstYesNo}});
    return metaclass;
}

void TB8MapMarkerFolder::SetShowMarkers(bool value)
{
    // Only this folder's flag changes; the subfolders and markers in it are not touched.
    if (value == ShowMarkers)
        return;
    ShowMarkers = value;
    Notify(this, cfValue, true);
}

bool TB8MapMarkerFolder::GetPropertyBoolean(int index)
{
    return index == piShowMarkers ? ShowMarkers : TQCVTVItemFolderID::GetPropertyBoolean(index);
}

long double TB8MapMarkerFolder::GetPropertyNumber(int index)
{
    // The object ID's place is taken: the folder's number properties end before it.
    if (index == piShowMarkers)
        return TQCVTVFolder::GetPropertyNumber(index);
    return TQCVTVItemFolderID::GetPropertyNumber(index);
}

void TB8MapMarkerFolder::SetPropertyBoolean(int index, bool value)
{
    if (index != piShowMarkers)
        return TQCVTVItemFolderID::SetPropertyBoolean(index, value);
    SetShowMarkers(value);
}

void TB8MapMarkerFolder::SetPropertyNumber(int index, long double value)
{
    // The show flag is a yes/no property, so a number for it is left to the plain folder class, as
    // in GetPropertyNumber.
    if (index == piShowMarkers)
        return TQCVTVFolder::SetPropertyNumber(index, value);
    TQCVTVItemFolderID::SetPropertyNumber(index, value);
}

// ---- TB8MapMarkerRoot ------------------------------------------------------------------------

QC_DEFINE_CLASS(TB8MapMarkerRoot, {
    .Name = "TB8MapMarkerRoot",
    .Parent = &TQCVTVRoot::StaticClass,
    .Code = 9190,
    .Caption = "Map Markers",
    .ImageIndex = 150,
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapMarkerFolder::StaticClass, &TB8MapMarker::StaticClass},
})

namespace {

// A point of one projection in another; false when it does not convert.
bool ConvertMarkerPoint(uint8_t from, uint8_t to, TPoint point, TPoint& result)
{
    // Equal projections need no controller, so this case also works before one exists and copies
    // the point exactly.
    if (from == to) {
        result = point;
        return true;
    }
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    // Without a controller the conversion counts as failed. Note the argument order: the result
    // comes before the source point. Callers must not use the result after false.
    return projection && projection->ConvertNativePoint(from, to, result, point) == cpDone;
}

} // namespace

bool GetMarkerPositionIn(const TB8MapMarker& marker, uint8_t projection, TPoint& point)
{
    // kEmptyPoint is the value a new marker starts with and means that it has no position yet;
    // converting it would give a meaningless place.
    const TPoint own = marker.GetPosition();
    if (own == kEmptyPoint)
        return false;
    return ConvertMarkerPoint(marker.GetProjection(), projection, own, point);
}

bool SetMarkerPositionFrom(TB8MapMarker& marker, uint8_t projection, TPoint point)
{
    TPoint own;
    // Converts into a local first, so that a refused point leaves the marker as it was and
    // notifies nobody.
    if (point == kEmptyPoint || !ConvertMarkerPoint(projection, marker.GetProjection(), point, own))
        return false;
    marker.SetPosition(own);
    return true;
}

TB8MapMarker* AddMapMarker(TQC* container, TPoint point, uint8_t projection)
{
    if (!container)
        return nullptr;
    // Converted first: a point that has no place in the markers' projection makes no marker.
    TPoint own;
    if (!ConvertMarkerPoint(projection, mpNZTM, point, own))
        return nullptr;
    // The cast also covers a container that gives no child: a null result stays null.
    auto* marker = dynamic_cast<TB8MapMarker*>(container->AddChildOfClass(&TB8MapMarker::StaticClass()));
    if (!marker)
        return nullptr;
    // The projection is set before the position, so that listeners told of the new position read
    // it in the projection it was converted to.
    marker->SetProjection(mpNZTM);
    marker->SetPosition(own);
    // Posted last, when the marker is complete.
    TB8ControlerMsg::Instance()->Post(container, {msgMapOverlayChanged});
    return marker;
}

bool AnyMarkerInRect(TQC* root, const TRect& rect, uint8_t projection)
{
    if (!root)
        return false;
    // Walks the whole tree and stops at the first hit. ShowMarkers is not consulted, which is why
    // markers in hidden folders count too.
    for (TQCFastTraveler t(root); !t.Done; t.Next())
        if (auto* marker = dynamic_cast<TB8MapMarker*>(t.Current)) {
            TPoint p;
            // The marker is brought into the rectangle's projection, not the other way round; one
            // without a position or that does not convert is passed over.
            if (GetMarkerPositionIn(*marker, projection, p) && PointInWorldRect(rect, p, true))
                return true;
        }
    return false;
}
