#include "platform/sheet/formula/FormulaParse.h"

#include "platform/core/Letters.h"
#include "platform/sheet/WorkbookTypes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace platform::sheet::formula {

namespace {

// A vowel followed by a combining macron (U+0304) as the one letter it
// shows, so that a name typed either way is the same name.
std::string ComposedMacrons(std::string_view text) {
    static const char32_t kBase[] = U"AEIOUaeiou";
    static const char32_t kWith[] = {0x100, 0x112, 0x12A, 0x14C, 0x16A, 0x101, 0x113, 0x12B, 0x14D, 0x16B};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 0;
        char32_t cp = platform::LetterAt(text, i, &n);
        if (n == 0) n = 1;
        size_t m = 0;
        if (i + n < text.size() && platform::LetterAt(text, i + n, &m) == 0x304)
            for (size_t k = 0; k < 10; ++k)
                if (kBase[k] == cp) {
                    cp = kWith[k];
                    n += m;
                    break;
                }
        platform::AppendLetter(out, cp);
        i += n;
    }
    return out;
}

} // namespace

std::string SheetNameKey(std::string_view name) { return platform::UpperCaseLetters(ComposedMacrons(name)); }

namespace {
size_t NodesBelow(const Node& n) {
    size_t count = 0;
    for (const Node& k : n.Kids()) count += 1 + NodesBelow(k);
    return count;
}
} // namespace

void PackTree(Node& root) {
    if (root.Leaf() || root.Kids().empty()) return;
    const size_t total = NodesBelow(root);
    if (total >= NodeList::kPacked) return;
    Node* block = static_cast<Node*>(::operator new(total * sizeof(Node)));
    // Level by level: each node's operands side by side, the root's first.
    NodeList& top = root.Kids();
    size_t used = top.size();
    for (size_t i = 0; i < top.size(); ++i) new (block + i) Node(std::move(top[i]));
    for (size_t j = 0; j < used; ++j) {
        if (block[j].Leaf()) continue;
        NodeList& kids = block[j].Kids();
        if (kids.empty()) continue;
        for (size_t i = 0; i < kids.size(); ++i) new (block + used + i) Node(std::move(kids[i]));
        const uint32_t size = kids.Size_;
        kids = NodeList();
        kids.Data_ = block + used, kids.Size_ = size, kids.Cap_ = NodeList::kBorrowed;
        used += size;
    }
    const uint32_t size = top.Size_;
    top = NodeList();
    top.Data_ = block, top.Size_ = size, top.Cap_ = NodeList::kPacked;
}

int FindSheet(const SheetNames& names, std::string_view name) {
    const std::string want = SheetNameKey(name);
    for (size_t i = 0; i < names.size(); ++i)
        if (SheetNameKey(names[i]) == want) return int(i);
    return -1;
}

namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsColumnLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
// Letters of names: function names ("LOG10", "T.TEST") and unquoted sheet
// names ("Café").
bool IsNameChar(char c) {
    return IsColumnLetter(c) || IsDecimalDigit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

struct Token {
    enum class Kind : uint8_t {
        Number, Text, Boolean, Err, Ref, Name, Func, Open, Close, Comma, Colon, Operator, Constant, End
    };
    // Its own: a token made in a list (emplace_back()) is then not cleared
    // byte by byte before its members are set.
    Token() {}
    Kind K = Kind::End;
    double Num = 0;
    std::string Text;  // a text literal, a function's name, an operator ("<=")
    Error E = Error::Value;
    RefToken R;
    size_t At = 0, Size = 0;  // the token's bytes in the text
    // An array constant, and the bytes of its truth values and errors (a
    // book stores them in capitals).
    std::shared_ptr<const Array> Arr;
    std::vector<std::pair<size_t, size_t>> Capitals;
};

// A list of tokens taken from those the thread used before and given back
// after: a formula is read several times on its way in (its look, its
// references, its key, its tree), and a list grown once costs no more
// allocations. A list taken while another is in use (a visitor that reads
// formulas) is a list of its own.
class TokenList {
public:
    TokenList() {
        std::vector<std::vector<Token>>& free = Free();
        if (!free.empty()) {
            V = std::move(free.back());
            free.pop_back();
        }
    }
    ~TokenList() {
        V.clear();
        if (V.capacity() <= kKept && Free().size() < 8) Free().push_back(std::move(V));
    }
    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;
    std::vector<Token> V;

private:
    static constexpr size_t kKept = 256;  // a long formula's list is not held on to
    static std::vector<std::vector<Token>>& Free() {
        thread_local std::vector<std::vector<Token>> free;
        return free;
    }
};

// One end of a reference: "$A$1", "A", "$3".
struct Corner {
    bool HasCol = false, HasRow = false, AbsCol = false, AbsRow = false;
    int32_t Col = 0, Row = 0;
    size_t End = 0;
    bool Valid = true;  // within the sheet
};

bool ReadCorner(std::string_view s, size_t i, Corner& c) {
    size_t k = i;
    bool absCol = false;
    if (k < s.size() && s[k] == '$') absCol = true, ++k;
    size_t letters = 0;
    int64_t col = 0;
    while (k < s.size() && IsColumnLetter(s[k])) {
        if (letters < 4) col = col * 26 + ((s[k] & ~0x20) - 'A' + 1);  // a letter in capitals
        ++k, ++letters;
    }
    bool absRow = false;
    if (letters > 0 && k < s.size() && s[k] == '$') absRow = true, ++k;
    if (letters == 0 && absCol) absRow = true, absCol = false;  // "$3"
    size_t digits = 0;
    int64_t row = 0;
    while (k < s.size() && IsDecimalDigit(s[k])) {
        if (digits < 9) row = row * 10 + (s[k] - '0');
        ++k, ++digits;
    }
    if (letters == 0 && digits == 0) return false;
    if (absRow && digits == 0) return false;  // "A$"
    c.HasCol = letters > 0;
    c.HasRow = digits > 0;
    c.AbsCol = absCol;
    c.AbsRow = absRow;
    c.Col = int32_t(std::min<int64_t>(col, kSheetColumns + 1)) - 1;
    c.Row = int32_t(std::min<int64_t>(row, kSheetRows + 1)) - 1;
    c.Valid = (!c.HasCol || (letters <= 3 && col >= 1 && col <= kSheetColumns)) &&
              (!c.HasRow || (row >= 1 && row <= kSheetRows));
    c.End = k;
    return true;
}

// The coordinates of a reference at i: a cell, an area, whole columns or
// whole rows; false when there is none there (or one past the sheet, which
// reads as a name).
bool ReadCoords(std::string_view s, size_t i, RefToken& t, size_t& end) {
    Corner a;
    if (!ReadCorner(s, i, a)) return false;
    size_t k = a.End;
    Corner b;
    bool pair = false;
    // "A1:A5", "A1 : A5"; not "A1:Sheet2!B2", whose far end names a sheet
    // (a range of two references).
    size_t colon = k;
    while (colon < s.size() && IsBlankChar(s[colon])) ++colon;
    if (colon < s.size() && s[colon] == ':') {
        size_t far = colon + 1;
        while (far < s.size() && IsBlankChar(s[far])) ++far;
        if (ReadCorner(s, far, b) && a.HasCol == b.HasCol && a.HasRow == b.HasRow &&
            !(b.End < s.size() && s[b.End] == '!'))
            pair = true, t.Joint = std::string(s.substr(a.End, far - a.End));
    }
    if (!pair && !(a.HasCol && a.HasRow)) return false;
    if (pair) k = b.End;
    // A reference ends where a name would not go on.
    if (k < s.size() && (IsNameChar(s[k]) || s[k] == '$' || s[k] == '(')) return false;
    if (!a.Valid || (pair && !b.Valid)) return false;
    if (!pair) b = a;
    t.S = !pair ? RefToken::Shape::Cell
          : a.HasCol && a.HasRow ? RefToken::Shape::Area
          : a.HasCol ? RefToken::Shape::Columns
                     : RefToken::Shape::Rows;
    t.Col1 = a.HasCol ? a.Col : 0;
    t.Row1 = a.HasRow ? a.Row : 0;
    t.Col2 = b.HasCol ? b.Col : kSheetColumns - 1;
    t.Row2 = b.HasRow ? b.Row : kSheetRows - 1;
    if (t.S == RefToken::Shape::Rows) t.Col1 = 0;
    if (t.S == RefToken::Shape::Columns) t.Row1 = 0;
    t.AbsCol1 = a.AbsCol, t.AbsRow1 = a.AbsRow, t.AbsCol2 = b.AbsCol, t.AbsRow2 = b.AbsRow;
    end = k;
    return true;
}

constexpr const char* kErrorLiterals[] = {"#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#CALC!"};

// An error literal at i ("#N/A", any case): its length, 0 for none.
size_t ReadErrorLiteral(std::string_view s, size_t i, Error& e) {
    for (const char* lit : kErrorLiterals) {
        const size_t n = std::char_traits<char>::length(lit);
        if (s.size() - i >= n && strncasecmp(s.data() + i, lit, n) == 0) {
            ParseErrorText(std::string_view(lit, n), e);
            return n;
        }
    }
    return 0;
}

// A number at i ("12", "1.5", ".5", "1E-3"); false when there are no digits.
bool ReadNumberAt(std::string_view s, size_t& i, double& out) {
    size_t k = i, digits = 0;
    while (k < s.size() && IsDecimalDigit(s[k])) ++k, ++digits;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && IsDecimalDigit(s[k])) ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        size_t j = k + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t ed = 0;
        while (j < s.size() && IsDecimalDigit(s[j])) ++j, ++ed;
        if (ed > 0) k = j;
    }
    // Rounded as strtod rounds, without a copy of the digits; past the
    // range of a double strtod gives what it gives (infinity, zero).
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + k, out);
    if (ec != std::errc() || end != s.data() + k) out = std::strtod(std::string(s.substr(i, k - i)).c_str(), nullptr);
    i = k;
    return true;
}

// A text literal at s[i] == '"' ("" a quote inside); false when it is open.
bool ReadTextLiteral(std::string_view s, size_t& i, std::string& text) {
    ++i;
    for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
                text += '"';
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        text += s[i++];
    }
}

// An array constant at s[i] == '{': numbers (with a sign), texts, truth
// values and errors, "," between columns and ";" between rows, every row as
// long as the first. False for anything else inside ("{A1}", "{1,,2}",
// "{{1}}", "{1+1}", a ragged row), and (tooLarge set) past the elements an
// array holds: such a constant costs no more than its text to refuse.
bool ReadArrayConstant(std::string_view s, size_t& i, Token& t, bool& tooLarge) {
    auto a = std::make_shared<Array>();
    int64_t cols = 0, col = 0;
    ++i;
    for (;;) {
        while (i < s.size() && IsBlankChar(s[i])) ++i;
        if (i >= s.size()) return false;
        const char c = s[i];
        Value v;
        if (c == '"') {
            std::string text;
            if (!ReadTextLiteral(s, i, text)) return false;
            v = Value::Str(std::move(text));
        } else if (c == '#') {
            Error e{};
            const size_t n = ReadErrorLiteral(s, i, e);
            if (n == 0) return false;
            t.Capitals.emplace_back(i, n);
            v = Value::Fail(e);
            i += n;
        } else if (c == '-' || c == '+' || IsDecimalDigit(c) || c == '.') {
            const bool negative = c == '-';
            if (c == '-' || c == '+') ++i;
            double d = 0;
            if (!ReadNumberAt(s, i, d)) return false;
            v = Value::Number(negative ? -d : d);
        } else {
            size_t end = i;
            while (end < s.size() && IsNameChar(s[end])) ++end;
            const std::string_view name = s.substr(i, end - i);
            if (name.size() == 4 && strncasecmp(name.data(), "TRUE", 4) == 0)
                v = Value::Boolean(true);
            else if (name.size() == 5 && strncasecmp(name.data(), "FALSE", 5) == 0)
                v = Value::Boolean(false);
            else
                return false;
            t.Capitals.emplace_back(i, name.size());
            i = end;
        }
        if (int64_t(a->Cells.size()) >= kMaxArrayCells) {
            tooLarge = true;
            return false;
        }
        a->Cells.push_back(std::move(v));
        ++col;
        while (i < s.size() && IsBlankChar(s[i])) ++i;
        if (i >= s.size()) return false;
        if (s[i] == ',') {
            ++i;
            continue;
        }
        if (s[i] != ';' && s[i] != '}') return false;
        if (cols == 0) cols = col;
        if (col != cols) return false;
        col = 0;
        if (s[i++] == '}') break;
    }
    a->Cols = int32_t(cols);
    a->Rows = int32_t(int64_t(a->Cells.size()) / cols);
    t.Arr = std::move(a);
    return true;
}

