/*
 * Keeps the tree of colour schemes: entries that name a scheme file, folders that group them, and
 * a root that looks after the user's own folder. An entry or folder belongs to the user when it or
 * a folder above it carries the user flag, which the root sets again after each load. The root
 * also exports the tree with bare file names, swapping the paths out for the save and back
 * afterwards, and imports installed folders through a temporary root.
 */
#include "mapdata/trees/B8SchemeEntries.h"

#include <vector>

#include "foundation/app/QDialogs.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "platform/core/Files.h"

namespace {

// Climbs the tree together with IsUserFolder: an entry in folder A inside the flagged folder asks
// A, which has no flag and asks the folder above it, which answers true. The search must begin
// above the item itself, because an unflagged folder that found itself would never finish.
bool InUserFolderOfScheme(const TQCItem* item)
{
    const TQC* folder = item->FindAncestorOfClass(&TB8SchemeEntryFolder::StaticClass(), false);
    return folder && static_cast<const TB8SchemeEntryFolder*>(folder)->IsUserFolder();
}

// Collects the entries before anything is changed, so that callers can run setters, which notify,
// without a walk in progress. The pointers are not owned and hold only as long as the entries stay
// in the tree.
std::vector<TB8SchemeEntry*> EntriesBelow(TQCItem* root)
{
    std::vector<TB8SchemeEntry*> entries;
    for (TQCFastTraveler t(root); !t.Done; t.Next())
        if (auto* entry = dynamic_cast<TB8SchemeEntry*>(t.Current))
            entries.push_back(entry);
    return entries;
}

} // namespace

// ---- TB8SchemeEntry --------------------------------------------------------------

QC_DEFINE_CLASS(TB8SchemeEntry, {
    .Name = "TB8SchemeEntry",
    .Parent = &TB8AbsSchemeEntry::StaticClass,
    .Code = 21222,
    .Caption = "Color Scheme",
    .ImageIndex = -1,
    .Properties =
        {
            {"SFN", "Scheme FileName", ptString, pstPlain},
            {"COM", "Comment", ptString, pstPlain},
            {"SCOM", "Short Comment", ptString, pstPlain},
            {"COPR", "Preferred Projection", ptListIndex, pstInt8},
        },
})

#define ENTRY_SETTER(Name, Field)                                                                              \
    void TB8SchemeEntry::Name(const std::string& value)                                                        \
    {                                                                                                          \
        if (value == Field)                                                                                    \
            return;                                                                                            \
        Field = value;                                                                                         \
        Notify(this, cfValue, true);                                                                           \
    }

ENTRY_SETTER(SetSchemeFileName, SchemeFileName)
ENTRY_SETTER(SetShortComment, ShortComment)
ENTRY_SETTER(SetComment, Comment)
#undef ENTRY_SETTER

bool TB8SchemeEntry::IsUserScheme() const { return InUserFolderOfScheme(this); }

void TB8SchemeEntry::SetPreferredProjection(uint8_t value)
{
    // A code that is not a projection keeps the old preference and notifies nobody.
    if (!IsProjectionCode(value) || value == PreferredProjection)
        return;
    PreferredProjection = value;
    Notify(this, cfValue, true);
}

// Writes the same field as SetShortComment but reports it as cfInfoText instead of cfValue, so
// listeners can tell the two apart by the flag.
void TB8SchemeEntry::SetInfoText(const std::string& text)
{
    if (text == ShortComment)
        return;
    ShortComment = text;
    Notify(this, cfInfoText, true);
}

long double TB8SchemeEntry::GetPropertyNumber(int index)
{
    return index == piPreferredProjection ? PreferredProjection : TB8AbsSchemeEntry::GetPropertyNumber(index);
}

std::string TB8SchemeEntry::GetPropertyString(int index)
{
    switch (index) {
    case piSchemeFileName: return SchemeFileName;
    case piComment: return Comment;
    case piShortComment: return ShortComment;
    case piPreferredProjection: return ProjectionCaption(PreferredProjection);
    default: return TB8AbsSchemeEntry::GetPropertyString(index);
    }
}

