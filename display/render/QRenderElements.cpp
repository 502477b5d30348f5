/*
 * Registers the queue, folder and element classes of the render tree with their schema properties,
 * and keeps the state that layers share. Property writes by index are converted to the field's
 * type and then go through the same setters as direct calls, which notify only when the value
 * changes. EnsurePrepared loads an element once; RenderWith then decides whether the old display
 * list goes, and the painters fill the list through the Record hooks while Render runs. The
 * functions at the end copy a queue and find, add or collect items in its tree.
 */
#include "display/render/QRenderElements.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/base/QStrUtils.h"
#include "foundation/objects/QCTraveler.h"
#include "foundation/objects/QItemStream.h"
#include "platform/gfx/Canvas.h"

// The properties stand in the same order as the pi enumerators that the getters and setters below
// switch on; keep the two lists in step when adding one.
QC_DEFINE_CLASS(TQCBaseRenderElement, {
    .Name = "TQCBaseRenderElement",
    .Parent = &TQCVTVItem::StaticClass,
    .PersistentIDs = false,
    .Properties =
        {
            {"SHW", "Show", ptBoolean, pstYesNo},
            {"SSC", "Show Scale", ptNumber, pstSingle},
            {"HSC", "Hide Scale", ptNumber, pstSingle},
            {"QKD", "Quick Draw", ptBoolean, pstYesNo},
            {"OPA", "Opacity", ptNumber, pstUInt8},
            {"REID", "Render Element ID", ptNumber, pstInt32},
            {"AA", "Anti-alias", ptBoolean, pstYesNo},
        },
})

QC_DEFINE_CLASS(TQCBaseRenderElementFolder, {
    .Name = "TQCBaseRenderElementFolder",
    .Parent = &TQCVTVFolder::StaticClass,
    .Caption = "Render Layers Folder",
    .PersistentIDs = false,
    .Properties =
        {
            {"SHW", "Show", ptBoolean, pstYesNo},
            {"SSS", "Start Show Scale", ptNumber, pstSingle},
            {"SSH", "End Show Scale", ptNumber, pstSingle},
            {"FOID", "Folder ID", ptNumber, pstInt32},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TQCBaseRenderElementFolder::StaticClass},
})

QC_DEFINE_CLASS(TQCRenderQueueBase, {
    .Name = "TQCRenderQueueBase",
    .Parent = &TQCVTVRoot::StaticClass,
    .Caption = "Current Map Layers",
    .PersistentIDs = false,
    .ChildClasses = std::vector<TQCClassRef>{&TQCBaseRenderElementFolder::StaticClass},
})

QC_DEFINE_CLASS(TB8RenderQueueBase, {
    .Name = "TB8RenderQueueBase",
    .Parent = &TQCRenderQueueBase::StaticClass,
    .Code = 21240,
    .ImageIndex = 73,
})

QC_DEFINE_CLASS(TB8BaseRenderElementFolder, {
    .Name = "TB8BaseRenderElementFolder",
    .Parent = &TQCBaseRenderElementFolder::StaticClass,
    .Code = 21241,
    .ImageIndex = 74,
})

namespace {

// Numbers set through the schema: rounded to the nearest integer and kept
// inside the field's range.
int64_t RoundedInRange(long double value, int64_t min, int64_t max)
{
    // The clamp makes the callers' narrowing casts exact: an Opacity of 300 ends as 255 and one of
    // -3 as 0, where a bare cast to uint8_t would wrap 300 to 44.
    return std::clamp<int64_t>(RoundHalfEven(value), min, max);
}

// NaN is taken out first because it compares false with both limits and would pass through the
// clamp. Values too large for a float, infinities included, end at the largest finite float of
// their sign.
float ToSingle(long double value)
{
    if (std::isnan(value)) return 0.0f;
    const long double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -limit, limit));
}

} // namespace

// ---- TQCBaseRenderElement --------------------------------------------------

TQCBaseRenderElement::TQCBaseRenderElement(TQC* parent, int32_t id, const std::string& name)
    : TQCVTVItem(parent, id, name), Recorder(std::make_unique<TQBaseRenderElementRecorder>())
{
    Recorder->SetGrowBy(GetRecorderGrowBy());
}

TQCBaseRenderElement::~TQCBaseRenderElement() = default;

