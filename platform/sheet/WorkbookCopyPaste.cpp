// Copy, cut and paste inside the book: the cells copied as they were (the
// Clipboard), a paste filling the target with copies whose references
// move, reckoned in memory before anything is written; a cut moving its
// cells, formulas anywhere following them.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::sheet {

// What a paste reckons its cells cost: one cell stored (with its share of
// its row), the formula engine's tree and index for a formula, one cell's
// record in the history. Measured on the book as built; a paste of at least
// kWholeSheetPaste cells, no fewer than the sheet holds, is recorded as the
// sheet it replaces.
namespace {
constexpr uint64_t kPastedCellBytes = 208;
constexpr uint64_t kFormulaBytes = 192, kFormulaNodeBytes = 224, kFormulaRefBytes = 128;
constexpr uint64_t kCellRecordBytes = 512;
// A comment pasted: its place among the sheet's comments and its record in
// the history, besides its text held twice (there and in the record).
constexpr uint64_t kCommentBytes = 384;
constexpr uint64_t kWholeSheetPaste = 4096;

uint64_t NodeBytes(const formula::Node& n) {
    uint64_t bytes = kFormulaNodeBytes + (n.K == formula::Node::Kind::Literal ? n.Lit.TextSize() : 0);
    for (const formula::Node& k : n.Kids()) bytes += NodeBytes(k);
    return bytes;
}
// What the engine holds for one formula: its tree and its place in the
// index of who reads what.
uint64_t FormulaBytes(const formula::Parsed& p) {
    return kFormulaBytes + NodeBytes(p.Root) + kFormulaRefBytes * p.Refs.size();
}
using CommentList = std::vector<std::tuple<int32_t, int32_t, std::string, std::string>>;

// The comments of the range's cells, by their place in it, with their authors.
CommentList CommentsIn(const SheetData& s, const CellRange& r) {
    CommentList out;
    for (auto it = s.Comments.lower_bound({r.Top, INT32_MIN}); it != s.Comments.end() && it->first.first <= r.Bottom;
         ++it)
        if (it->first.second >= r.Left && it->first.second <= r.Right) {
            const auto by = s.CommentAuthors.find(it->first);
            out.emplace_back(it->first.second - r.Left, it->first.first - r.Top, it->second,
                             by == s.CommentAuthors.end() ? std::string() : by->second);
        }
    return out;
}
} // namespace

void Workbook::CopyCells(int sheet, const CellRange& range, bool cut) {
    P->Copied = {};
    const SheetData* s = P->CS(sheet);
    const CellRange r{std::max(0, range.Left), std::max(0, range.Top), std::min(range.Right, kSheetColumns - 1),
                      std::min(range.Bottom, kSheetRows - 1)};
    if (!s || r.Right < r.Left || r.Bottom < r.Top) return;
    auto& clip = P->Copied;
    clip.Sheet = sheet;
    clip.Range = r;
    clip.Cut = cut;
    for (const auto& sh : P->Sheets) {
        clip.Names.push_back(sh->Name);
        clip.SheetIds.push_back(sh->Id);
    }
    for (auto it = s->Rows.lower_bound(r.Top); it != s->Rows.end() && it->first <= r.Bottom; ++it)
        for (const auto& [col, d] : it->second)
            if (col >= r.Left && col <= r.Right) {
                if (clip.Cells.size() >= kMaxCellsRead) return P->Copied = {}, void();
                clip.Cells.emplace_back(col - r.Left, it->first - r.Top, d.OwnedAt(col, it->first));
            }
    for (const auto& m : s->Merges)
        if (m.Left >= r.Left && m.Right <= r.Right && m.Top >= r.Top && m.Bottom <= r.Bottom)
            clip.Merges.push_back({m.Left - r.Left, m.Top - r.Top, m.Right - r.Left, m.Bottom - r.Top});
    for (const auto& a : s->Arrays)
        if (a.Left >= r.Left && a.Right <= r.Right && a.Top >= r.Top && a.Bottom <= r.Bottom)
            clip.Arrays.push_back({a.Left - r.Left, a.Top - r.Top, a.Right - r.Left, a.Bottom - r.Top});
    clip.Comments = CommentsIn(*s, r);
    clip.Valid = true;
}

bool Workbook::CopiedCells(int& sheet, CellRange& range, bool& cut) const {
    if (!P->Copied.Valid) return false;
    sheet = P->Copied.Sheet;
    range = P->Copied.Range;
    cut = P->Copied.Cut;
    return true;
}

void Workbook::ForgetCopiedCells() { P->Copied = {}; }