void TB8SchemeEntry::SetPropertyNumber(int index, long double value)
{
    if (index != piPreferredProjection)
        return TB8AbsSchemeEntry::SetPropertyNumber(index, value);
    // The range check comes before the cast to uint8_t, which would otherwise fold a large number
    // into a valid code.
    const int64_t code = RoundHalfEven(value);
    if (IsProjectionCode(code))
        SetPreferredProjection(static_cast<uint8_t>(code));
}

void TB8SchemeEntry::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piSchemeFileName: SetSchemeFileName(value); break;
    case piComment: SetComment(value); break;
    // Through the property the short comment is reported as cfValue; a folder's goes through
    // SetInfoText and is reported as cfInfoText.
    case piShortComment: SetShortComment(value); break;
    default: TB8AbsSchemeEntry::SetPropertyString(index, value);
    }
}

void TB8SchemeEntry::GetPropertyListItems(int index, TQStringList& list)
{
    if (index != piPreferredProjection)
        return TB8AbsSchemeEntry::GetPropertyListItems(index, list);
    FillProjectionCaptions(list);
}

// ---- TB8SchemeEntryFolder ------------------------------------------------------------

QC_DEFINE_CLASS(TB8SchemeEntryFolder, {
    .Name = "TB8SchemeEntryFolder",
    .Parent = &B8BaseQC::StaticClass,
    .Code = 21221,
    .Caption = "Color Scheme Folder",
    .ImageIndex = 98,
    .Properties = {{"COM", "Comment", ptString, pstPlain}, {"SCOM", "Short Comment", ptString, pstPlain}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8SchemeEntryFolder::StaticClass, &TB8SchemeEntry::StaticClass},
})

bool TB8SchemeEntryFolder::IsUserFolder() const { return UserFolder || InUserFolderOfScheme(this); }

void TB8SchemeEntryFolder::SetComment(const std::string& value)
{
    if (value == Comment)
        return;
    Comment = value;
    Notify(this, cfValue, true);
}

void TB8SchemeEntryFolder::SetInfoText(const std::string& text)
{
    if (text == ShortComment)
        return;
    ShortComment = text;
    Notify(this, cfInfoText, true);
}

std::string TB8SchemeEntryFolder::GetPropertyString(int index)
{
    switch (index) {
    case piComment: return Comment;
    case piShortComment: return ShortComment;
    default: return B8BaseQC::GetPropertyString(index);
    }
}

void TB8SchemeEntryFolder::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piComment: SetComment(value); break;
    case piShortComment: SetInfoText(value); break;
    default: B8BaseQC::SetPropertyString(index, value);
    }
}

// ---- TB8SchemeEntryRoot ----------------------------------------------------------------

QC_DEFINE_CLASS(TB8SchemeEntryRoot, {
    .Name = "TB8SchemeEntryRoot",
    .Parent = &B8BaseRoot::StaticClass,
    .Code = 21220,
    .Caption = "Color Schemes",
    .ImageIndex = 97,
    .ChildClasses = std::vector<TQCClassRef>{&TB8SchemeEntryFolder::StaticClass, &TB8SchemeEntry::StaticClass},
})

TB8SchemeEntryRoot::TB8SchemeEntryRoot(TQC* parent, int32_t id, const std::string& name)
    : B8BaseRoot(parent, id, name)
{
    InfoText = "Click button to load scheme";
}

// Goes by the flag, not the name, and looks at direct children only. The answer is null until
// EnsureUserFolder has run.
TB8SchemeEntryFolder* TB8SchemeEntryRoot::GetUserFolderItem() const
{
    for (TQCItem* child : Children)
        if (auto* folder = dynamic_cast<TB8SchemeEntryFolder*>(child); folder && folder->GetUserFolder())
            return folder;
    return nullptr;
}