// A defined name of a sheet after its "!" at i ("Costs!Rate"): the token
// made a name with its sheet, i past it; false for none there.
bool ReadSheetsName(std::string_view s, size_t& i, Token& t) {
    size_t end = i;
    while (end < s.size() && IsNameChar(s[end])) ++end;
    if (end == i || IsDecimalDigit(s[i]) || s[i] == '.' || (end < s.size() && s[end] == '(')) return false;
    t.K = Token::Kind::Name;
    t.Text = std::string(s.substr(i, end - i));
    i = end;
    return true;
}

// The text as tokens; false when it cannot be read (tooLarge: an array
// constant past the elements an array holds).
bool Tokenize(std::string_view s, std::vector<Token>& out, bool* tooLarge = nullptr) {
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlankChar(s[i])) ++i;
        // Built in its place: a token holds strings that a move would copy
        // field by field.
        Token& t = out.emplace_back();
        if (i >= s.size()) return true;
        const char c = s[i];
        const size_t start = i;
        if (c == '"') {
            std::string text;
            if (!ReadTextLiteral(s, i, text)) return false;
            t.K = Token::Kind::Text;
            t.Text = std::move(text);
        } else if (c == '#') {
            const size_t n = ReadErrorLiteral(s, i, t.E);
            if (n == 0) return false;
            t.K = Token::Kind::Err;
            i += n;
        } else if (c == '{') {
            bool large = false;
            if (!ReadArrayConstant(s, i, t, large)) {
                if (tooLarge) *tooLarge = large;
                return false;
            }
            t.K = Token::Kind::Constant;
        } else if (c == '\'') {
            // A quoted sheet name ('' a quote inside), then "!" and coordinates.
            std::string name;
            ++i;
            for (;;) {
                if (i >= s.size()) return false;
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        name += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += s[i++];
            }
            if (i >= s.size() || s[i] != '!') return false;
            size_t end = 0;
            if (!ReadCoords(s, i + 1, t.R, end)) {
                ++i;
                t.R.CoordsAt = i;
                if (!ReadSheetsName(s, i, t)) return false;
                t.R.HasSheet = true;
                t.R.SheetName = std::move(name);
                t.At = start;
                t.Size = i - start;
                continue;
            }
            t.K = Token::Kind::Ref;
            t.R.HasSheet = true;
            t.R.SheetName = std::move(name);
            t.R.CoordsAt = i + 1;
            t.R.Begin = start;
            t.R.End = end;
            i = end;
        } else if (IsDecimalDigit(c) || c == '.' || c == '$' || IsNameChar(c)) {
            size_t end = 0;
            size_t nameEnd = i;
            while (nameEnd < s.size() && IsNameChar(s[nameEnd])) ++nameEnd;
            size_t after = nameEnd;
            while (after < s.size() && IsBlankChar(s[after])) ++after;
            const bool startsName = c != '$' && !IsDecimalDigit(c) && c != '.';
            if (startsName && after < s.size() && s[after] == '(') {
                t.K = Token::Kind::Func;
                t.Text = std::string(s.substr(i, nameEnd - i));
                i = after + 1;
            } else if (startsName && nameEnd < s.size() && s[nameEnd] == '!') {
                t.R.HasSheet = true;
                t.R.SheetName = std::string(s.substr(i, nameEnd - i));
                if (ReadCoords(s, nameEnd + 1, t.R, end)) {
                    t.K = Token::Kind::Ref;
                    t.R.CoordsAt = nameEnd + 1;
                    t.R.Begin = start;
                    t.R.End = end;
                    i = end;
                } else {
                    i = nameEnd + 1;
                    t.R.CoordsAt = i;
                    if (!ReadSheetsName(s, i, t)) return false;
                }
            } else if (c != '.' && ReadCoords(s, i, t.R, end)) {
                t.K = Token::Kind::Ref;
                t.R.CoordsAt = i;
                t.R.Begin = start;
                t.R.End = end;
                i = end;
            } else if (IsDecimalDigit(c) || c == '.') {
                if (!ReadNumberAt(s, i, t.Num)) return false;
                t.K = Token::Kind::Number;
            } else if (c == '$') {
                return false;
            } else {
                const std::string_view name = s.substr(i, nameEnd - i);
                if (name.size() == 4 && strncasecmp(name.data(), "TRUE", 4) == 0) {
                    t.K = Token::Kind::Boolean;
                    t.Num = 1;
                } else if (name.size() == 5 && strncasecmp(name.data(), "FALSE", 5) == 0) {
                    t.K = Token::Kind::Boolean;
                } else {
                    t.K = Token::Kind::Name;
                    t.Text = std::string(name);
                }
                i = nameEnd;
            }
        } else if (c == '(') {
            t.K = Token::Kind::Open, ++i;
        } else if (c == ')') {
            t.K = Token::Kind::Close, ++i;
        } else if (c == ',') {
            t.K = Token::Kind::Comma, ++i;
        } else if (c == ':') {
            t.K = Token::Kind::Colon, ++i;
        } else if (c == '<' && i + 1 < s.size() && (s[i + 1] == '=' || s[i + 1] == '>')) {
            t.K = Token::Kind::Operator, t.Text = std::string(s.substr(i, 2)), i += 2;
        } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '=') {
            t.K = Token::Kind::Operator, t.Text = ">=", i += 2;
        } else if (std::char_traits<char>::find("+-*/^&=<>%", 10, c)) {
            t.K = Token::Kind::Operator, t.Text = std::string(1, c), ++i;
        } else {
            return false;
        }
        t.At = start;
        t.Size = i - start;
    }
}