namespace {

// One paste of the clipboard into a target, in its phases: where it lands
// and how often, its copied formulas read once, what it will hold reckoned
// before anything is written, a cut's followers, the merges, then the
// cells, arrays and comments written.
class PasteJob {
public:
    PasteJob(Workbook::Impl& book, int sheet, const CellRange& target)
        : P(book), Clip(book.Copied), Sheet(sheet), Target(target) {}

    // Where the block lands; false with the reason where it cannot.
    bool Place(std::string& why) {
        if (!Clip.Valid) return why = "No cells of this book have been copied or cut.", false;
        if (!P.CS(Sheet) || Target.Left < 0 || Target.Top < 0) return why = "There is no such place to paste.", false;
        if (Clip.Cut && !P.CS(Clip.Sheet)) return why = "The sheet the cells were cut from is gone.", false;
        W = int64_t(Clip.Range.Right) - Clip.Range.Left + 1, H = int64_t(Clip.Range.Bottom) - Clip.Range.Top + 1;
        const int64_t tw = int64_t(Target.Right) - Target.Left + 1, th = int64_t(Target.Bottom) - Target.Top + 1;
        // A target that holds the block a whole number of times is filled
        // with it; any other gets it once at its top-left cell. A cut moves
        // once.
        if (!Clip.Cut && tw >= W && th >= H && tw % W == 0 && th % H == 0) Across = tw / W, Down = th / H;
        Area = {Target.Left, Target.Top, int32_t(std::min<int64_t>(int64_t(Target.Left) + Across * W - 1, INT32_MAX)),
                int32_t(std::min<int64_t>(int64_t(Target.Top) + Down * H - 1, INT32_MAX))};
        if (Area.Right >= kSheetColumns || Area.Bottom >= kSheetRows)
            return why = "The copied cells (" + std::to_string(W) + " by " + std::to_string(H) + ") do not fit between " +
                         CellName(Target.Left, Target.Top) + " and the sheet's end (" +
                         CellName(kSheetColumns - 1, kSheetRows - 1) + "). Nothing was pasted.",
                   false;
        if (uint64_t(Across) * uint64_t(Down) * std::max<size_t>(Clip.Cells.size(), 1) > kMaxCellsRead)
            return why = "Filling the selection would write more than " + std::to_string(kMaxCellsRead) +
                         " cells. Nothing was pasted.",
                   false;
        return true;
    }

    // A copied formula is read once, with the sheets it named as they are
    // called now; each copy then only moves its references. One that does
    // not move is the same text in every copy, held once.
    void ReadFormulas() {
        formula::SheetNames namesNow;
        for (const auto& sh : P.Sheets) namesNow.push_back(sh->Name);
        Copies.resize(Clip.Cut ? 0 : Clip.Cells.size());
        for (size_t k = 0; k < Copies.size(); ++k) {
            const CellData& d = std::get<2>(Clip.Cells[k]);
            if (d.Kind != CellKind::Formula) continue;
            const std::string now = Clip.NamesNow(d.OwnInput(), P.Sheets);
            Copies[k] = std::make_unique<Copy>(Copy{formula::FormulaCopies(std::string_view(now).substr(1)), {}, 0});
            if (d.OwnInput() == now)
                Copies[k]->Same = d.OwnInput();
            else
                Copies[k]->Same = now;
            Copies[k]->Bytes = FormulaBytes(formula::ParseFormula(std::string_view(now).substr(1), Sheet, namesNow));
        }
    }