// Finds the user folder by its name among the direct children, or makes it, and then flags it. The
// flag is not one of the folder's properties, so the name is what identifies the folder after a
// load.
TB8SchemeEntryFolder* TB8SchemeEntryRoot::EnsureUserFolder()
{
    TB8SchemeEntryFolder* user = nullptr;
    for (TQCItem* child : Children)
        if (auto* folder = dynamic_cast<TB8SchemeEntryFolder*>(child);
            folder && SameTextAscii(folder->GetDisplayName(), kUserStylesFolderName)) {
            // The first match wins; a second folder of the same name is left unflagged by this
            // call.
            user = folder;
            break;
        }
    if (!user) {
        user = dynamic_cast<TB8SchemeEntryFolder*>(AddChildOfClass(&TB8SchemeEntryFolder::StaticClass()));
        if (!user)
            return nullptr;
        // Only a new folder gets the name and the standard comment, so a comment the user has
        // changed on an existing one is kept.
        user->SetDisplayName(kUserStylesFolderName);
        user->SetComment("Organize your own map styles in this folder");
    }
    // Set on both paths, since a folder found by name may not carry the flag yet.
    user->SetUserFolder(true);
    return user;
}

void TB8SchemeEntryRoot::AfterLoad(bool failed)
{
    // The base finishes first, so that the search sees the loaded children. The folder is ensured
    // after a failed load too, which leaves the user a place for styles even then.
    B8BaseRoot::AfterLoad(failed);
    EnsureUserFolder();
}

std::string TB8SchemeEntryRoot::GetActionCaption(int index) const
{
    return index == 0 ? "Export scheme entries without pathnames" : std::string();
}

bool TB8SchemeEntryRoot::ExecuteAction(int index)
{
    if (index != 0)
        return false;
    // The folder name is offered as the file name, and the dialog puts the user's answer in the
    // same variable. False means a cancelled dialog as well as a failed export.
    std::string text = kUserStylesFolderName;
    if (!::InputQuery("Scheme entries filename", "Specify filename", text))
        return false;
    return ExportWithoutPaths(text);
}

// Saves the tree with every path removed from the scheme file names, then puts the paths back. An
// entry that names topo.x in some folder is written as plain topo.x, while the tree in memory ends
// with its full name again.
bool TB8SchemeEntryRoot::ExportWithoutPaths(const std::string& fileName)
{
    const std::vector<TB8SchemeEntry*> entries = EntriesBelow(this);
    for (TB8SchemeEntry* e : entries) {
        // The full name must be put aside before the next line shortens it; WorkingFileName is the
        // only copy to restore from, and whatever it held before is overwritten.
        e->SetWorkingFileName(e->GetSchemeFileName());
        e->SetSchemeFileName(ExtractFileName(e->GetSchemeFileName()));
    }
    std::string error;
    bool saved = false;
    try {
        saved = SaveItemToFile(this, true, 0, 0, fileName, error);
    } catch (...) {
        // Restores the names when the save raises as well, or the entries would lose their paths
        // in memory; the exception then goes on to the caller.
        for (TB8SchemeEntry* e : entries)
            e->SetSchemeFileName(e->GetWorkingFileName());
        throw;
    }
    for (TB8SchemeEntry* e : entries)
        e->SetSchemeFileName(e->GetWorkingFileName());
    // Success needs both the result and an empty error text; the text itself goes no further.
    return saved && error.empty();
}

bool TB8SchemeEntryRoot::ImportFromFile(TB8SchemeEntryRoot* root, const std::string& fileName)
{
    // True only with a root, so it also guards the use of root after the import.
    const bool exists = root && platform::FileExists(fileName);
    // A root without a parent, owned here and gone on return, so nothing still needed may be left
    // in it.
    auto temp = NewItem<TB8SchemeEntryRoot>(nullptr, -1, "TempRoot");
    const bool imported = ImportInstalledFolders(root, temp.get(), fileName, kUserStylesFolderName);
    // Depends on the file having been there, not on the import's success: the user folder is
    // ensured and flagged again even when the import answers false.
    if (exists)
        root->EnsureUserFolder();
    return imported;
}
