// Copy, cut and paste inside the book: the cells copied as they were, with
// the sheets their formulas named then; a paste filling the target with
// copies whose references move, reckoned in memory before anything is
// written; a cut moving its cells, formulas anywhere following them.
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
using CommentList = std::vector<std::tuple<int32_t, int32_t, std::string>>;

// The comments of the range's cells, by their place in it.
CommentList CommentsIn(const SheetData& s, const CellRange& r) {
    CommentList out;
    for (auto it = s.Comments.lower_bound({r.Top, INT32_MIN}); it != s.Comments.end() && it->first.first <= r.Bottom;
         ++it)
        if (it->first.second >= r.Left && it->first.second <= r.Right)
            out.emplace_back(it->first.second - r.Left, it->first.first - r.Top, it->second);
    return out;
}
} // namespace

std::string Workbook::Impl::NamesNow(const std::string& input) const {
    if (input.size() < 2) return input;
    const std::string_view text = std::string_view(input).substr(1);
    std::string out = "=";
    size_t at = 0;
    formula::ForEachRefToken(text, [&](const formula::RefToken& t) {
        if (!t.HasSheet) return;
        const int then = formula::FindSheet(Copied.Names, t.SheetName);
        if (then < 0) return;
        int now = -1;
        for (size_t i = 0; i < Sheets.size() && now < 0; ++i)
            if (Sheets[i]->Id == Copied.SheetIds[size_t(then)]) now = int(i);
        if (now >= 0 && Sheets[size_t(now)]->Name == Copied.Names[size_t(then)]) return;
        out.append(text.substr(at, t.Begin - at));
        out += now < 0 ? std::string("#REF!")
                       : SheetNameInFormula(Sheets[size_t(now)]->Name) + "!" +
                             std::string(text.substr(t.CoordsAt, t.End - t.CoordsAt));
        at = t.End;
    });
    if (at == 0) return input;
    out.append(text.substr(at));
    return out;
}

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