    // What the paste will hold, reckoned before anything is written: its
    // cells, their formulas (a moved formula its own text), and its step of
    // the history. A long text is held once however many cells show it. A
    // large paste is recorded as the sheet it replaces (the history keeps
    // the old sheet, which costs nothing more) rather than cell by cell.
    bool Affordable(std::string& why) {
        const uint64_t tiles = uint64_t(Across) * uint64_t(Down);
        uint64_t tileBytes = 0;
        for (size_t k = 0; k < Clip.Cells.size(); ++k) {
            tileBytes += kPastedCellBytes;
            if (std::get<2>(Clip.Cells[k]).Kind != CellKind::Formula) continue;
            if (k >= Copies.size() || !Copies[k]) {
                tileBytes += kFormulaBytes;  // a cut moves its formulas once
                continue;
            }
            tileBytes += Copies[k]->Bytes;
            if (Copies[k]->Moved.Moves() && Copies[k]->Same.size() > 15) tileBytes += Copies[k]->Same.size() + 1;
        }
        for (const auto& [c, r, text, by] : Clip.Comments) tileBytes += kCommentBytes + 2 * (text.size() + by.size());
        const SheetData& onSheet = P.S(Sheet);
        const uint64_t written = tiles * Clip.Cells.size();
        uint64_t stored = 0, inTheWay = 0;
        for (auto it = onSheet.Rows.lower_bound(Area.Top); it != onSheet.Rows.end() && it->first <= Area.Bottom; ++it)
            for (const auto& c : it->second) inTheWay += c.first >= Area.Left && c.first <= Area.Right;
        // The sheet's own size matters only to a paste large enough to replace it.
        if (!Clip.Cut && written >= kWholeSheetPaste)
            for (const auto& [r, rowCells] : onSheet.Rows) stored += rowCells.size();
        WholeSheet = !Clip.Cut && written >= kWholeSheetPaste && written >= stored;
        const uint64_t history = WholeSheet ? stored * kPastedCellBytes : (written + inTheWay) * kCellRecordBytes;
        const uint64_t need = tiles * tileBytes + history;
        if (need > kMaxPasteBytes) {
            char about[32];
            std::snprintf(about, sizeof about, "%.1f", double(need) / double(1 << 30));
            why = "The paste would hold about " + std::string(about) + " GB (" + std::to_string(written) +
                  " cells with their formulas and undo step), more than the " + std::to_string(kMaxPasteBytes >> 30) +
                  " GB a paste may take: it was not made. Paste into fewer cells, or copy fewer.";
            return false;
        }
        return true;
    }

    const CellRange& Landing() const { return Area; }

    // A cut takes the cells as they are now, and the formulas that read
    // them (anywhere in the book) follow them.
    void TakeCells() {
        Cells = Clip.Cells;
        Dc = Target.Left - Clip.Range.Left, Dr = Target.Top - Clip.Range.Top;
        if (!Clip.Cut) return;
        formula::SheetNames names;
        for (const auto& sh : P.Sheets) names.push_back(sh->Name);
        const SheetData& from = P.S(Clip.Sheet);
        Cells.clear();
        for (auto it = from.Rows.lower_bound(Clip.Range.Top); it != from.Rows.end() && it->first <= Clip.Range.Bottom;
             ++it)
            for (const auto& [col, d] : it->second)
                if (col >= Clip.Range.Left && col <= Clip.Range.Right)
                    Cells.emplace_back(col - Clip.Range.Left, it->first - Clip.Range.Top, d.OwnedAt(col, it->first));
        for (auto& [c, r, d] : Cells)
            if (d.Kind == CellKind::Formula) {
                std::string input = d.OwnInput();
                if (FollowMove(input, Clip.Sheet, Sheet, names, Clip.Sheet, Clip.Range, Sheet, Dc, Dr))
                    d.SetInput(input);
            }
        for (size_t i = 0; i < P.Sheets.size(); ++i)
            for (const auto& [r, rowCells] : P.Sheets[i]->Rows)
                for (const auto& [c, d] : rowCells) {
                    if (d.Kind != CellKind::Formula) continue;
                    if (int(i) == Clip.Sheet && Clip.Range.Contains(c, r)) continue;
                    if (int(i) == Sheet && Area.Contains(c, r)) continue;
                    std::string input = d.InputAt(c, r);
                    if (!FollowMove(input, int(i), int(i), names, Clip.Sheet, Clip.Range, Sheet, Dc, Dr)) continue;
                    CellData moved = d;
                    moved.SetInput(input);
                    Follow.emplace_back(int(i), c, r, std::move(moved));
                }
    }

    // Merges in the way are split; those of the block come along.
    void Merge() {
        const SheetData& to = P.S(Sheet);
        const auto overlaps = [](const CellRange& m, const CellRange& a) {
            return !(m.Right < a.Left || m.Left > a.Right || m.Bottom < a.Top || m.Top > a.Bottom);
        };
        bool mergesChange = !Clip.Merges.empty();
        for (const auto& m : to.Merges) mergesChange = mergesChange || overlaps(m, Area);
        if (Clip.Cut && Clip.Sheet != Sheet)
            for (const auto& m : P.S(Clip.Sheet).Merges) mergesChange = mergesChange || overlaps(m, Clip.Range);
        if (!mergesChange) return;
        if (Clip.Cut && Clip.Sheet != Sheet) {
            auto& from = P.BeginSheetChange(Clip.Sheet).Merges;
            from.erase(std::remove_if(from.begin(), from.end(), [&](const CellRange& m) { return overlaps(m, Clip.Range); }),
                       from.end());
            P.EndSheetChange({WorkbookChange::FormatChanged, Clip.Sheet, Clip.Range},
                             {WorkbookChange::FormatChanged, Clip.Sheet, Clip.Range}, false);
        }
        auto& m = P.BeginSheetChange(Sheet).Merges;
        m.erase(std::remove_if(m.begin(), m.end(),
                               [&](const CellRange& x) {
                                   return overlaps(x, Area) || (Clip.Cut && Clip.Sheet == Sheet && overlaps(x, Clip.Range));
                               }),
                m.end());
        for (int64_t y = 0; y < Down; ++y)
            for (int64_t x = 0; x < Across; ++x)
                for (const auto& cm : Clip.Merges) m.push_back(Tile(x, y, cm));
        P.EndSheetChange({WorkbookChange::FormatChanged, Sheet, Area}, {WorkbookChange::FormatChanged, Sheet, Area}, false);
    }

