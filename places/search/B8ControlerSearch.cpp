/*
 * Looks up typed text in an indexed name table and fills a result root with one page of hits.
 * Search opens the table for the current mode, obtains a range of index positions and passes it to
 * Walk, which fills the root's children and records where the next page starts. The root carries
 * the paging state between calls: its first and next index, and the starts of earlier pages in its
 * extra names. The rest ties this to the main page through an installed access object and to the
 * two paging commands.
 */
#include "places/search/B8ControlerSearch.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/base/QAccess.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8SearchResults.h"
#include "places/search/B8ControlerLocationNames.h"
#include "places/tables/QCrsBinReader.h"
#include "platform/core/Letters.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/sidebar/pages/B8SidebarPageMain.h"

namespace {

TB8ControlerSearch*& B8ControlerSearchSlot()
{
    static TB8ControlerSearch* instance = nullptr;
    return instance;
}

// The null point stands for a hit without location, the null rectangle for a search without a
// view; both are recognised by equality.
constexpr TPoint kNullPoint{-2147483647, -2147483647};
constexpr TRect kNullRect{-1, -1, -1, -1};

// What one mode reads: the file, the index named on opening, the key and display fields, and a
// field to append to the display, null for none. For places OpenIndex picks the key and display
// fields itself and ignores Key and Text.
struct TModeTable {
    const char* File;
    const char* MemoryIndex;
    const char* Key;
    const char* Text;
    const char* OtherNames;
};

// The rows are in the order of the mode values, and a mode above 2 falls back to the first. Modes
// 1 and 2 share a file but search different fields.
const TModeTable& TableOf(uint8_t mode)
{
    static const TModeTable tables[] = {
        {TB8ControlerSearch::kNamesFile, "NAME", "NAME", "NAME", nullptr},
        {TB8ControlerSearch::kProprietorsFile, "PRIME_SURNAME", "PRIME_SURNAME", "PRIME_SURNAME", "PRIME_OTHER_NAMES"},
        {TB8ControlerSearch::kProprietorsFile, "CORPORATE_NAME", "CORPORATE_NAME", "CORPORATE_NAME", nullptr},
    };
    return tables[mode <= 2 ? mode : 0];
}

// Changes a to z alone, so the result does not depend on the locale and the bytes of multi-byte
// letters stay intact.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return UpperAscii(a) == UpperAscii(b);
}

} // namespace

TB8ControlerSearch::TB8ControlerSearch() : Reader(std::make_unique<TQCrsBinReader>())
{
    Reader->KeepOpen = true;
    Reader->FileMode = 64; // read, no sharing denied
}

TB8ControlerSearch::~TB8ControlerSearch()
{
    CloseIndex();
    if (B8ControlerSearchSlot() == this) B8ControlerSearchSlot() = nullptr;
}

TB8ControlerSearch* TB8ControlerSearch::AccessInstance(int request)
{
    return AccessInstanceWith(B8ControlerSearchSlot(), request, [] { return new TB8ControlerSearch(); });
}

void TB8ControlerSearch::ReleaseInstance() { ReleaseInstanceOf(B8ControlerSearchSlot()); }

// The fields were obtained from the open table, so they are dropped with it. A null KeyField also
// makes OpenIndex start afresh.
void TB8ControlerSearch::CloseIndex()
{
    Reader->Close();
    KeyField = TextField = OtherNamesField = LocationField = nullptr;
}

// The table must be closed on a change, because OpenIndex returns early for an open table without
// looking at Mode. The new table is opened by the next search.
void TB8ControlerSearch::SetMode(uint8_t mode)
{
    if (mode == Mode) return;
    Mode = mode;
    CloseIndex();
}