bool Workbook::PasteCells(int sheet, const CellRange& target, std::string* reason) {
    if (reason) reason->clear();
    const auto refuse = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    auto& clip = P->Copied;
    if (!clip.Valid) return refuse("No cells of this book have been copied or cut.");
    if (!P->CS(sheet) || target.Left < 0 || target.Top < 0) return refuse("There is no such place to paste.");
    if (clip.Cut && !P->CS(clip.Sheet)) return refuse("The sheet the cells were cut from is gone.");
    const int64_t w = int64_t(clip.Range.Right) - clip.Range.Left + 1, h = int64_t(clip.Range.Bottom) - clip.Range.Top + 1;
    const int64_t tw = int64_t(target.Right) - target.Left + 1, th = int64_t(target.Bottom) - target.Top + 1;
    // A target that holds the block a whole number of times is filled with
    // it; any other gets it once at its top-left cell. A cut moves once.
    int64_t across = 1, down = 1;
    if (!clip.Cut && tw >= w && th >= h && tw % w == 0 && th % h == 0) across = tw / w, down = th / h;
    const CellRange area{target.Left, target.Top, int32_t(std::min<int64_t>(int64_t(target.Left) + across * w - 1, INT32_MAX)),
                         int32_t(std::min<int64_t>(int64_t(target.Top) + down * h - 1, INT32_MAX))};
    if (area.Right >= kSheetColumns || area.Bottom >= kSheetRows)
        return refuse("The copied cells (" + std::to_string(w) + " by " + std::to_string(h) + ") do not fit between " +
                      CellName(target.Left, target.Top) + " and the sheet's end (" +
                      CellName(kSheetColumns - 1, kSheetRows - 1) + "). Nothing was pasted.");
    if (uint64_t(across) * uint64_t(down) * std::max<size_t>(clip.Cells.size(), 1) > kMaxCellsRead)
        return refuse("Filling the selection would write more than " + std::to_string(kMaxCellsRead) +
                      " cells. Nothing was pasted.");

    // A copied formula is read once, with the sheets it named as they are
    // called now; each copy then only moves its references. One that does
    // not move is the same text in every copy, held once.
    struct Copy {
        formula::FormulaCopies Moved;
        formula::StoredText Same;
        uint64_t Bytes = 0;  // what the engine holds for each copy
    };
    formula::SheetNames namesNow;
    for (const auto& sh : P->Sheets) namesNow.push_back(sh->Name);
    std::vector<std::unique_ptr<Copy>> copies(clip.Cut ? 0 : clip.Cells.size());
    for (size_t k = 0; k < copies.size(); ++k) {
        const CellData& d = std::get<2>(clip.Cells[k]);
        if (d.Kind != CellKind::Formula) continue;
        const std::string now = P->NamesNow(d.OwnInput());
        copies[k] = std::make_unique<Copy>(Copy{formula::FormulaCopies(std::string_view(now).substr(1)), {}, 0});
        if (d.OwnInput() == now)
            copies[k]->Same = d.OwnInput();
        else
            copies[k]->Same = now;
        copies[k]->Bytes = FormulaBytes(formula::ParseFormula(std::string_view(now).substr(1), sheet, namesNow));
    }

    // What the paste will hold, reckoned before anything is written: its
    // cells, their formulas (a moved formula its own text), and its step of
    // the history. A long text is held once however many cells show it. A
    // large paste is recorded as the sheet it replaces (the history keeps
    // the old sheet, which costs nothing more) rather than cell by cell.
    const uint64_t tiles = uint64_t(across) * uint64_t(down);
    uint64_t tileBytes = 0;
    for (size_t k = 0; k < clip.Cells.size(); ++k) {
        tileBytes += kPastedCellBytes;
        if (std::get<2>(clip.Cells[k]).Kind != CellKind::Formula) continue;
        if (k >= copies.size() || !copies[k]) {
            tileBytes += kFormulaBytes;  // a cut moves its formulas once
            continue;
        }
        tileBytes += copies[k]->Bytes;
        if (copies[k]->Moved.Moves() && copies[k]->Same.size() > 15) tileBytes += copies[k]->Same.size() + 1;
    }
    for (const auto& [c, r, text] : clip.Comments) tileBytes += kCommentBytes + 2 * text.size();
    const SheetData& onSheet = P->S(sheet);
    const uint64_t written = tiles * clip.Cells.size();
    uint64_t stored = 0, inTheWay = 0;
    for (auto it = onSheet.Rows.lower_bound(area.Top); it != onSheet.Rows.end() && it->first <= area.Bottom; ++it)
        for (const auto& c : it->second) inTheWay += c.first >= area.Left && c.first <= area.Right;
    // The sheet's own size matters only to a paste large enough to replace it.
    if (!clip.Cut && written >= kWholeSheetPaste)
        for (const auto& [r, rowCells] : onSheet.Rows) stored += rowCells.size();
    const bool wholeSheet = !clip.Cut && written >= kWholeSheetPaste && written >= stored;
    const uint64_t history = wholeSheet ? stored * kPastedCellBytes : (written + inTheWay) * kCellRecordBytes;
    const uint64_t need = tiles * tileBytes + history;
    if (need > kMaxPasteBytes) {
        char about[32];
        std::snprintf(about, sizeof about, "%.1f", double(need) / double(1 << 30));
        return refuse("The paste would hold about " + std::string(about) + " GB (" + std::to_string(written) +
                      " cells with their formulas and undo step), more than the " +
                      std::to_string(kMaxPasteBytes >> 30) +
                      " GB a paste may take: it was not made. Paste into fewer cells, or copy fewer.");
    }

    // A part of an array is never pasted over, nor cut away.
    if (!ArrayRefusal(sheet, area).empty() || (clip.Cut && !ArrayRefusal(clip.Sheet, clip.Range).empty()))
        return refuse(ArrayRefusal(sheet, area).empty() ? ArrayRefusal(clip.Sheet, clip.Range) : ArrayRefusal(sheet, area));

    UpdateScope u(*P);
    P->ReleaseArrays(sheet, area);
    if (clip.Cut) P->ReleaseArrays(clip.Sheet, clip.Range);
    formula::SheetNames names;
    for (const auto& sh : P->Sheets) names.push_back(sh->Name);
    auto inArea = [](const CellRange& a, int32_t c, int32_t r) { return a.Contains(c, r); };

    // A cut takes the cells as they are now, and the formulas that read
    // them (anywhere in the book) follow them.
    std::vector<std::tuple<int32_t, int32_t, CellData>> cells = clip.Cells;
    const int32_t dc = target.Left - clip.Range.Left, dr = target.Top - clip.Range.Top;
    FormulaRewrites follow;
    if (clip.Cut) {
        const SheetData& from = P->S(clip.Sheet);
        cells.clear();
        for (auto it = from.Rows.lower_bound(clip.Range.Top); it != from.Rows.end() && it->first <= clip.Range.Bottom; ++it)
            for (const auto& [col, d] : it->second)
                if (col >= clip.Range.Left && col <= clip.Range.Right)
                    cells.emplace_back(col - clip.Range.Left, it->first - clip.Range.Top, d.OwnedAt(col, it->first));
        for (auto& [c, r, d] : cells)
            if (d.Kind == CellKind::Formula) {
                std::string input = d.OwnInput();
                if (FollowMove(input, clip.Sheet, sheet, names, clip.Sheet, clip.Range, sheet, dc, dr))
                    d.SetInput(input);
            }
        for (size_t i = 0; i < P->Sheets.size(); ++i)
            for (const auto& [r, rowCells] : P->Sheets[i]->Rows)
                for (const auto& [c, d] : rowCells) {
                    if (d.Kind != CellKind::Formula) continue;
                    if (int(i) == clip.Sheet && inArea(clip.Range, c, r)) continue;
                    if (int(i) == sheet && inArea(area, c, r)) continue;
                    std::string input = d.InputAt(c, r);
                    if (!FollowMove(input, int(i), int(i), names, clip.Sheet, clip.Range, sheet, dc, dr))
                        continue;
                    CellData moved = d;
                    moved.SetInput(input);
                    follow.emplace_back(int(i), c, r, std::move(moved));
                }
    }

    // Merges in the way are split; those of the block come along.
    const SheetData& to = P->S(sheet);
    const auto overlaps = [](const CellRange& m, const CellRange& a) {
        return !(m.Right < a.Left || m.Left > a.Right || m.Bottom < a.Top || m.Top > a.Bottom);
    };
    bool mergesChange = !clip.Merges.empty();
    for (const auto& m : to.Merges) mergesChange = mergesChange || overlaps(m, area);
    if (clip.Cut && clip.Sheet != sheet)
        for (const auto& m : P->S(clip.Sheet).Merges) mergesChange = mergesChange || overlaps(m, clip.Range);
    if (mergesChange) {
        if (clip.Cut && clip.Sheet != sheet) {
            auto& from = P->BeginSheetChange(clip.Sheet).Merges;
            from.erase(std::remove_if(from.begin(), from.end(), [&](const CellRange& m) { return overlaps(m, clip.Range); }),
                       from.end());
            P->EndSheetChange({WorkbookChange::FormatChanged, clip.Sheet, clip.Range},
                              {WorkbookChange::FormatChanged, clip.Sheet, clip.Range}, false);
        }
        auto& m = P->BeginSheetChange(sheet).Merges;
        m.erase(std::remove_if(m.begin(), m.end(),
                               [&](const CellRange& x) {
                                   return overlaps(x, area) || (clip.Cut && clip.Sheet == sheet && overlaps(x, clip.Range));
                               }),
                m.end());
        for (int64_t y = 0; y < down; ++y)
            for (int64_t x = 0; x < across; ++x)
                for (const auto& cm : clip.Merges)
                    m.push_back({int32_t(area.Left + x * w + cm.Left), int32_t(area.Top + y * h + cm.Top),
                                 int32_t(area.Left + x * w + cm.Right), int32_t(area.Top + y * h + cm.Bottom)});
        P->EndSheetChange({WorkbookChange::FormatChanged, sheet, area}, {WorkbookChange::FormatChanged, sheet, area},
                          false);
    }

    // What was in the way (and a cut's source) is emptied, styles too.
    const auto empty = [&](int s, const CellRange& a) {
        const SheetData& sh = P->S(s);
        std::vector<std::pair<int32_t, int32_t>> stored;
        for (auto it = sh.Rows.lower_bound(a.Top); it != sh.Rows.end() && it->first <= a.Bottom; ++it)
            for (const auto& [col, d] : it->second)
                if (col >= a.Left && col <= a.Right) stored.emplace_back(col, it->first);
        for (auto [c, r] : stored) P->WriteCell(s, c, r, CellData{}, true);
    };
    // The copied arrays are arrays again wherever the block lands.
    const auto pasteArrays = [&] {
        if (clip.Arrays.empty()) return;
        std::vector<CellRange> arrays = P->S(sheet).Arrays;
        for (int64_t y = 0; y < down; ++y)
            for (int64_t x = 0; x < across; ++x)
                for (const auto& ca : clip.Arrays)
                    arrays.push_back({int32_t(area.Left + x * w + ca.Left), int32_t(area.Top + y * h + ca.Top),
                                      int32_t(area.Left + x * w + ca.Right), int32_t(area.Top + y * h + ca.Bottom)});
        P->SetArrays(sheet, std::move(arrays));
    };
    // Comments go with their cells: the paste's replace those in the way
    // (a cell pasted without one loses its own), and a cut's leave the
    // source.
    const CommentList notes = clip.Cut ? CommentsIn(P->S(clip.Sheet), clip.Range) : clip.Comments;
    const auto pasteComments = [&] {
        if (clip.Cut)
            for (const auto& [c, r, text] : notes) P->WriteComment(clip.Sheet, clip.Range.Left + c, clip.Range.Top + r, {});
        for (const auto& [c, r, text] : CommentsIn(P->S(sheet), area))
            P->WriteComment(sheet, area.Left + c, area.Top + r, {});
        for (int64_t y = 0; y < down; ++y)
            for (int64_t x = 0; x < across; ++x)
                for (const auto& [c, r, text] : notes)
                    P->WriteComment(sheet, int32_t(area.Left + x * w + c), int32_t(area.Top + y * h + r), text);
    };
    const auto pasted = [&](size_t k, int32_t left, int32_t top) {
        const CellData& d = std::get<2>(cells[k]);
        CellData put = d;
        if (const Copy* copy = k < copies.size() ? copies[k].get() : nullptr) {
            if (copy->Moved.Moves())
                put.SetInput("=" + copy->Moved.At(left - clip.Range.Left, top - clip.Range.Top));
            else
                put.SetInput(copy->Same);
        }
        if (put.Kind == CellKind::Formula && !put.SameInput(d)) put.ClearResult();
        return put;
    };
    if (wholeSheet) {
        // The sheet replaced by a copy holding the paste: one record, one
        // note, and every formula read anew.
        SheetData& to = P->BeginSheetChange(sheet);
        // The paste is at least as large as the sheet: a walk of all its
        // rows costs no more than the paste.
        to.Rows.EraseIf([&](auto& r) {
            if (r.first < area.Top || r.first > area.Bottom) return false;
            auto& row = r.second;
            row.erase(std::remove_if(row.begin(), row.end(),
                                     [&](const auto& c) { return c.first >= area.Left && c.first <= area.Right; }),
                      row.end());
            return row.empty();
        });
        for (int64_t y = 0; y < down; ++y)
            for (int64_t x = 0; x < across; ++x) {
                const int32_t left = int32_t(area.Left + x * w), top = int32_t(area.Top + y * h);
                for (size_t k = 0; k < cells.size(); ++k) {
                    CellData put = pasted(k, left, top);
                    if (put.Kind == CellKind::Empty && put.Style == 0) continue;
                    const auto& [c, r, d] = cells[k];
                    to.Get(left + c, top + r) = std::move(put);
                }
            }
        P->EndSheetChange({WorkbookChange::CellsChanged, sheet, area}, {WorkbookChange::CellsChanged, sheet, area}, true);
        pasteArrays();
        pasteComments();
        return true;
    }
    if (clip.Cut) empty(clip.Sheet, clip.Range);
    empty(sheet, area);
    for (int64_t y = 0; y < down; ++y)
        for (int64_t x = 0; x < across; ++x) {
            const int32_t left = int32_t(area.Left + x * w), top = int32_t(area.Top + y * h);
            for (size_t k = 0; k < cells.size(); ++k) {
                const auto& [c, r, d] = cells[k];
                P->WriteCell(sheet, left + c, top + r, pasted(k, left, top), true);
            }
        }
    pasteArrays();
    pasteComments();
    P->WriteRewrites(follow);
    if (clip.Cut) P->FollowNamesMove(clip.Sheet, clip.Range, sheet, dc, dr);
    if (clip.Cut) P->Copied = {};
    return true;
}

} // namespace platform::sheet
