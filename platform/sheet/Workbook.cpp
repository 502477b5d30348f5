// The book itself: made and cleared, its styles, the changes it tells its
// listeners, loading, the calculation and its slices, and the storage as
// the file readers and writers reach it (WorkbookData.h's detail functions).
// Its parts are defined by concern in the Workbook*.cpp files that include
// WorkbookImpl.h.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/sheet/files/SheetLook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {

// Gives equal styles one number by writing the style's fields into a text key and looking that up.
// A field added to CellStyle must join the key too, or styles differing only in it would share a
// number.
uint32_t Workbook::Impl::StyleId(const CellStyle& s) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "|%g|%d%d%d|%d|%d|%d%d%d%d|%d|%d", s.FontSize, s.Bold, s.Italic, s.Underline,
                  int(s.Align), int(s.Fill), s.Edges[0], s.Edges[1], s.Edges[2], s.Edges[3], int(s.FontColour),
                  int(s.Wrap));
    std::string key = s.FontName + buf + "|" + s.NumberFormat;
    auto it = StyleIndex.find(key);
    if (it != StyleIndex.end()) return it->second;
    // The default style is number 0 and is not pushed; 0 is also what readers fall back to for a
    // number out of range.
    if (s == CellStyle{}) return StyleIndex[key] = 0;
    // A cell holds a style's number in 24 bits: past that many
    // different styles (no real book comes near) the rest show plain.
    if (Styles.size() >= CellData::kStyles) return 0;
    Styles.push_back(s);
    // The number is the style's position in Styles, and cells store it, so entries must keep their
    // places.
    return StyleIndex[key] = uint32_t(Styles.size() - 1);
}

// Stretches `last` over `c` and answers true when one rectangle covers both exactly: same columns
// with touching or overlapping rows, or the reverse. With `last` at rows 0 to 4, row 5 is taken
// in, but row 7 is not, as it would claim row 6. A change starting above or left of `last` stays
// separate.
bool Workbook::Impl::Widen(WorkbookChange& last, const WorkbookChange& c) {
    if (last.What != c.What || last.Sheet != c.Sheet ||
        (c.What != WorkbookChange::CellsChanged && c.What != WorkbookChange::FormatChanged))
        return false;
    CellRange& r = last.Range;
    if (r.Left == c.Range.Left && r.Right == c.Range.Right && c.Range.Top >= r.Top &&
        int64_t(c.Range.Top) <= int64_t(r.Bottom) + 1) {
        r.Bottom = std::max(r.Bottom, c.Range.Bottom);
        return true;
    }
    if (r.Top == c.Range.Top && r.Bottom == c.Range.Bottom && c.Range.Left >= r.Left &&
        int64_t(c.Range.Left) <= int64_t(r.Right) + 1) {
        r.Right = std::max(r.Right, c.Range.Right);
        return true;
    }
    return false;
}

// The loop at the end joins finished rows: with A1:B1 queued, A2 starts an entry, B2 widens it to
// A2:B2, and that then folds into A1:B2.
void Workbook::Impl::Note(WorkbookChange c) {
    // Counted even while loading, when nothing is queued.
    ++LookChanges;
    if (Loading) return;
    // A change next to the last one widens it: a pasted column (or a
    // block, row after row) is told as one change, not a million.
    if (Pending.empty() || !Widen(Pending.back(), c)) Pending.push_back(c);
    while (Pending.size() >= 2 && Widen(Pending[Pending.size() - 2], Pending.back())) Pending.pop_back();
}

void Workbook::Impl::Flush() {
    // The queue is taken out first, so a listener that edits the book adds to a fresh queue and
    // not to the one being walked. The listener list is copied and rechecked because a call may
    // add or remove listeners.
    auto pending = std::move(Pending);
    Pending.clear();
    for (const auto& c : pending)
        for (auto* l : std::vector<WorkbookListener*>(Listeners))
            if (std::find(Listeners.begin(), Listeners.end(), l) != Listeners.end()) l->WorkbookChanged(c);
}

// Runs one slice, or the whole calculation when SliceMs is 0 and `more` stays empty. Computed
// cells are only noted here; telling listeners is left to the caller's Flush.
bool Workbook::Impl::Recalculate() {
    std::function<bool()> more;
    if (SliceMs > 0) {
        // The deadline is fixed once for the slice, on a clock that does not jump when the system
        // time is set.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SliceMs);
        more = [until] { return std::chrono::steady_clock::now() < until; };
    }
    const bool finished = Engine.Calculate(
        [this](int sheet, int32_t col, int32_t row) {
            Note({WorkbookChange::CellsChanged, sheet, {col, row, col, row}});
        },
        more);
    if (!finished && Schedule) Schedule();
    return finished;
}