// Returns at once while a usable table is open. Otherwise each call tries again from the
// beginning, so a file installed meanwhile is picked up. On failure MissingData holds the reason,
// which Search shows as the heading.
bool TB8ControlerSearch::OpenIndex()
{
    if (Reader->Active() && KeyField) return true;
    CloseIndex();
    // A reason left from an earlier attempt would otherwise outlive a successful opening and still
    // be reported by the access object's Note.
    MissingData.clear();
    const TModeTable& table = TableOf(Mode);
    const std::string fileName = TQControlerIO::Instance()->FindNamesFile(table.File);
    if (!platform::FileExists(fileName)) {
        // Not installed at all: the heading tells which file goes where.
        std::string folder = ExtractFilePath(fileName);
        // A bare file name has no path to quote, so the heading names a default folder.
        if (folder.empty()) folder = Mode == smPlaces ? "Search" : "Qdb";
        MissingData = std::string(Mode == smPlaces ? "Place names are" : "Owner and company names are") +
                      " not installed: \"" + table.File + "\" belongs in the data folder \"" + folder + "\"";
        return false;
    }
    // Installed but of no use: the heading says what is wrong with it.
    const std::string unusable = std::string(Mode == smPlaces ? "Place names" : "Owner and company names") +
                                 " cannot be searched: \"" + table.File + "\" in the data folder \"" +
                                 ExtractFilePath(fileName) + "\" ";
    if (!Reader->Open(fileName, table.MemoryIndex)) {
        MissingData = unusable + "cannot be read";
        return false;
    }
    Reader->SetIndexName(table.MemoryIndex);
    // Key and display prefer opposite fields: the search goes by CNAME where it exists, while the
    // list shows NAME. Each stands in for the other in a table that has just one of them.
    if (Mode == smPlaces) {
        KeyField = Reader->FieldByName("CNAME");
        if (!KeyField) KeyField = Reader->FieldByName("NAME");
        TextField = Reader->FieldByName("NAME");
        if (!TextField) TextField = Reader->FieldByName("CNAME");
    } else {
        KeyField = Reader->FieldByName(table.Key);
        TextField = Reader->FieldByName(table.Text);
        if (table.OtherNames) OtherNamesField = Reader->FieldByName(table.OtherNames);
    }
    LocationField = Reader->FieldByName("LOCATION");
    if (!KeyField) {
        // The fields the search reads that the table lacks ("LOCATION" only
        // alongside the key: hits without it are still listed).
        std::vector<std::string> lacking{Mode == smPlaces ? "NAME" : table.Key};
        if (!LocationField) lacking.push_back("LOCATION");
        std::string names;
        // Puts nothing before the first name, " and " before the last and a comma between others,
        // so two names read "NAME" and "LOCATION".
        for (size_t i = 0; i < lacking.size(); ++i)
            names += std::string(i == 0 ? "" : i + 1 == lacking.size() ? " and " : ", ") + "\"" + lacking[i] + "\"";
        MissingData = unusable + (lacking.size() > 1 ? "lacks the fields " : "lacks the field ") + names;
        CloseIndex();
        return false;
    }
    // The search walks positions in this field's index, so a key without one cannot be used.
    if (!KeyField->HasIndex()) {
        MissingData = unusable + "has no index on the field \"" + KeyField->Name + "\"";
        CloseIndex();
        return false;
    }
    KeyField->PrefixMatch = true;
    return true;
}

// True means that the range was found and its first record could be read, not that there are hits:
// a view may exclude them all. Blank text lists nothing and leaves the heading as it was. The
// start is a position in the index, not a page number.
bool TB8ControlerSearch::Search(TB8AbsSearchResultRoot* root, const std::string& text, bool capitaliseFirst,
                                int32_t start, const TQCItemClass* resultClass, uint8_t viewProjection,
                                const TRect& viewRect)
{
    if (!root) return false;
    // Both are reset to -1 first, so a search that fails or finds nothing offers no next page.
    root->SetNextIndex(-1);
    root->SetFirstIndex(-1);
    root->SetNotifyDisabled(true);
    // Notifications come back on however the search ends (a locator or a
    // bus handler may raise; that goes on to the caller).
    struct TNotifyGuard {
        TB8AbsSearchResultRoot* Root;
        ~TNotifyGuard() { Root->SetNotifyDisabled(false); }
    } notifyGuard{root};
    // Kept for comparison, so that listeners also hear of a list that became empty without
    // anything being found.
    const int32_t remembered = root->GetResultCount();
    int32_t count = 0;
    bool found = false;

    size_t lead = 0;
    while (lead < text.size() && uint8_t(text[lead]) <= ' ') ++lead;
    // Leading blanks and control characters are dropped for the key, while the heading quotes the
    // text as typed.
    const std::string trimmed = text.substr(lead);
    int32_t first = 0, last = -1;
    if (!trimmed.empty()) {
        // Whatever it finds, a search shows its own heading: the one of the
        // search before would stand over an empty list.
        std::string status;
        if (!OpenIndex()) {
            status = MissingData;
        } else {
            const bool upperKey = SameIgnoringCase(KeyField->Name, "CNAME");
            // The tables hold names without macrons: "Whangārei" looks for "Whangarei".
            std::string key = platform::FoldMacrons(trimmed);
            // A CNAME key is searched in capitals throughout; for other fields just the first
            // letter is raised, on request. The cast is needed because toupper is undefined for
            // negative char values.
            if (upperKey) key = UpperAscii(key);
            else if (capitaliseFirst) key[0] = char(std::toupper(uint8_t(key[0])));
            KeyField->SetKeyFromText(key);
            if (KeyField->FindRange(first, last)) {
                // Both ends belong to the range: positions 10 to 14 are 5 hits.
                const int32_t total = last - first + 1;
                // Hits listed before an exception remain valid, because Walk counts them through a
                // reference; the heading and result count below still include them.
                try {
                    found = Walk(root, first, last, start, resultClass, viewProjection, viewRect, count);
                } catch (...) {
                    found = false;
                }
                // The number in brackets is how many pages were left behind: 50 hits out of 120 on
                // the third page read "50 (2)/120 results".
                if (count > 0 && count < total) {
                    status = std::to_string(count);
                    if (!root->GetExtraNames().empty())
                        status += " (" + std::to_string(root->GetExtraNames().size()) + ")";
                    status += "/" + std::to_string(total) + " results";
                } else if (count > 0) {
                    status = std::to_string(count) + " results";
                }
            }
        }
        root->SetDisplayName("Results for \"" + text + "\"");
        root->SetInfoText(status.empty() ? std::string("No results") : status);
        // The row may be too narrow for a note: its tooltip holds it whole.
        root->SetHint(false, status == MissingData ? MissingData : std::string());
    }
    // Children are reused by position, so this count tells how many of them belong to the present
    // search.
    root->SetResultCount(count);
    if (found || count != remembered) TB8ControlerMsg::Instance()->Post(this, {msgSearchResultsChanged});
    // The guard acts on return, which would be too late for the Notify that follows, so
    // notifications are enabled here as well.
    root->SetNotifyDisabled(false);
    root->Notify(root, 1032, true);
    return found;
}