void TQCBaseRenderElement::Reset()
{
    // The destructor runs when Reset is left, by return or by exception, so an element whose
    // caches are partly gone cannot still answer as prepared. The display list is not touched
    // here.
    struct Unprepare {
        TQCBaseRenderElement* e;
        ~Unprepare()
        {
            e->Prepared = false;
            e->PrepareResult = false;
        }
    } unprepare{this};
    ReleaseCaches();
}

bool TQCBaseRenderElement::EnsurePrepared(bool force)
{
    // A failed Prepare is remembered as well: Prepared becomes true with a false result, so later
    // calls answer false without trying again until Reset or force. Prepared is set after the
    // call, so when a first Prepare raises, the next call tries again.
    if (Prepared && !force) return PrepareResult;
    PrepareResult = Prepare();
    Prepared = true;
    return PrepareResult;
}

bool TQCBaseRenderElement::RenderWith(TQMOPaintStruc& ps, bool fullPass, bool keepRecords)
{
    // Without keepRecords the old list goes even in a pass that is not full, so hits cannot land
    // on an earlier view's records. Recording has to be set before Render, since the hooks are
    // called from inside it. Preparing is not done here; EnsurePrepared is a separate call.
    if (!keepRecords) Recorder->Clear(false);
    Recorder->Recording = fullPass;
    return Render(ps);
}

void TQCBaseRenderElement::RecordIcon(const TQIconDrawRecord& icon)
{
    if (icon.RenderType == irtPinAndShadow) {
        // The pin's outline, so that a click on its shadow misses.
        static constexpr TPoint kPin[10] = {{14, 31}, {15, 31}, {16, 21}, {22, 13}, {23, 6},
                                            {17, 0},  {13, 0},  {6, 6},   {7, 13},  {14, 21}};
        // The outline is moved to the icon's top-left corner but not scaled to its rectangle: with
        // Left 100 and Top 50 the point {14, 31} becomes {114, 81}.
        TPoint points[10];
        for (int i = 0; i < 10; ++i) points[i] = TPoint{kPin[i].X + icon.Rect.Left, kPin[i].Y + icon.Rect.Top};
        Recorder->AddPoints(rkPolygonFilled, icon.Object, 1, 10, points, icon.Tag);
        return;
    }
    // Other icons are hit anywhere in their rectangle.
    Recorder->AddRect(icon.Object, icon.Tag, icon.Rect);
}

void TQCBaseRenderElement::RecordPoints(void* object, uint8_t lineWidth, int32_t count, const TPoint* points,
                                        uint8_t kind, int32_t tag)
{
    Recorder->AddPoints(kind, object, lineWidth, count, points, tag);
}

void TQCBaseRenderElement::RecordText(void* object, const std::string& text, const std::string& fontName,
                                      uint8_t style, double angle, int16_t fontHeight, const TRect& rect,
                                      uint8_t kind, int32_t tag)
{
    Recorder->AddText(kind, object, text, fontName, style, angle, fontHeight, rect, tag);
}