// Which parts of a reference token move with its formula: "$" parts stay,
// and so do the rows of whole columns and the columns of whole rows.
bool ColMoves(const RefToken& t, bool abs) { return t.S != RefToken::Shape::Rows && !abs; }
bool RowMoves(const RefToken& t, bool abs) { return t.S != RefToken::Shape::Columns && !abs; }
// The moving edges of the cells the token names (each edge from the corner
// that gives it).
uint8_t EdgesMoving(const RefToken& t) {
    const bool c1 = ColMoves(t, t.AbsCol1), c2 = ColMoves(t, t.AbsCol2);
    const bool r1 = RowMoves(t, t.AbsRow1), r2 = RowMoves(t, t.AbsRow2);
    const bool colsInOrder = t.Col1 <= t.Col2, rowsInOrder = t.Row1 <= t.Row2;
    uint8_t m = 0;
    if (colsInOrder ? c1 : c2) m |= kMovesLeft;
    if (colsInOrder ? c2 : c1) m |= kMovesRight;
    if (rowsInOrder ? r1 : r2) m |= kMovesTop;
    if (rowsInOrder ? r2 : r1) m |= kMovesBottom;
    return m;
}
// The moving edges of a reference made as the span of others (each part's
// moving edges given): it moves as its parts when every part moves whole
// or stays in each direction, alike; otherwise (a part whose two sides
// move apart and may cross, parts that move differently) the span at
// another cell is not the span moved, and this answers false.
bool SpanMoves(const uint8_t* parts, size_t count, uint8_t& out) {
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t m = parts[i];
        if (bool(m & kMovesLeft) != bool(m & kMovesRight) || bool(m & kMovesTop) != bool(m & kMovesBottom))
            return false;
        if (i > 0 && m != out) return false;
        out = m;
    }
    return true;
}

class Parser {
public:
    Parser(const std::vector<Token>& tokens, int sheet, const SheetNames& names, Parsed& out,
           const NameLookup* defined, int nameDepth, size_t& namesRead, int32_t col, int32_t row)
        : T(tokens), Sheet(sheet), Names(names), Out(out), Defined(defined), NameDepth(nameDepth),
          NamesRead(namesRead), Col(col), Row(row) {}

    bool Run() {
        Out.Root = Level(0);
        if (Failed) return false;
        return Peek().K == Token::Kind::End;
    }
    bool TooDeep = false;
    // A reference made from others that does not move as they do: read at
    // another cell, the tree would name other cells than that cell's text.
    bool Unshared = false;

private:
    const std::vector<Token>& T;
    size_t Pos = 0;
    int Sheet;
    const SheetNames& Names;
    Parsed& Out;
    const NameLookup* Defined;
    int NameDepth;
    size_t& NamesRead;  // names read for the whole formula, names inside names too
    int32_t Col, Row;   // the formula's own cell: where a name's relative parts count from
    int Depth = 0;
    bool Failed = false;

    const Token& Peek() const { return T[Pos]; }
    void Next() {
        if (Pos + 1 < T.size()) ++Pos;
    }
    Node Fail() {
        Failed = true;
        return {};
    }
    bool Enter() {
        if (++Depth > kMaxNesting) {
            TooDeep = true;
            Failed = true;
            return false;
        }
        return true;
    }

    // Levels of "%" and ranges made of others in a tree (signs, brackets
    // and calls count as they open); the walk stops past the limit.
    static int Levels(const Node& n, int limit) {
        int below = 0;
        for (const Node& k : n.Kids()) {
            below = std::max(below, Levels(k, limit - 1));
            if (below >= limit) break;
        }
        return below + (n.K == Node::Kind::Percent || n.K == Node::Kind::Range ? 1 : 0);
    }
    // Whether `n` wrapped `more` levels deeper still nests within the limit
    // where it stands.
    bool Deepen(const Node& n, size_t more) {
        if (more > size_t(kMaxNesting) || Depth + int(more) + Levels(n, kMaxNesting + 1) > kMaxNesting) {
            TooDeep = true;
            Failed = true;
            return false;
        }
        return true;
    }

    // The operator at hand if it belongs to the level: comparisons (0),
    // "&" (1), "+ -" (2), "* /" (3), "^" (4).
    bool LevelOp(int level, Op& op) const {
        const Token& t = Peek();
        if (t.K != Token::Kind::Operator) return false;
        const std::string& o = t.Text;
        switch (level) {
        case 0:
            if (o == "=") return op = Op::Eq, true;
            if (o == "<>") return op = Op::Ne, true;
            if (o == "<") return op = Op::Lt, true;
            if (o == ">") return op = Op::Gt, true;
            if (o == "<=") return op = Op::Le, true;
            if (o == ">=") return op = Op::Ge, true;
            return false;
        case 1: return o == "&" ? (op = Op::Concat, true) : false;
        case 2:
            if (o == "+") return op = Op::Add, true;
            if (o == "-") return op = Op::Sub, true;
            return false;
        case 3:
            if (o == "*") return op = Op::Mul, true;
            if (o == "/") return op = Op::Div, true;
            return false;
        case 4: return o == "^" ? (op = Op::Pow, true) : false;
        }
        return false;
    }

    // One precedence level: a chain of operands is kept flat, so a long sum
    // costs no depth.
    Node Level(int level) {
        if (level == 5) return Unary();
        Node first = Level(level + 1);
        Op op{};
        if (Failed || !LevelOp(level, op)) return first;
        Node chain;
        chain.K = Node::Kind::Chain;
        chain.Kids().push_back(std::move(first));
        while (LevelOp(level, op)) {
            Next();
            chain.Kids().push_back(Level(level + 1));
            chain.Kids().back().Before = op;
            if (Failed) return {};
        }
        chain.Kids().shrink_to_fit();
        return chain;
    }