    // The cells written, then the arrays and comments; a cut's source
    // emptied and its followers rewritten.
    void Write() {
        // Comments go with their cells: taken before a cut's source is
        // emptied.
        Notes = Clip.Cut ? CommentsIn(P.S(Clip.Sheet), Clip.Range) : Clip.Comments;
        if (WholeSheet) return WriteWholeSheet();
        if (Clip.Cut) Empty(Clip.Sheet, Clip.Range);
        Empty(Sheet, Area);
        for (int64_t y = 0; y < Down; ++y)
            for (int64_t x = 0; x < Across; ++x) {
                const int32_t left = int32_t(Area.Left + x * W), top = int32_t(Area.Top + y * H);
                for (size_t k = 0; k < Cells.size(); ++k) {
                    const auto& [c, r, d] = Cells[k];
                    P.WriteCell(Sheet, left + c, top + r, Pasted(k, left, top), true);
                }
            }
        PasteArrays();
        PasteComments();
        P.WriteRewrites(Follow);
        if (Clip.Cut) {
            if (auto names = P.Names.FollowMove(Clip.Sheet, Clip.Range, Sheet, Dc, Dr)) P.SetNames(std::move(*names));
        }
        if (Clip.Cut) P.Copied = {};
    }

private:
    struct Copy {
        formula::FormulaCopies Moved;
        formula::StoredText Same;
        uint64_t Bytes = 0;  // what the engine holds for each copy
    };

    // A range of the block (by its place in it) where tile (x, y) lands.
    CellRange Tile(int64_t x, int64_t y, const CellRange& in) const {
        return {int32_t(Area.Left + x * W + in.Left), int32_t(Area.Top + y * H + in.Top), int32_t(Area.Left + x * W + in.Right),
                int32_t(Area.Top + y * H + in.Bottom)};
    }

    // The sheet replaced by a copy holding the paste: one record, one note,
    // and every formula read anew.
    void WriteWholeSheet() {
        SheetData& to = P.BeginSheetChange(Sheet);
        // The paste is at least as large as the sheet: a walk of all its
        // rows costs no more than the paste.
        to.Rows.EraseIf([&](auto& r) {
            if (r.first < Area.Top || r.first > Area.Bottom) return false;
            auto& row = r.second;
            row.erase(std::remove_if(row.begin(), row.end(),
                                     [&](const auto& c) { return c.first >= Area.Left && c.first <= Area.Right; }),
                      row.end());
            return row.empty();
        });
        for (int64_t y = 0; y < Down; ++y)
            for (int64_t x = 0; x < Across; ++x) {
                const int32_t left = int32_t(Area.Left + x * W), top = int32_t(Area.Top + y * H);
                for (size_t k = 0; k < Cells.size(); ++k) {
                    CellData put = Pasted(k, left, top);
                    if (put.Kind == CellKind::Empty && put.Style == 0) continue;
                    const auto& [c, r, d] = Cells[k];
                    to.Get(left + c, top + r) = std::move(put);
                }
            }
        P.EndSheetChange({WorkbookChange::CellsChanged, Sheet, Area}, {WorkbookChange::CellsChanged, Sheet, Area}, true);
        PasteArrays();
        PasteComments();
    }

    // What was in the way (and a cut's source) is emptied, styles too.
    void Empty(int s, const CellRange& a) {
        const SheetData& sh = P.S(s);
        std::vector<std::pair<int32_t, int32_t>> stored;
        for (auto it = sh.Rows.lower_bound(a.Top); it != sh.Rows.end() && it->first <= a.Bottom; ++it)
            for (const auto& [col, d] : it->second)
                if (col >= a.Left && col <= a.Right) stored.emplace_back(col, it->first);
        for (auto [c, r] : stored) P.WriteCell(s, c, r, CellData{}, true);
    }