void TQCBaseRenderElement::SetShow(bool value)
{
    // The pattern of the setters here: an equal value returns early without a notification, and a
    // new one is stored before Notify, so that whoever is told reads the new value.
    if (Show == value) return;
    Show = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElement::SetShowScale(float value)
{
    // The comparison is exact. NaN differs from itself and would notify on each call; ToSingle
    // keeps it out for values that come through SetPropertyNumber.
    if (ShowScale == value) return;
    ShowScale = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElement::SetHideScale(float value)
{
    if (HideScale == value) return;
    HideScale = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElement::SetQuickDraw(bool value)
{
    if (QuickDraw == value) return;
    QuickDraw = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElement::SetOpacity(uint8_t value)
{
    if (Opacity == value) return;
    Opacity = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElement::SetRenderElementID(int32_t value)
{
    if (RenderElementID == value) return;
    RenderElementID = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElement::SetAntiAlias(bool value)
{
    if (AntiAlias == value) return;
    AntiAlias = value;
    Notify(this, cfValue, true);
}

bool TQCBaseRenderElement::GetPropertyBoolean(int index)
{
    switch (index) {
    case piShow: return Show;
    case piQuickDraw: return QuickDraw;
    case piAntiAlias: return AntiAlias;
    // Indexes below piShow, which is 2, belong to the base class, so what is not matched here must
    // go on to it.
    default: return TQCVTVItem::GetPropertyBoolean(index);
    }
}

long double TQCBaseRenderElement::GetPropertyNumber(int index)
{
    switch (index) {
    case piShowScale: return ShowScale;
    case piHideScale: return HideScale;
    case piOpacity: return Opacity;
    case piRenderElementID: return RenderElementID;
    default: return TQCVTVItem::GetPropertyNumber(index);
    }
}

void TQCBaseRenderElement::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piShow: return SetShow(value);
    case piQuickDraw: return SetQuickDraw(value);
    case piAntiAlias: return SetAntiAlias(value);
    default: return TQCVTVItem::SetPropertyBoolean(index, value);
    }
}

void TQCBaseRenderElement::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piShowScale: return SetShowScale(ToSingle(value));
    case piHideScale: return SetHideScale(ToSingle(value));
    // Rounding and clamping come before the setter's comparison, so writing 254.9 to an Opacity of
    // 255 changes nothing and notifies nobody.
    case piOpacity: return SetOpacity(static_cast<uint8_t>(RoundedInRange(value, 0, 255)));
    case piRenderElementID:
        return SetRenderElementID(static_cast<int32_t>(RoundedInRange(value, INT32_MIN, INT32_MAX)));
    default: return TQCVTVItem::SetPropertyNumber(index, value);
    }
}

// ---- TQCBaseRenderElementFolder --------------------------------------------

void TQCBaseRenderElementFolder::SetShow(bool value)
{
    if (Show == value) return;
    Show = value;
    Notify(this, cfValue, true);
}

void TQCBaseRenderElementFolder::SetStartShowScale(double value)
{
    if (StartShowScale == value) return;
    StartShowScale = value;
    // Both scales add cfMapObjectContent to the flag, which Show and FolderID do not.
    Notify(this, cfValue | cfMapObjectContent, true);
}

void TQCBaseRenderElementFolder::SetEndShowScale(double value)
{
    if (EndShowScale == value) return;
    EndShowScale = value;
    Notify(this, cfValue | cfMapObjectContent, true);
}

void TQCBaseRenderElementFolder::SetFolderID(int32_t value)
{
    if (FolderID == value) return;
    FolderID = value;
    Notify(this, cfValue, true);
}

bool TQCBaseRenderElementFolder::GetPropertyBoolean(int index)
{
    // This piShow is the folder's own, numbered from PropertyCountOfTQC, and separate from the
    // element's enumerator of the same name.
    return index == piShow ? Show : TQCVTVFolder::GetPropertyBoolean(index);
}

long double TQCBaseRenderElementFolder::GetPropertyNumber(int index)
{
    switch (index) {
    case piStartShowScale: return StartShowScale;
    case piEndShowScale: return EndShowScale;
    case piFolderID: return FolderID;
    default: return TQCVTVFolder::GetPropertyNumber(index);
    }
}

void TQCBaseRenderElementFolder::SetPropertyBoolean(int index, bool value)
{
    if (index == piShow) return SetShow(value);
    TQCVTVFolder::SetPropertyBoolean(index, value);
}

void TQCBaseRenderElementFolder::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    // Folder scales are doubles, so they skip ToSingle and its narrowing; only the ID is rounded
    // and clamped.
    case piStartShowScale: return SetStartShowScale(static_cast<double>(value));
    case piEndShowScale: return SetEndShowScale(static_cast<double>(value));
    case piFolderID: return SetFolderID(static_cast<int32_t>(RoundedInRange(value, INT32_MIN, INT32_MAX)));
    default: return TQCVTVFolder::SetPropertyNumber(index, value);
    }
}

// ---- TB8RenderQueueBase ----------------------------------------------------

void TB8RenderQueueBase::SetSuspended(bool value)
{
    if (Suspended == value) return;
    Suspended = value;
    Notify(this, cfInfoText, true);
}

TColor TB8RenderQueueBase::GetBackgroundColor() const
{
    // The stored colour is left alone while suspended, so the answer changes with SetSuspended
    // even when no colour was set.
    return IsSuspended() ? platform::clBtnFace : BackgroundColor;
}