// Lists hits from the range until it is used up, MaxResults are listed or a record cannot be
// reached. The count grows as hits are added, so the caller knows it even after an exception.
// False means that the first record could not be read.
bool TB8ControlerSearch::Walk(TB8AbsSearchResultRoot* root, int32_t first, int32_t last, int32_t start,
                              const TQCItemClass* resultClass, uint8_t viewProjection, const TRect& viewRect,
                              int32_t& count)
{
    TB8ControlerLocationNames* places = TB8ControlerLocationNames::Instance();
    // Without force, a place file that failed to load is not looked for again at every search; the
    // hits then get no town.
    const bool named = places->EnsureLoaded(false);
    bool restrict = RestrictToView && !(viewRect == kNullRect);
    TRect view = viewRect;
    // The view is brought into the data's projection so that points can be compared directly. If
    // the conversion fails, the limit is dropped rather than comparing different coordinates.
    if (restrict && viewProjection != DataProjection &&
        TQControlerMapDataProjection::Instance()->ConvertRect(viewProjection, DataProjection, view, viewRect) != 0)
        restrict = false;
    int32_t begin = first, positions = last - first + 1;
    // A start counts when it lies beyond the first position and within the range: for 100 to 199,
    // start 150 leaves 50 positions. Other values, such as -1 or one from a longer range, begin at
    // the first.
    if (0 < start && first < start && start <= last) {
        begin = start;
        positions = last - start + 1;
    }
    // The range's positions belong to the key field's index: walk that
    // index, not the one held in memory (their orders differ where letter
    // case sorts differently, "MZ Bay" and "McKenzie").
    Reader->SetIndexName(KeyField->Name);
    // A first position that cannot be read lists nothing: the values at hand
    // belong to another record.
    if (!Reader->GoTo(begin)) return false;
    root->SetFirstIndex(begin);
    int32_t walked = 0;
    // Positions limit the records read, MaxResults the hits listed; skipped records use up the
    // first but not the second.
    while (walked < positions && count < MaxResults) {
        // A table without locations lists its hits without one (the null
        // point): they neither move the map nor get a mark.
        const TPoint point = LocationField ? LocationField->PointValue : kNullPoint;
        const bool located = !(point == kNullPoint);
        // Points on the view's edge are inside. A record without a location is never in a limited
        // view.
        const bool inView = !restrict || (located && view.Left <= point.X && point.X <= view.Right &&
                                          view.Bottom <= point.Y && point.Y <= view.Top);
        // Where the table has locations, a record with the null point is skipped; where it has
        // none, the null point is accepted.
        if ((located || !LocationField) && inView) {
            std::string name = TextField ? TextField->AsText() : std::string();
            if (OtherNamesField) {
                const std::string others = OtherNamesField->AsText();
                if (!others.empty()) name += ", " + others;
            }
            // A hit that FindResult reports as already listed is passed over and not counted. The
            // last argument is the index of the latest hit of this walk, -1 before the first.
            if (!root->FindResult(name, point, count - 1)) {
                // Children from an earlier search are refilled before new ones are added.
                TQCItem* child =
                    count < root->GetChildCount() ? root->GetChild(count) : root->AddChildOfClass(resultClass);
                if (auto* result = dynamic_cast<TB8AbsSearchResult*>(child)) {
                    result->SetDisplayName(name);
                    result->SetLocation(point);
                    // The town is set even when empty, so a reused child without a location does
                    // not keep the town of its former hit.
                    if (named) {
                        std::string town;
                        if (located) places->NearestName(point, kTownReach, town, false);
                        result->SetTown(town);
                    }
                }
                ++count;
            }
        }
        ++walked;
        if (walked < positions && !Reader->Next()) break;
    }
    // Counts records read, not hits listed, so the next page continues behind skipped ones: 20
    // walked from 100 gives 120. -1 says that the range is used up.
    root->SetNextIndex(walked < positions ? begin + walked : -1);
    return true;
}

