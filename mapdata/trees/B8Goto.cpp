/*
 * Gives saved map views, their folders and the root above them their property access, change
 * notices and user-folder logic. Generic property calls arrive by index, go through the typed
 * setters, and a setter that really changes a value sends a notice up through Notify; an index a
 * class does not handle goes to its base. Whether an item belongs to the user is not stored on it
 * but found by walking up the folders to one whose flag is set. The root sets that flag after each
 * load through EnsureUserFolder, so ownership answers depend on that step having run.
 */
#include "mapdata/trees/B8Goto.h"

#include <algorithm>
#include <memory>

#include "mapdata/trees/B8TreeUtils.h"

namespace {

// The nearest location folder above an item decides whether it is the user's.
bool InUserFolder(const TQCItem* item)
{
    // IsUserFolder calls back into this function when the folder's own flag is clear, so the two
    // climb nested folders together until a flagged one is found. An item with no folder above it
    // gives null here and counts as not the user's.
    const TQC* folder = item->FindAncestorOfClass(&TB8GotoFolder::StaticClass(), false);
    return folder && static_cast<const TB8GotoFolder*>(folder)->IsUserFolder();
}

} // namespace

// ---- TB8Goto ------------------------------------------------------------------

QC_DEFINE_CLASS(TB8Goto, {
    .Name = "TB8Goto",
    .Parent = &TB8AbsGoto::StaticClass,
    .Code = 21202,
    .Caption = "Saved Location",
    .ImageIndex = -1,
    .Properties =
        {
            {"COPR", "Coordinate Projection", ptListIndex, pstInt8},
            {"ALPR", "Align Projection", ptBoolean, pstYesNo},
            {"VWL", "View Left", ptNumber, pstInt32},
            {"VWT", "View Top", ptNumber, pstInt32},
            {"VWW", "View Width", ptNumber, pstInt32},
            {"VWH", "View Height", ptNumber, pstInt32},
            {"CMT", "Comment", ptString, pstPlain},
            {"SCOM", "Short Comment", ptString, pstPlain},
            {"ATM", "Animation Time (milliseconds)", ptNumber, pstInt32},
            {"ADM", "Animation Delay (milliseconds)", ptNumber, pstInt32},
            {"ADEC", "Animation Decelerate", ptBoolean, pstYesNo},
        },
})

TRect TB8Goto::GetViewRect() const
{
    // Wrapping arithmetic: stored values may be anything.
    const auto add = [](int32_t a, int32_t b) {
        // Signed overflow is undefined in C++, so the sum is made in unsigned arithmetic and cast
        // back. A left of 2147483647 plus a width of 1 becomes -2147483648.
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    const auto sub = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    };
    // The bottom edge is the top minus the height, as Y grows upwards here. Left 100, top 500,
    // width 50 and height 200 give {100, 500, 150, 300}. The initial -1 in all four fields gives
    // {-1, -1, -2, 0}, so an unset view is not an empty rectangle at the origin.
    return {ViewLeft, ViewTop, add(ViewLeft, ViewWidth), sub(ViewTop, ViewHeight)};
}

void TB8Goto::SetCoordinateProjection(uint8_t value)
{
    // An unknown code is dropped silently: the old projection stays and no notice goes out.
    if (!IsProjectionCode(value) || value == CoordinateProjection)
        return;
    CoordinateProjection = value;
    Changed();
}

// Stamps out setters that return early on an equal value, so writing back what is already there
// causes no notice. Changed runs after the assignment, so whoever handles the notice reads the new
// value.
#define GOTO_SETTER(Name, Type, Field)                                                                         \
    void TB8Goto::Name(Type value)                                                                             \
    {                                                                                                          \
        if (value == Field)                                                                                    \
            return;                                                                                            \
        Field = value;                                                                                         \
        Changed();                                                                                             \
    }

GOTO_SETTER(SetAlignProjection, bool, AlignProjection)
GOTO_SETTER(SetViewHeight, int32_t, ViewHeight)
GOTO_SETTER(SetViewWidth, int32_t, ViewWidth)
GOTO_SETTER(SetViewTop, int32_t, ViewTop)
GOTO_SETTER(SetViewLeft, int32_t, ViewLeft)
GOTO_SETTER(SetAnimationTime, int32_t, AnimationTime)
GOTO_SETTER(SetAnimationDelay, int32_t, AnimationDelay)
GOTO_SETTER(SetAnimationDecelerate, bool, AnimationDecelerate)
GOTO_SETTER(SetComment, const std::string&, Comment)
GOTO_SETTER(SetShortComment, const std::string&, ShortComment)
#undef GOTO_SETTER