    Node Unary() {
        const Token& t = Peek();
        if (t.K == Token::Kind::Operator && (t.Text == "-" || t.Text == "+")) {
            const bool neg = t.Text == "-";
            if (!Enter()) return {};
            Next();
            Node n;
            n.K = neg ? Node::Kind::Neg : Node::Kind::Plus;
            n.Kids().push_back(Unary());
            --Depth;
            return Failed ? Node{} : n;
        }
        const size_t refsBefore = Out.Refs.size();
        // Only references, calls and parentheses may answer a reference.
        // An error in place of a reference ("A1:#REF!", a sheet deleted)
        // makes the range that error.
        const auto mayRefer = [this] {
            const Token::Kind k = Peek().K;
            return k == Token::Kind::Ref || k == Token::Kind::Func || k == Token::Kind::Open || k == Token::Kind::Err ||
                   k == Token::Kind::Name;
        };
        const bool leftMayRefer = mayRefer();
        Node p = Primary();
        if (!Failed && Peek().K == Token::Kind::Colon) {
            if (!leftMayRefer) return Fail();
            // "A1:INDEX(A1:A10,3)": the range of what both sides answer.
            // The formula reads at most the span of every reference named
            // on either side, sheet by sheet.
            while (!Failed && Peek().K == Token::Kind::Colon) {
                Next();
                if (!mayRefer() || !Deepen(p, 1)) return Fail();
                Node range;
                range.K = Node::Kind::Range;
                range.Kids().push_back(std::move(p));
                range.Kids().push_back(Primary());
                p = std::move(range);
            }
            if (Failed) return {};
            std::vector<Ref> spans;
            std::vector<std::vector<uint8_t>> parts;
            for (size_t i = refsBefore; i < Out.Refs.size(); ++i) {
                const Ref& r = Out.Refs[i];
                auto it = std::find_if(spans.begin(), spans.end(), [&](const Ref& s) { return s.Sheet == r.Sheet; });
                if (it == spans.end()) {
                    spans.push_back(r);
                    parts.push_back({Out.RefMoves[i]});
                    continue;
                }
                parts[size_t(it - spans.begin())].push_back(Out.RefMoves[i]);
                it->Left = std::min(it->Left, r.Left), it->Top = std::min(it->Top, r.Top);
                it->Right = std::max(it->Right, r.Right), it->Bottom = std::max(it->Bottom, r.Bottom);
            }
            for (size_t k = 0; k < spans.size(); ++k) {
                uint8_t m = 0;
                if (!SpanMoves(parts[k].data(), parts[k].size(), m)) m = 0, Unshared = true;
                Out.Refs.push_back(spans[k]);
                Out.RefMoves.push_back(m);
            }
        }
        // Each "%" wraps what it follows one level deeper, as a sign does:
        // a long run of them nests as deep as brackets would.
        if (!Failed && Peek().K == Token::Kind::Operator && Peek().Text == "%") {
            size_t count = 0;
            for (size_t i = Pos; T[i].K == Token::Kind::Operator && T[i].Text == "%" && i + 1 < T.size(); ++i) ++count;
            if (!Deepen(p, count)) return {};
        }
        while (!Failed && Peek().K == Token::Kind::Operator && Peek().Text == "%") {
            Next();
            Node n;
            n.K = Node::Kind::Percent;
            n.Kids().push_back(std::move(p));
            p = std::move(n);
        }
        return p;
    }

    static Node Literal(Value v) {
        Node n;
        n.Lit = std::move(v);
        return n;
    }

    // A reference token's cells; false for a sheet of no such name.
    bool Resolve(const RefToken& r, Ref& out) {
        int sheet = Sheet;
        if (r.HasSheet) {
            sheet = FindSheet(Names, r.SheetName);
            if (sheet < 0) return false;
        }
        int32_t c1 = r.Col1, c2 = r.Col2, r1 = r.Row1, r2 = r.Row2;
        if (NameDepth > 0) {
            // A name keeps its relative parts as seen from A1: from the cell
            // using it they count from that cell, round the sheet's edge as
            // a spreadsheet wraps them. The tree then names other cells at
            // each cell, and is read for its cell alone.
            const auto from = [this](int32_t& v, bool moves, int32_t by, int32_t size) {
                if (!moves) return;
                v = int32_t((int64_t(v) + by) % size);
                Unshared = true;
            };
            from(c1, ColMoves(r, r.AbsCol1), Col, kSheetColumns);
            from(c2, ColMoves(r, r.AbsCol2), Col, kSheetColumns);
            from(r1, RowMoves(r, r.AbsRow1), Row, kSheetRows);
            from(r2, RowMoves(r, r.AbsRow2), Row, kSheetRows);
        }
        out.Sheet = sheet;
        out.Left = std::min(c1, c2);
        out.Right = std::max(c1, c2);
        out.Top = std::min(r1, r2);
        out.Bottom = std::max(r1, r2);
        return true;
    }

    // SUMIF(A1:A3,">0",B1) sums B1:B3, the sum range as large as the
    // range judged from the cell given: the formula names all of it.
    static bool IsIndex(const Node& call) { return call.Fn() && std::string_view(call.Fn()->Name) == "INDEX"; }

    // INDEX((A1:B2,D1:E2),row,column,area): the row, column and area come
    // first, each left out where the formula leaves it out, then the areas.
    static void AreasOfIndex(Node& call) {
        if (!IsIndex(call) || call.Kids().empty() || call.Kids()[0].K != Node::Kind::Union) return;
        // Too many arguments: refused as INDEX refuses them.
        if (call.Kids().size() > 4) return;
        Node areas = std::move(call.Kids()[0]);
        NodeList kids;
        for (size_t i = 1; i < call.Kids().size(); ++i) kids.push_back(std::move(call.Kids()[i]));
        while (kids.size() < 3) {
            Node empty;
            empty.K = Node::Kind::Empty;
            kids.push_back(std::move(empty));
        }
        for (auto& k : areas.Kids()) kids.push_back(std::move(k));
        call.Kids() = std::move(kids);
        call.SetFn(IndexOfAreasFunction());
    }

    void NameSummedCells(const Node& call) {
        if (!call.Fn() || call.Kids().size() != 3 || call.Kids()[0].K != Node::Kind::Ref ||
            call.Kids()[2].K != Node::Kind::Ref)
            return;
        const std::string_view name = call.Fn()->Name;
        if (name != "SUMIF" && name != "AVERAGEIF") return;
        const Ref& judged = call.Kids()[0].R;
        Ref sum = call.Kids()[2].R;
        const int64_t right = int64_t(sum.Left) + judged.Width() - 1, bottom = int64_t(sum.Top) + judged.Height() - 1;
        sum.Right = int32_t(std::min<int64_t>(right, kSheetColumns - 1));
        sum.Bottom = int32_t(std::min<int64_t>(bottom, kSheetRows - 1));
        // At another cell the cells summed are the summed cell moved, as
        // large as the judged range moved there.
        const uint8_t judgedMoves = call.Kids()[0].Moves, sumMoves = call.Kids()[2].Moves;
        uint8_t m = 0;
        const bool follows = WidenedMoves(judgedMoves, judged, sumMoves, m);
        if (sum == call.Kids()[2].R) {
            // Named already, wherever it moves to (both change alike: the
            // same sizes everywhere).
            if ((follows && m == sumMoves) || judgedMoves == sumMoves) return;
        }
        // Cut at the sheet's edge here, it would not be cut alike elsewhere.
        const bool cut = right != sum.Right || bottom != sum.Bottom;
        if (follows && (m == 0 || !cut))
            Out.RefMoves.push_back(m);
        else
            Out.RefMoves.push_back(0), Unshared = true;
        Out.Refs.push_back(sum);
    }