// ---- paging, the main page's access and the commands

namespace {

// Request 0 asks for an existing manager without making one, so the result is null when there is
// none or it is of another type.
TB8AbsSearchResultRoot* ResultsRoot()
{
    auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
    return manager ? manager->GetSearchResultsRoot() : nullptr;
}

// Text, class, projection and rectangle come from the root, so the page belongs to the search it
// continues. Mode and RestrictToView are not kept there: the current settings apply. The sidebar
// message is posted whether or not something was found.
bool Repeat(TB8AbsSearchResultRoot* root, int32_t start)
{
    const bool found = TB8ControlerSearch::Instance()->Search(root, root->GetSearchText(), true, start,
                                                              root->GetResultClass(), root->GetSearchProjection(),
                                                              root->GetSearchRect());
    TB8ControlerMsg::Instance()->PostItem(nullptr, root, 32, {msgShowInSidebar});
    return found;
}

// Holds no state of its own: each call goes to the shared search object, which the setters and
// Search create if needed.
class TSearchAccess : public TB8SearchAccess {
public:
    void SetLimitToView(bool value) override { TB8ControlerSearch::Instance()->RestrictToView = value; }
    void SetKind(int kind) override { TB8ControlerSearch::Instance()->SetMode(uint8_t(kind)); }
    int Search(TQCItem* root, const std::string& text, const TRect& viewRect, int projection,
               const TQCItemClass* resultClass, int start, bool capitaliseFirst) override
    {
        auto* results = dynamic_cast<TB8AbsSearchResultRoot*>(root);
        // A root of another type is answered with 0 hits and no search.
        if (!results) return 0;
        TB8ControlerSearch::Instance()->Search(results, text, capitaliseFirst, start, resultClass,
                                               uint8_t(projection), viewRect);
        return results->GetResultCount();
    }
    std::string Note() const override
    {
        // Asking for the note does not create a search object; without one there is nothing to
        // report.
        TB8ControlerSearch* search = TB8ControlerSearch::AccessInstance(0);
        return search ? search->GetMissingData() : std::string();
    }
};

// The one object's address also lets UninstallSearchAccess recognise its own installation.
TSearchAccess& Access()
{
    static TSearchAccess access;
    return access;
}

} // namespace

// A next index not above the first means no further page: it is -1 after the last page, and both
// are -1 after a failed search. With first 100 and next 150, "100" goes on the history and the
// search starts at 150.
bool SearchNextPage(TB8AbsSearchResultRoot* root)
{
    if (!root || root->GetNextIndex() <= root->GetFirstIndex()) return false;
    // The page left goes on the history before the search, whose status
    // counts it; a page that was not shown takes it back.
    root->GetExtraNames().push_back(std::to_string(root->GetFirstIndex()));
    if (Repeat(root, root->GetNextIndex())) return true;
    root->GetExtraNames().pop_back();
    return false;
}

// The start is removed before the search, so the heading counts just the pages still behind. A
// history of "100", "150" goes back to 150 and leaves one entry.
bool SearchPreviousPage(TB8AbsSearchResultRoot* root)
{
    if (!root || root->GetExtraNames().empty()) return false;
    const int32_t start = std::atoi(root->GetExtraNames().back().c_str());
    root->GetExtraNames().pop_back();
    return Repeat(root, start);
}

void InstallSearchAccess() { TB8SearchAccess::Install(&Access()); }

// An access object installed by someone else since then stays in place.
void UninstallSearchAccess()
{
    if (TB8SearchAccess::Installed() == &Access()) TB8SearchAccess::Install(nullptr);
}

// Each command pairs its action with a test that repeats the action's own precondition. Both look
// the root up at every call instead of capturing it, so they follow the manager present at that
// moment.
void InstallSearchActionEffects(TB8ControlerAction& table)
{
    // The commands run from the window system's events: what they raise is
    // reported there, not passed into the event loop.
    table.Effects["SearchNext"] = {[] { platform::RunReportingErrors([] { SearchNextPage(ResultsRoot()); }); },
                                   [] {
                                       TB8AbsSearchResultRoot* root = ResultsRoot();
                                       return root && root->GetNextIndex() > root->GetFirstIndex();
                                   }};
    table.Effects["SearchPrevious"] = {[] { platform::RunReportingErrors([] { SearchPreviousPage(ResultsRoot()); }); },
                                       [] {
                                           TB8AbsSearchResultRoot* root = ResultsRoot();
                                           return root && !root->GetExtraNames().empty();
                                       }};
}