bool TB8Goto::IsUserLocation() const { return InUserFolder(this); }

// Writes the same field as SetShortComment but reports cfInfoText instead of cfValue, so the two
// routes differ in the notice that listeners get.
void TB8Goto::SetInfoText(const std::string& text)
{
    if (text == ShortComment)
        return;
    ShortComment = text;
    Notify(this, cfInfoText, true);
}

bool TB8Goto::GetPropertyBoolean(int index)
{
    // The pi constants follow the order of the property table above and start at 2, so 0 and 1
    // fall through to the base. A property added in the middle of one list must go to the same
    // place in the other.
    switch (index) {
    case piAlignProjection: return AlignProjection;
    case piAnimationDecelerate: return AnimationDecelerate;
    default: return TB8AbsGoto::GetPropertyBoolean(index);
    }
}

long double TB8Goto::GetPropertyNumber(int index)
{
    switch (index) {
    case piCoordinateProjection: return CoordinateProjection;
    case piViewLeft: return ViewLeft;
    case piViewTop: return ViewTop;
    case piViewWidth: return ViewWidth;
    case piViewHeight: return ViewHeight;
    case piAnimationTime: return AnimationTime;
    case piAnimationDelay: return AnimationDelay;
    default: return TB8AbsGoto::GetPropertyNumber(index);
    }
}

std::string TB8Goto::GetPropertyString(int index)
{
    switch (index) {
    // The projection can be read in two forms: this caption, or the bare code through
    // GetPropertyNumber.
    case piCoordinateProjection: return ProjectionCaption(CoordinateProjection);
    case piComment: return Comment;
    case piShortComment: return ShortComment;
    default: return TB8AbsGoto::GetPropertyString(index);
    }
}

void TB8Goto::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piAlignProjection: SetAlignProjection(value); break;
    case piAnimationDecelerate: SetAnimationDecelerate(value); break;
    default: TB8AbsGoto::SetPropertyBoolean(index, value);
    }
}

void TB8Goto::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piCoordinateProjection: {
        // The code is tested while still 64 bits wide. Narrowed first, 258 would turn into 2 and
        // slip past the setter's own test as a valid projection.
        const int64_t code = RoundHalfEven(value);
        if (IsProjectionCode(code))
            SetCoordinateProjection(static_cast<uint8_t>(code));
        break;
    }
    case piViewLeft: SetViewLeft(RoundToInt32(value)); break;
    case piViewTop: SetViewTop(RoundToInt32(value)); break;
    case piViewWidth: SetViewWidth(RoundToInt32(value)); break;
    case piViewHeight: SetViewHeight(RoundToInt32(value)); break;
    case piAnimationTime: SetAnimationTime(RoundToInt32(value)); break;
    case piAnimationDelay: SetAnimationDelay(RoundToInt32(value)); break;
    default: TB8AbsGoto::SetPropertyNumber(index, value);
    }
}

void TB8Goto::SetPropertyString(int index, const std::string& value)
{
    // The projection caption has no case here, so it can be read as text but is set through
    // SetPropertyNumber; its text form goes to the base.
    switch (index) {
    case piComment: SetComment(value); break;
    case piShortComment: SetShortComment(value); break;
    default: TB8AbsGoto::SetPropertyString(index, value);
    }
}

void TB8Goto::GetPropertyListItems(int index, TQStringList& list)
{
    if (index != piCoordinateProjection)
        return TB8AbsGoto::GetPropertyListItems(index, list);
    FillProjectionCaptions(list);
}

// ---- TB8GotoFolder ------------------------------------------------------------

QC_DEFINE_CLASS(TB8GotoFolder, {
    .Name = "TB8GotoFolder",
    .Parent = &TB8AbsGotoFolder::StaticClass,
    .Code = 21201,
    .Caption = "Location Folder",
    .ImageIndex = 92,
    .Properties = {{"COM", "Comment", ptString, pstPlain}, {"SCOM", "Short Comment", ptString, pstPlain}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8GotoFolder::StaticClass, &TB8Goto::StaticClass},
})