// Workbook names this class a friend, which lets the free functions below reach its private Impl.
class WorkbookAccess {
public:
    static Workbook::Impl& Of(Workbook& b) { return *b.P; }
    static const Workbook::Impl& Of(const Workbook& b) { return *b.P; }
};

std::string Workbook::Impl::Looks::FilePath() const { return Book->FilePath; }

void Workbook::Impl::Looks::CellShown(int sheet, int32_t col, int32_t row, std::string& format, int& align) const {
    const SheetData* s = Book->CS(sheet);
    const CellData* d = s ? s->Find(col, row) : nullptr;
    // A missing sheet, a missing cell and a style number past the table all read as style 0.
    const CellStyle& style = Book->Styles[d && d->Style < Book->Styles.size() ? d->Style : 0];
    format = style.NumberFormat;
    align = int(style.Align);
}

// A width in whole digits of the book's font, as Calc measures it; a
// column without a width of its own as wide as its sheet's default, else
// as Excel's default (8.43), which the saved book shows it at.
int Workbook::Impl::Looks::ColumnCharacters(int sheet, int32_t col) const {
    const SheetData* s = Book->CS(sheet);
    if (!s) return 8;
    const auto it = s->ColumnWidths.find(col);
    const int32_t px = it != s->ColumnWidths.end() && it->second > 0 ? it->second : s->View.DefaultColumnWidth;
    if (px <= 0) return 8;
    const CellStyle plain;
    const double chars = files::ColumnCharacters(px, files::DigitPixels(plain.FontName, plain.FontSize));
    // The small addition keeps a width that rounding left just under a whole number: 9.9999999999
    // counts as 10, not 9.
    return std::max(0, int(chars + 1e-9));
}

namespace detail {
SheetData& Sheet(Workbook& book, int sheet) { return WorkbookAccess::Of(book).S(sheet); }
const SheetData& Sheet(const Workbook& book, int sheet) {
    const SheetData* s = WorkbookAccess::Of(book).CS(sheet);
    if (!s) throw std::out_of_range("no such sheet");
    return *s;
}
uint32_t InternStyle(Workbook& book, const CellStyle& style) { return WorkbookAccess::Of(book).StyleId(style); }
const CellStyle& StyleAt(const Workbook& book, uint32_t index) {
    const auto& styles = WorkbookAccess::Of(book).Styles;
    return index < styles.size() ? styles[index] : styles[0];
}
// Records no history and tells no listener. An empty or taken name is replaced by a free one, so
// the sheet may not bear the name asked for.
int LoadSheet(Workbook& book, const std::string& name) {
    auto& i = WorkbookAccess::Of(book);
    auto s = std::make_shared<SheetData>();
    s->Name = name.empty() || i.NameTaken(name, -1) ? i.FreeName() : name;
    i.Sheets.push_back(s);
    return int(i.Sheets.size()) - 1;
}
// Leaves the book without any sheet, unlike Workbook::Clear; EndLoad adds "Sheet1" if none has
// been loaded by then.
void LoadClear(Workbook& book) {
    auto& i = WorkbookAccess::Of(book);
    i.Sheets.clear();
    i.Names.Clear();
    i.Active = 0;
    i.CaseSensitive = false;
    i.Engine.Invalidate();
    ++i.LookChanges;
}
// Holds for one load: EndLoad reads the flag to choose how the engine is invalidated, then resets
// it.
void LoadKeepingStored(Workbook& book) { WorkbookAccess::Of(book).KeepStored = true; }
void LoadName(Workbook& book, const DefinedName& name) { WorkbookAccess::Of(book).Names.Load(name); }
void SetFilePath(const Workbook& book, const std::string& path) { WorkbookAccess::Of(book).FilePath = path; }
std::string FilePath(const Workbook& book) { return WorkbookAccess::Of(book).FilePath; }
} // namespace detail

Workbook::Workbook() : P(std::make_unique<Impl>()) {
    P->Self = this;
    // The engine is given pointers to members of Impl. They stay good because Impl lives on the
    // heap and the book cannot be copied.
    P->Engine.SetNames(&P->Tables);
    P->LookFinder.Book = P.get();
    P->Engine.SetLook(&P->LookFinder);
    P->Sheets.push_back(std::make_shared<SheetData>());
    P->Sheets[0]->Name = "Sheet1";
}

// Defined here because the header only declares Impl, and unique_ptr needs the whole type to
// delete it.
Workbook::~Workbook() = default;