    // The copied arrays are arrays again wherever the block lands.
    void PasteArrays() {
        if (Clip.Arrays.empty()) return;
        std::vector<CellRange> arrays = P.S(Sheet).Arrays;
        for (int64_t y = 0; y < Down; ++y)
            for (int64_t x = 0; x < Across; ++x)
                for (const auto& ca : Clip.Arrays) arrays.push_back(Tile(x, y, ca));
        P.SetArrays(Sheet, std::move(arrays));
    }

    // The paste's comments replace those in the way (a cell pasted without
    // one loses its own), and a cut's leave the source.
    void PasteComments() {
        if (Clip.Cut)
            for (const auto& [c, r, text, by] : Notes) P.WriteComment(Clip.Sheet, Clip.Range.Left + c, Clip.Range.Top + r, {});
        for (const auto& [c, r, text, by] : CommentsIn(P.S(Sheet), Area)) P.WriteComment(Sheet, Area.Left + c, Area.Top + r, {});
        for (int64_t y = 0; y < Down; ++y)
            for (int64_t x = 0; x < Across; ++x)
                for (const auto& [c, r, text, by] : Notes)
                    P.WriteComment(Sheet, int32_t(Area.Left + x * W + c), int32_t(Area.Top + y * H + r), text, by);
    }

    // Cell k of the block as it lands with its top-left at (left, top).
    CellData Pasted(size_t k, int32_t left, int32_t top) const {
        const CellData& d = std::get<2>(Cells[k]);
        CellData put = d;
        if (const Copy* copy = k < Copies.size() ? Copies[k].get() : nullptr) {
            if (copy->Moved.Moves())
                put.SetInput("=" + copy->Moved.At(left - Clip.Range.Left, top - Clip.Range.Top));
            else
                put.SetInput(copy->Same);
        }
        if (put.Kind == CellKind::Formula && !put.SameInput(d)) put.ClearResult();
        return put;
    }

    Workbook::Impl& P;
    const Clipboard& Clip;
    const int Sheet;
    const CellRange Target;
    int64_t W = 0, H = 0, Across = 1, Down = 1;
    CellRange Area;
    bool WholeSheet = false;
    std::vector<std::unique_ptr<Copy>> Copies;
    std::vector<std::tuple<int32_t, int32_t, CellData>> Cells;
    int32_t Dc = 0, Dr = 0;
    FormulaRewrites Follow;
    CommentList Notes;
};

} // namespace

bool Workbook::PasteCells(int sheet, const CellRange& target, std::string* reason) {
    if (reason) reason->clear();
    std::string why;
    const auto refuse = [&] {
        if (reason) *reason = why;
        return false;
    };
    PasteJob job(*P, sheet, target);
    if (!job.Place(why)) return refuse();
    job.ReadFormulas();
    if (!job.Affordable(why)) return refuse();
    // A part of an array is never pasted over, nor cut away.
    why = ArrayRefusal(sheet, job.Landing());
    if (why.empty() && P->Copied.Cut) why = ArrayRefusal(P->Copied.Sheet, P->Copied.Range);
    if (!why.empty()) return refuse();
    UpdateScope u(*P);
    P->ReleaseArrays(sheet, job.Landing());
    if (P->Copied.Cut) P->ReleaseArrays(P->Copied.Sheet, P->Copied.Range);
    job.TakeCells();
    job.Merge();
    job.Write();
    return true;
}

} // namespace platform::sheet

namespace platform::sheet {

bool Workbook::FillCells(int sheet, const CellRange& range, bool down, std::string* reason) {
    if (reason) reason->clear();
    CellRange source = range, target = range;
    if (down) {
        if (range.Top == range.Bottom) {
            if (range.Top <= 0) return false;
            source.Top = source.Bottom = range.Top - 1;
        } else {
            source.Bottom = range.Top;
            target.Top = range.Top + 1;
        }
    } else {
        if (range.Left == range.Right) {
            if (range.Left <= 0) return false;
            source.Left = source.Right = range.Left - 1;
        } else {
            source.Right = range.Left;
            target.Left = range.Left + 1;
        }
    }
    // The user's copied cells (and their marking) survive the fill.
    Clipboard kept = std::move(P->Copied);
    P->Copied = {};
    struct Restore {
        Clipboard& To;
        Clipboard& From;
        ~Restore() { To = std::move(From); }
    } restore{P->Copied, kept};
    CopyCells(sheet, source);
    return PasteCells(sheet, target, reason);
}

} // namespace platform::sheet