bool TB8GotoFolder::IsUserFolder() const { return UserFolder || InUserFolder(this); }

void TB8GotoFolder::SetComment(const std::string& value)
{
    if (value == Comment)
        return;
    Comment = value;
    // A folder reports its comment as cfValue, and its short comment as cfInfoText in SetInfoText
    // below.
    Notify(this, cfValue, true);
}

void TB8GotoFolder::SetInfoText(const std::string& text)
{
    if (text == ShortComment)
        return;
    ShortComment = text;
    Notify(this, cfInfoText, true);
}

std::string TB8GotoFolder::GetPropertyString(int index)
{
    switch (index) {
    case piComment: return Comment;
    case piShortComment: return ShortComment;
    default: return TB8AbsGotoFolder::GetPropertyString(index);
    }
}

void TB8GotoFolder::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piComment: SetComment(value); break;
    // Goes through SetInfoText, so a folder's short comment is reported as cfInfoText, whereas the
    // same property on TB8Goto is reported as cfValue.
    case piShortComment: SetInfoText(value); break;
    default: TB8AbsGotoFolder::SetPropertyString(index, value);
    }
}

// ---- TB8GotoRoot ----------------------------------------------------------------

QC_DEFINE_CLASS(TB8GotoRoot, {
    .Name = "TB8GotoRoot",
    .Parent = &B8BaseRoot::StaticClass,
    .Code = 21200,
    .Caption = "Saved Locations",
    .ImageIndex = 91,
    .ChildClasses = std::vector<TQCClassRef>{&TB8GotoFolder::StaticClass, &TB8Goto::StaticClass},
})

TB8GotoRoot::TB8GotoRoot(TQC* parent, int32_t id, const std::string& name) : B8BaseRoot(parent, id, name)
{
    InfoText = "Click button to jump to goto";
}

TB8GotoFolder* TB8GotoRoot::GetUserFolderItem() const
{
    // Looks at direct children and at each folder's own flag, not at IsUserFolder. The first
    // flagged folder wins; before EnsureUserFolder has run there may be none, so callers must
    // expect null.
    for (TQCItem* child : Children)
        if (auto* folder = dynamic_cast<TB8GotoFolder*>(child); folder && folder->GetUserFolder())
            return folder;
    return nullptr;
}

// Can be called repeatedly: a later call finds the folder by its name and just sets the flag
// again. The name decides because UserFolder starts false and has no entry in the property table.
TB8GotoFolder* TB8GotoRoot::EnsureUserFolder()
{
    TB8GotoFolder* user = nullptr;
    for (TQCItem* child : Children)
        if (auto* folder = dynamic_cast<TB8GotoFolder*>(child);
            folder && SameTextAscii(folder->GetDisplayName(), kUserLocationsFolderName)) {
            user = folder;
            break;
        }
    if (!user) {
        user = dynamic_cast<TB8GotoFolder*>(AddChildOfClass(&TB8GotoFolder::StaticClass()));
        // The cast also catches a null result, so callers get null when no folder could be added.
        if (!user)
            return nullptr;
        // Name and comment are written for a new folder alone, so a comment the user has edited on
        // an existing one is kept.
        user->SetDisplayName(kUserLocationsFolderName);
        user->SetComment("Organize your own saved locations in this folder");
    }
    // Done for found and new folders alike, since GetUserFolderItem and IsUserFolder both rest on
    // this flag.
    user->SetUserFolder(true);
    return user;
}

void TB8GotoRoot::AfterLoad(bool failed)
{
    // The base finishes first, so the search for the user's folder sees the children as the base
    // leaves them. The folder is ensured even when the load failed.
    B8BaseRoot::AfterLoad(failed);
    EnsureUserFolder();
}

bool TB8GotoRoot::ImportFromFile(TB8GotoRoot* root, const std::string& fileName)
{
    // A detached root without a parent serves as scratch space for the file's contents and is
    // destroyed on return. The folder name passed on tells the helper which folder to spare.
    auto temp = NewItem<TB8GotoRoot>(nullptr, -1, "TempRoot");
    return ImportInstalledFolders(root, temp.get(), fileName, kUserLocationsFolderName);
}