    // The moving edges of SUMIF's summed cells made from the summed cell
    // (its edges moving as `sum`) and the judged range (as `judged`), or
    // false where they cannot be told by edges: the summed cell changing
    // its size, the judged range shrinking as it moves, or growing from
    // an edge it could cross, or growing while the summed cell moves too.
    static bool WidenedMoves(uint8_t judged, const Ref& judgedAt, uint8_t sum, uint8_t& out) {
        out = 0;
        const auto side = [&](uint8_t lo, uint8_t hi, int32_t judgedLo) {
            const bool sLo = sum & lo, sHi = sum & hi, jLo = judged & lo, jHi = judged & hi;
            if (sLo != sHi) return false;
            if (sLo) out |= lo;
            if (jLo == jHi) {
                if (sLo) out |= hi;
                return true;
            }
            // Grows from the sheet's first row or column: never crosses.
            if (jLo || judgedLo != 0 || sLo) return false;
            out |= hi;
            return true;
        };
        return side(kMovesLeft, kMovesRight, judgedAt.Left) && side(kMovesTop, kMovesBottom, judgedAt.Top);
    }

    // Every reference of a name's tree stays where the name puts it.
    static void Fix(Node& n) {
        n.Moves = 0;
        for (Node& k : n.Kids()) Fix(k);
    }

    // A defined name: the tree of what it stands for, read on its own sheet.
    Node DefinedName(std::string_view name, int from) {
        std::string text;
        int readOn = from;
        if (!Defined || NameDepth >= kMaxNameDepth || !Defined->FindName(name, from, text, readOn))
            return Literal(Value::Fail(Error::Name));
        // Names made of names several times over grow as a power: past the
        // limit the formula is too much work to read ("#CALC!").
        if (++NamesRead > kMaxNamesRead) {
            TooDeep = true;
            return Fail();
        }
        Parsed inner = ParseNamed(text, readOn, Names, Defined, NameDepth + 1, NamesRead, Col, Row);
        // A name nested too deep within is as the formula nested too deep.
        if (inner.Failed && inner.Err == Error::Calc) {
            TooDeep = true;
            return Fail();
        }
        if (inner.Failed) return Literal(Value::Fail(Error::Name));
        Unshared = Unshared || !inner.Shareable;
        Fix(inner.Root);
        for (const Ref& r : inner.Refs) {
            Out.Refs.push_back(r);
            Out.RefMoves.push_back(0);
        }
        Out.Volatile = Out.Volatile || inner.Volatile;
        return std::move(inner.Root);
    }

public:
    static Parsed ParseNamed(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined,
                             int nameDepth, size_t& namesRead, int32_t col, int32_t row);

private:
    Node Primary() {
        const Token& t = Peek();
        switch (t.K) {
        case Token::Kind::Number: Next(); return Literal(Value::Number(t.Num));
        case Token::Kind::Text: Next(); return Literal(Value::Str(t.Text));
        case Token::Kind::Boolean: Next(); return Literal(Value::Boolean(t.Num != 0));
        case Token::Kind::Err: Next(); return Literal(Value::Fail(t.E));
        case Token::Kind::Name: {
            const Token& n = T[Pos];
            Next();
            // "Costs!Rate": the name as that sheet sees it; of no sheet, no name.
            int from = Sheet;
            if (n.R.HasSheet && (from = FindSheet(Names, n.R.SheetName)) < 0) return Literal(Value::Fail(Error::Name));
            return DefinedName(n.Text, from);
        }
        case Token::Kind::Constant: Next(); return Literal(Value::Of(t.Arr));
        case Token::Kind::Ref: {
            Ref r;
            bool known = Resolve(t.R, r);
            const RefToken& t0 = t.R;
            bool merged = false;
            std::vector<uint8_t> moves{EdgesMoving(t0)};
            Next();
            // "A1:B2:C3", "A1:Sheet1!B2": the range of both.
            while (Peek().K == Token::Kind::Colon && Pos + 1 < T.size() && T[Pos + 1].K == Token::Kind::Ref) {
                Next();
                Ref r2;
                const bool known2 = Resolve(Peek().R, r2);
                moves.push_back(EdgesMoving(Peek().R));
                merged = true;
                Next();
                if (known && known2) {
                    if (r2.Sheet != r.Sheet) return Fail();
                    r.Left = std::min(r.Left, r2.Left), r.Top = std::min(r.Top, r2.Top);
                    r.Right = std::max(r.Right, r2.Right), r.Bottom = std::max(r.Bottom, r2.Bottom);
                }
                known = known && known2;
            }
            if (!known) return Literal(Value::Fail(Error::Ref));
            Node n;
            n.K = Node::Kind::Ref;
            n.R = r;
            n.Moves = moves[0];
            if (merged && !SpanMoves(moves.data(), moves.size(), n.Moves)) n.Moves = 0, Unshared = true;
            Out.Refs.push_back(r);
            Out.RefMoves.push_back(n.Moves);
            return n;
        }
        case Token::Kind::Func: {
            if (!Enter()) return {};
            Node n;
            n.K = Node::Kind::Call;
            n.SetFn(FindFunction(t.Text));
            if (n.Fn() && n.Fn()->Volatile) Out.Volatile = true;
            Next();
            if (Peek().K == Token::Kind::Close) {
                Next();
                --Depth;
                return n;
            }
            for (;;) {
                if (Peek().K == Token::Kind::Comma || Peek().K == Token::Kind::Close) {
                    Node empty;
                    empty.K = Node::Kind::Empty;
                    n.Kids().push_back(std::move(empty));
                } else {
                    Node arg = Level(0);
                    if (Failed) return {};
                    // "(A1,A3)" as an argument: each area an argument, but
                    // for INDEX's first, whose areas it chooses among.
                    if (arg.K == Node::Kind::Union && !(n.Kids().empty() && IsIndex(n)))
                        for (auto& k : arg.Kids()) n.Kids().push_back(std::move(k));
                    else
                        n.Kids().push_back(std::move(arg));
                }
                if (Peek().K == Token::Kind::Comma) {
                    Next();
                    continue;
                }
                if (Peek().K == Token::Kind::Close) {
                    Next();
                    break;
                }
                return Fail();
            }
            --Depth;
            AreasOfIndex(n);
            NameSummedCells(n);
            n.Kids().shrink_to_fit();
            return n;
        }
        case Token::Kind::Open: {
            if (!Enter()) return {};
            Next();
            Node inner = Level(0);
            if (Failed) return {};
            if (Peek().K == Token::Kind::Comma) {
                Node u;
                u.K = Node::Kind::Union;
                u.Kids().push_back(std::move(inner));
                while (Peek().K == Token::Kind::Comma) {
                    Next();
                    Node more = Level(0);
                    if (Failed) return {};
                    if (more.K == Node::Kind::Union)
                        for (auto& k : more.Kids()) u.Kids().push_back(std::move(k));
                    else
                        u.Kids().push_back(std::move(more));
                }
                inner = std::move(u);
            }
            if (Peek().K != Token::Kind::Close) return Fail();
            Next();
            --Depth;
            return inner;
        }
        default: return Fail();
        }
    }
};

} // namespace