void TB8RenderQueueBase::SetBackgroundColor(TColor color)
{
    // Compares with the stored colour, not with what GetBackgroundColor answers: a colour set
    // during suspension is kept and notified, but shows only after it ends.
    if (BackgroundColor == color) return;
    BackgroundColor = color;
    Notify(this, cfValue, true);
}

void TB8RenderQueueBase::ResetAll()
{
    // The cast passes over folders and other items that are not render elements. Reset itself does
    // not notify, so the queue sends one notification after the whole walk.
    for (TQCFastTraveler t(this); !t.Done; t.Next())
        if (auto* e = dynamic_cast<TQCBaseRenderElement*>(t.Current)) e->Reset();
    Notify(this, cfValue, true);
}

// ---- helpers ---------------------------------------------------------------

void CopyRenderQueue(TQCRenderQueueBase* target, TQCRenderQueueBase* source)
{
    if (!target) return;
    // The target is emptied before the source is packed, so the two must be different queues;
    // given the same one twice, this would pack a tree already cleared.
    target->ClearChildren();
    if (!source) return;
    const std::vector<uint8_t> packed = PackItem(source, false, true);
    UnpackItem(target, packed.data(), packed.size(), false, false, nullptr, true);
}

TQCBaseRenderElementFolder* FindOrAddRenderFolder(TQC* parent, const TQCItemClass* folderClass,
                                                  const std::string& name, int insertIndex,
                                                  const std::string* afterName)
{
    if (!parent) return nullptr;
    // Looks at direct children only, not at deeper folders, and writes the index only on a match.
    auto folderNamed = [&](const std::string& wanted, int& at) -> TQCBaseRenderElementFolder* {
        for (int i = 0; i < parent->GetChildCount(); ++i) {
            auto* f = dynamic_cast<TQCBaseRenderElementFolder*>(parent->GetChild(i));
            if (f && SameTextAscii(f->GetDisplayName(), wanted)) {
                at = i;
                return f;
            }
        }
        return nullptr;
    };
    int at = -1;
    if (TQCBaseRenderElementFolder* found = folderNamed(name, at)) return found;

    // Only a folder class can answer as a folder.
    if (!folderClass || !folderClass->InheritsFrom(&TQCBaseRenderElementFolder::StaticClass())) return nullptr;
    // The static_cast relies on the InheritsFrom test above. A null from AddChildOfClass is handed
    // on to the caller.
    auto make = [&]() -> TQCBaseRenderElementFolder* {
        auto* folder = static_cast<TQCBaseRenderElementFolder*>(parent->AddChildOfClass(folderClass));
        if (folder) folder->SetDisplayName(name);
        return folder;
    };
    // A folder found by afterName wins over insertIndex. Its index stays valid because the new
    // folder is added behind it: with children A, B, C and afterName A, the new one moves from 3
    // to 1.
    if (afterName && folderNamed(*afterName, at)) {
        TQCBaseRenderElementFolder* folder = make();
        if (folder) parent->MoveChild(folder, at + 1);
        return folder;
    }
    // Counted before the new folder joins: with 3 children an insertIndex of 1 moves it, while 3
    // or more, or a negative one, leaves it last.
    const int countBefore = parent->GetChildCount();
    TQCBaseRenderElementFolder* folder = make();
    if (folder && insertIndex >= 0 && insertIndex < countBefore) parent->MoveChild(folder, insertIndex);
    return folder;
}

TQCItem* RenderQueueFindClassItem(TQCRenderQueueBase* queue, const TQCItemClass* cls)
{
    if (!queue || !cls) return nullptr;
    // This lookup can change the tree: when nothing is found, a child is added to the queue
    // itself, not to a folder.
    TQCItem* item = queue->FindChildByClass(cls, true, true);
    if (!item) item = queue->AddChildOfClass(cls);
    return item && &item->ClassType() == cls ? item : nullptr;
}

int RenderQueueCollectClass(TQCItem* tree, std::vector<TQCItem*>* list, const TQCItemClass* cls)
{
    if (!list) return 0;
    // Cleared before the other arguments are checked, so a null tree or class leaves an empty list
    // and no pointers from an earlier call. The list only borrows the items.
    list->clear();
    if (!tree || !cls) return 0;
    for (TQCFastTraveler t(tree); !t.Done; t.Next())
        if (&t.Current->ClassType() == cls) list->push_back(t.Current);
    return static_cast<int>(list->size());
}
