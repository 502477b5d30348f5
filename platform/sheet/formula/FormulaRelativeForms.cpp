// Formulas in relative form: the key formulas equal in relative form share,
// a name's text seen from a base cell, and a formula copied by an offset.
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaLexerNames.h"

#include "platform/core/Letters.h"
#include "platform/sheet/WorkbookTypes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace platform::sheet::formula {

// Rewrites a formula's references and copies the text between them unchanged, to make a sharing
// key or a shifted text. RelativeFormKey lexes the text and leaves the key to RelativeFormKeyOf,
// which also takes a formula already lexed. NameTextFromBase and FormulaCopies gather references
// through ForEachRefToken and write them back with RefCoordsText. Off the sheet's edge the first
// wraps round, while the second writes #REF!. Text that cannot be read comes back from both as it
// was.
void RelativeFormKey(std::string_view text, int sheet, int32_t col, int32_t row, std::string& key) {
    const lex::LexedFormula lexed(text);
    RelativeFormKeyOf(lexed, sheet, col, row, key);
}

// Builds the key from the sheet, a letter for its kind, and the text with each reference's
// coordinates replaced by the mark, its shape and four numbers. Column 3 seen from column 5 adds
// ~-2, as does column 4 from column 6, so a formula filled across keeps one key.
void RelativeFormKeyOf(const lex::LexedFormula& lexed, int sheet, int32_t col, int32_t row, std::string& key) {
    const std::string_view text = lexed.Text;
    const std::vector<Token>& tokens = lexed.Tokens.V;
    key.clear();
    const auto number = [&key](int64_t v) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        key.append(buf, end);
    };
    number(sheet);
    // A text that cannot be read reads the same anywhere; one holding the
    // mark that stands for a reference below is keyed by its own cell.
    const bool readable = lexed.Readable;
    if (!readable || text.find('\x01') != std::string_view::npos) {
        key.push_back(readable ? 'P' : 'F');
        if (readable) {
            number(col);
            // The comma keeps column 1, row 12 apart from column 11, row 2.
            key.push_back(',');
            number(row);
        }
        key.push_back(':');
        key.append(text);
        return;
    }
    key.push_back('R');
    size_t at = 0;
    for (const Token& t : tokens) {
        if (t.K != Token::Kind::Ref) continue;
        const RefToken& r = t.R;
        key.append(text.substr(at, r.CoordsAt - at));
        key.push_back('\x01');
        key.push_back(char('0' + int(r.S)));
        const auto part = [&](int32_t v, bool moves, int32_t from) {
            // The sign keeps a distance of 0 apart from a fixed place 0, and parts each number
            // from the one before.
            key.push_back(moves ? '~' : '$');
            number(moves ? int64_t(v) - from : int64_t(v));
        };
        part(r.Col1, ColMoves(r, r.AbsCol1), col);
        part(r.Row1, RowMoves(r, r.AbsRow1), row);
        part(r.Col2, ColMoves(r, r.AbsCol2), col);
        part(r.Row2, RowMoves(r, r.AbsRow2), row);
        at = r.End;
    }
    key.append(text.substr(at));
}

std::string NameTextFromBase(std::string_view text, int32_t col, int32_t row) {
    std::vector<RefToken> refs;
    if (!ForEachRefToken(text, [&refs](const RefToken& t) { refs.push_back(t); })) return std::string(text);
    const auto back = [](int32_t& v, bool moves, int32_t by, int32_t size) {
        // C++ remainders keep the sign, hence the added size: on an axis of 100, place 0 less 2
        // gives -2, then 98.
        if (moves) v = int32_t(((int64_t(v) - by) % size + size) % size);
    };
    std::string out;
    size_t at = 0;
    for (RefToken t : refs) {
        back(t.Col1, ColMoves(t, t.AbsCol1), col, kSheetColumns);
        back(t.Col2, ColMoves(t, t.AbsCol2), col, kSheetColumns);
        back(t.Row1, RowMoves(t, t.AbsRow1), row, kSheetRows);
        back(t.Row2, RowMoves(t, t.AbsRow2), row, kSheetRows);
        out.append(text.substr(at, t.CoordsAt - at));
        out += RefCoordsText(t);
        at = t.End;
    }
    out.append(text.substr(at));
    return out;
}

std::string FormulaCopiedBy(std::string_view text, int32_t dc, int32_t dr) { return FormulaCopies(text).At(dc, dr); }

// Reads the text once, so that At can be called for many offsets without tokenizing again; the
// stored references are positions in Text_.
FormulaCopies::FormulaCopies(std::string_view text) : Text_(text) {
    Read_ = ForEachRefToken(text, [&](const RefToken& t) {
        Refs_.push_back(t);
        // An axis the shape lacks must not count: whole rows do not move because their column
        // flags are unset.
        const bool cols = t.S != RefToken::Shape::Rows, rows = t.S != RefToken::Shape::Columns;
        Moves_ = Moves_ || (cols && (!t.AbsCol1 || !t.AbsCol2)) || (rows && (!t.AbsRow1 || !t.AbsRow2));
    });
    if (!Read_) Refs_.clear(), Moves_ = false;
}

std::string FormulaCopies::At(int32_t dc, int32_t dr) const {
    if (!Moves_ || (dc == 0 && dr == 0)) return Text_;
    const std::string_view text(Text_);
    std::string out;
    out.reserve(text.size() + 8);
    size_t at = 0;
    for (const RefToken& t : Refs_) {
        // The move is made on a copy, since Refs_ serves later calls too.
        RefToken m = t;
        bool off = false;
        const auto move = [&](int32_t& v, bool absolute, int32_t by, int32_t size) {
            if (absolute) return;
            const int64_t to = int64_t(v) + by;
            // One corner off the sheet spoils the whole reference: column 1 moved by -3 lands on
            // -2. The clamp below only keeps the number in range, as it is not written then.
            off = off || to < 0 || to >= size;
            v = int32_t(std::clamp<int64_t>(to, 0, size - 1));
        };
        if (t.S != RefToken::Shape::Rows) {
            move(m.Col1, t.AbsCol1, dc, kSheetColumns);
            move(m.Col2, t.AbsCol2, dc, kSheetColumns);
        }
        if (t.S != RefToken::Shape::Columns) {
            move(m.Row1, t.AbsRow1, dr, kSheetRows);
            move(m.Row2, t.AbsRow2, dr, kSheetRows);
        }
        if (off) {
            // Copying stops at Begin, not CoordsAt, so #REF! also replaces what stands before the
            // coordinates, such as a sheet name.
            out.append(text.substr(at, t.Begin - at));
            out += "#REF!";
        } else {
            out.append(text.substr(at, t.CoordsAt - at));
            out += RefCoordsText(m);
        }
        at = t.End;
    }
    out.append(text.substr(at));
    return out;
}

} // namespace platform::sheet::formula