Parsed ParseFormula(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined,
                    int32_t col, int32_t row) {
    size_t namesRead = 0;
    return Parser::ParseNamed(text, sheet, names, defined, 0, namesRead, col, row);
}

bool ReadNameText(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined, int32_t col,
                  int32_t row, Ref& out) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    // The name alone, without blanks about it, as a reference's text is read.
    if (!defined || text.empty() || IsBlankChar(text.front()) || IsBlankChar(text.back()) || !Tokenize(text, tokens) ||
        tokens.size() != 2 || tokens[0].K != Token::Kind::Name)
        return false;
    const Parsed p = ParseFormula(text, sheet, names, defined, col, row);
    if (p.Failed || p.Root.K != Node::Kind::Ref) return false;
    out = p.Root.R;
    return true;
}

Parsed Parser::ParseNamed(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined,
                          int nameDepth, size_t& namesRead, int32_t col, int32_t row) {
    Parsed out;
    TokenList list;
    std::vector<Token>& tokens = list.V;
    bool tooLarge = false;
    if (!Tokenize(text, tokens, &tooLarge)) {
        out.Failed = true;
        out.Err = tooLarge ? Error::Calc : Error::Name;
        return out;
    }
    Parser p(tokens, sheet, names, out, defined, nameDepth, namesRead, col, row);
    if (!p.Run()) {
        out.Failed = true;
        out.Err = p.TooDeep ? Error::Calc : Error::Name;
        out.Root = Node{};
        out.Refs.clear();
        out.RefMoves.clear();
        out.Volatile = false;
        return out;
    }
    out.Shareable = !p.Unshared;
    return out;
}

void RelativeFormKey(std::string_view text, int sheet, int32_t col, int32_t row, std::string& key) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    key.clear();
    const auto number = [&key](int64_t v) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        key.append(buf, end);
    };
    number(sheet);
    // A text that cannot be read reads the same anywhere; one holding the
    // mark that stands for a reference below is keyed by its own cell.
    const bool readable = Tokenize(text, tokens);
    if (!readable || text.find('\x01') != std::string_view::npos) {
        key.push_back(readable ? 'P' : 'F');
        if (readable) {
            number(col);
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

bool ForEachRefToken(std::string_view text, const std::function<void(const RefToken&)>& visit,
                     const std::function<void(const RefToken&)>& visitSheetsName) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    if (!Tokenize(text, tokens)) return false;
    for (auto& t : tokens) {
        if (t.K == Token::Kind::Ref) visit(t.R);
        if (t.K == Token::Kind::Name && t.R.HasSheet && visitSheetsName) {
            t.R.Begin = t.At;
            t.R.End = t.At + t.Size;
            visitSheetsName(t.R);
        }
    }
    return true;
}

namespace {

// One corner of an R1C1 reference at i: "R2C3", "R[-1]C[2]", "RC" (the
// cell's own row and column); false off the sheet or for no corner.
bool ReadR1C1Corner(std::string_view s, size_t& i, int32_t col, int32_t row, int32_t& outCol, int32_t& outRow) {
    const auto part = [&](char letter, int32_t here, int32_t size, int32_t& out) {
        if (i >= s.size() || (s[i] | 0x20) != letter) return false;
        ++i;
        int64_t at = here;
        if (i < s.size() && s[i] == '[') {
            size_t k = i + 1;
            const bool negative = k < s.size() && s[k] == '-';
            if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
            int64_t n = 0;
            size_t digits = 0;
            while (k < s.size() && IsDecimalDigit(s[k]) && digits < 9) n = n * 10 + (s[k++] - '0'), ++digits;
            if (digits == 0 || k >= s.size() || s[k] != ']') return false;
            at = here + (negative ? -n : n);
            i = k + 1;
        } else if (i < s.size() && IsDecimalDigit(s[i])) {
            int64_t n = 0;
            size_t digits = 0;
            while (i < s.size() && IsDecimalDigit(s[i]) && digits < 9) n = n * 10 + (s[i++] - '0'), ++digits;
            if (i < s.size() && IsDecimalDigit(s[i])) return false;
            at = n - 1;
        }
        if (at < 0 || at >= size) return false;
        out = int32_t(at);
        return true;
    };
    return part('r', row, kSheetRows, outRow) && part('c', col, kSheetColumns, outCol);
}

} // namespace

bool ReadReferenceText(std::string_view text, bool a1, int32_t col, int32_t row, RefToken& out) {
    out = RefToken{};
    if (a1) {
        TokenList list;
    std::vector<Token>& tokens = list.V;
        // No blanks around it, as a spreadsheet reads it.
        if (!Tokenize(text, tokens) || tokens.size() != 2 || tokens[0].K != Token::Kind::Ref ||
            tokens[0].R.Begin != 0 || tokens[0].R.End != text.size())
            return false;
        out = tokens[0].R;
        return true;
    }
    const std::string_view s = text;
    size_t i = 0;
    if (i < s.size() && s[i] == '\'') {
        std::string name;
        for (++i;; ++i) {
            if (i >= s.size()) return false;
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    name += s[++i];
                    continue;
                }
                break;
            }
            name += s[i];
        }
        if (++i >= s.size() || s[i] != '!') return false;
        ++i;
        out.HasSheet = true;
        out.SheetName = std::move(name);
    } else if (const size_t bang = s.find('!', i); bang != std::string_view::npos) {
        for (size_t k = i; k < bang; ++k)
            if (!IsNameChar(s[k])) return false;
        if (bang == i) return false;
        out.HasSheet = true;
        out.SheetName = std::string(s.substr(i, bang - i));
        i = bang + 1;
    }
    out.CoordsAt = i;
    if (!ReadR1C1Corner(s, i, col, row, out.Col1, out.Row1)) return false;
    out.Col2 = out.Col1, out.Row2 = out.Row1;
    out.S = RefToken::Shape::Cell;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadR1C1Corner(s, i, col, row, out.Col2, out.Row2)) return false;
        out.S = RefToken::Shape::Area;
    }
    out.End = i;
    return i == s.size();
}