void Workbook::Clear() {
    P->Sheets.clear();
    P->Sheets.push_back(std::make_shared<SheetData>());
    P->Sheets[0]->Name = "Sheet1";
    P->Names.Clear();
    P->Active = 0;
    P->History.Clear();
    P->History.Drop();
    P->Copied = {};
    P->FilePath.clear();  // a new book, of no file yet
    P->Engine.Invalidate();
    ++P->LookChanges;
    P->Modified = false;
    // Inside a load nothing is told here; EndLoad sends the BookReplaced.
    if (P->Loading) return;
    P->Note({WorkbookChange::BookReplaced, 0, {}});
    if (!P->History.Updating()) P->Flush();
}

bool Workbook::IsModified() const { return P->Modified; }
void Workbook::SetModified(bool modified) { P->Modified = modified; }

// Loads nest: two BeginLoad calls need two EndLoad calls, and only the outermost pair does the
// work.
void Workbook::BeginLoad() {
    if (P->Loading++ == 0) P->Begin();
}

void Workbook::EndLoad() {
    // An EndLoad without its BeginLoad does nothing. Past this line Loading is 0, so Note queues
    // changes again.
    if (P->Loading == 0 || --P->Loading > 0) return;
    if (P->Sheets.empty()) {
        P->Sheets.push_back(std::make_shared<SheetData>());
        P->Sheets[0]->Name = "Sheet1";
    }
    // The active index may point past the sheets the load left.
    if (P->Active >= int(P->Sheets.size())) P->Active = 0;
    P->Copied = {};
    P->History.Drop();
    P->History.Clear();
    P->Pending.clear();
    if (P->KeepStored)
        P->Engine.InvalidateKeepingStored();
    else
        P->Engine.Invalidate();
    P->KeepStored = false;
    ++P->LookChanges;
    P->History.Leave();
    // With slices set this may return unfinished, and ContinueCalculation does the rest later.
    P->Recalculate();
    // Drops the cell changes the calculation just noted, since the BookReplaced below covers them
    // all.
    P->Pending.clear();
    P->Modified = false;
    P->Note({WorkbookChange::BookReplaced, P->Active, {}});
    if (!P->History.Updating()) P->Flush();
}

bool Workbook::IsLoading() const { return P->Loading > 0; }

void Workbook::SetCalculationSlices(int sliceMs, std::function<void()> schedule) {
    P->SliceMs = std::max(0, sliceMs);
    P->Schedule = std::move(schedule);
}

bool Workbook::CalculationBusy() const { return P->Engine.Busy(); }

void Workbook::CalculationProgress(size_t& done, size_t& total) const { P->Engine.Progress(done, total); }

// Answers true when nothing is busy, and false without computing when an update or load holds the
// calculation back.
bool Workbook::ContinueCalculation() {
    // Inside an update or a load the calculation waits for its end.
    if (!P->Engine.Busy() || P->History.Updating() || P->Loading) return !P->Engine.Busy();
    const bool finished = P->Recalculate();
    P->Flush();
    return finished;
}

void Workbook::StopCalculation() {
    if (!P->Engine.Busy()) return;
    P->Engine.Stop();
    if (P->History.Updating() || P->Loading) return;
    // Run again after the stop so that the engine can report cells through the callback that notes
    // them, for Flush to tell.
    P->Recalculate();
    P->Flush();
}

void Workbook::CalculateNow() {
    P->Engine.CalculateNow();
    if (P->History.Updating() || P->Loading) return;
    P->Recalculate();
    P->Flush();
}

void Workbook::SetCaseSensitive(bool on) {
    if (P->CaseSensitive == on) return;
    P->CaseSensitive = on;
    // Done even inside an update or a load, so the calculation at its end works with the new
    // setting.
    P->Engine.Invalidate();
    if (P->History.Updating() || P->Loading) return;
    P->Recalculate();
    P->Flush();
}

bool Workbook::CaseSensitive() const { return P->CaseSensitive; }

bool Workbook::CalculationStopped() const { return P->Engine.Stopped(); }
size_t Workbook::StoppedFormulas() const { return P->Engine.StoppedFormulas(); }
void Workbook::SetWorkBudget(uint64_t units, bool grows) { P->Engine.SetBudget(units, grows); }
void Workbook::FormulaWork(uint64_t& done, uint64_t& budgeted) const {
    done = P->Engine.WorkDone();
    budgeted = P->Engine.WorkBudgeted();
}

void Workbook::AddListener(WorkbookListener* listener) {
    // Null and repeated listeners are ignored, so each hears a change once.
    if (listener && std::find(P->Listeners.begin(), P->Listeners.end(), listener) == P->Listeners.end())
        P->Listeners.push_back(listener);
}

void Workbook::RemoveListener(WorkbookListener* listener) {
    // Removing one that is not there does nothing. Called during a Flush, it also keeps the
    // removed listener from the calls still to come.
    P->Listeners.erase(std::remove(P->Listeners.begin(), P->Listeners.end(), listener), P->Listeners.end());
}

} // namespace platform::sheet