std::string FormulaInCapitals(std::string_view text) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    std::string out(text);
    if (!Tokenize(text, tokens)) return out;
    const auto upper = [&](size_t at, size_t size) {
        for (size_t i = at; i < at + size && i < out.size(); ++i)
            if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
    };
    for (const auto& t : tokens) switch (t.K) {
        case Token::Kind::Func:
            // Only names the book knows: an unknown one stays as typed.
            if (FindFunction(t.Text)) upper(t.At, t.Text.size());
            break;
        case Token::Kind::Ref: upper(t.R.CoordsAt, t.R.End - t.R.CoordsAt); break;
        case Token::Kind::Boolean:
        case Token::Kind::Err: upper(t.At, t.Size); break;
        case Token::Kind::Constant:
            for (const auto& [at, size] : t.Capitals) upper(at, size);
            break;
        default: break;
        }
    return out;
}

namespace {

// The function names whose result a spreadsheet shows as a date or a time.
// EDATE, EOMONTH and DATEVALUE are not among them: Calc and Excel show
// their serial numbers until the cell is given a date format.
ShownAs ShownAsOfFunction(std::string_view name) {
    static const struct {
        const char* Name;
        ShownAs As;
    } kShown[] = {
        {"DATE", ShownAs::Date},
        {"TODAY", ShownAs::Date},
        {"TIME", ShownAs::Time},
        {"NOW", ShownAs::DateTime},
    };
    for (const auto& k : kShown)
        if (name.size() == std::strlen(k.Name) && strncasecmp(name.data(), k.Name, name.size()) == 0) return k.As;
    return ShownAs::Number;
}

// Tokens [begin, end) of one expression: a date plus or minus a number stays
// a date ("=TODAY()+7"), a date minus a date is a number of days, and any
// other operator gives a number.
ShownAs ShownAsOf(const std::vector<Token>& t, size_t begin, size_t end) {
    if (begin >= end) return ShownAs::Number;
    // Split at the operators outside parentheses.
    std::vector<std::pair<size_t, size_t>> terms;
    std::vector<char> signs;
    int depth = 0;
    size_t start = begin;
    if (t[begin].K == Token::Kind::Operator) {
        if (t[begin].Text != "+") return ShownAs::Number;
        start = ++begin;
    }
    for (size_t i = begin; i < end; ++i) {
        const Token::Kind k = t[i].K;
        if (k == Token::Kind::Func || k == Token::Kind::Open) ++depth;
        else if (k == Token::Kind::Close) --depth;
        else if (depth == 0 && k != Token::Kind::Operator && k != Token::Kind::Number && k != Token::Kind::Ref &&
                 k != Token::Kind::Name)
            return ShownAs::Number;
        else if (depth == 0 && k == Token::Kind::Operator) {
            if (t[i].Text != "+" && t[i].Text != "-") return ShownAs::Number;
            terms.emplace_back(start, i);
            signs.push_back(t[i].Text[0]);
            start = i + 1;
        }
    }
    terms.emplace_back(start, end);
    const auto term = [&](size_t b, size_t e) {
        if (e - b < 2 || t[e - 1].K != Token::Kind::Close) return ShownAs::Number;
        // One call or one parenthesis spanning the whole term.
        int d = 0;
        for (size_t i = b; i < e; ++i) {
            if (t[i].K == Token::Kind::Func || t[i].K == Token::Kind::Open) ++d;
            if (t[i].K == Token::Kind::Close && --d == 0 && i + 1 != e) return ShownAs::Number;
        }
        if (t[b].K == Token::Kind::Func) return ShownAsOfFunction(t[b].Text);
        if (t[b].K == Token::Kind::Open) return ShownAsOf(t, b + 1, e - 1);
        return ShownAs::Number;
    };
    ShownAs out = term(terms[0].first, terms[0].second);
    for (size_t i = 1; i < terms.size(); ++i) {
        const ShownAs next = term(terms[i].first, terms[i].second);
        if (signs[i - 1] == '+') {
            if (out == ShownAs::Number) out = next;
            else if (next != ShownAs::Number && next != out) out = ShownAs::DateTime;
        } else if (next != ShownAs::Number) {
            out = out == ShownAs::DateTime && next == ShownAs::Time ? ShownAs::DateTime : ShownAs::Number;
        }
    }
    return out;
}

} // namespace

ShownAs FormulaShownAs(std::string_view text) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    if (!Tokenize(text, tokens) || tokens.empty()) return ShownAs::Number;
    return ShownAsOf(tokens, 0, tokens.size() - 1);  // the last is the end
}

std::string FormulaCopiedBy(std::string_view text, int32_t dc, int32_t dr) { return FormulaCopies(text).At(dc, dr); }

FormulaCopies::FormulaCopies(std::string_view text) : Text_(text) {
    Read_ = ForEachRefToken(text, [&](const RefToken& t) {
        Refs_.push_back(t);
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
        RefToken m = t;
        bool off = false;
        const auto move = [&](int32_t& v, bool absolute, int32_t by, int32_t size) {
            if (absolute) return;
            const int64_t to = int64_t(v) + by;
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

std::string RefCoordsText(const RefToken& t) {
    const auto corner = [&](int32_t col, int32_t row, bool absCol, bool absRow) {
        std::string s;
        if (t.S != RefToken::Shape::Rows) {
            if (absCol) s += '$';
            s += ColumnName(col);
        }
        if (t.S != RefToken::Shape::Columns) {
            if (absRow) s += '$';
            s += std::to_string(row + 1);
        }
        return s;
    };
    std::string out = corner(t.Col1, t.Row1, t.AbsCol1, t.AbsRow1);
    if (t.S != RefToken::Shape::Cell) out += t.Joint + corner(t.Col2, t.Row2, t.AbsCol2, t.AbsRow2);
    return out;
}

} // namespace platform::sheet::formula
