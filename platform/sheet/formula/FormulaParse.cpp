#include "platform/sheet/formula/FormulaParse.h"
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

// The names one formula reads, names inside names too: how many so far,
// and those being read now (each name's key and the sheet it is read on).
struct NamesReading {
    size_t Count = 0;
    std::vector<std::pair<std::string, int>> Open;
    int Depth = 0;  // where the name being read stands
};

class Parser {
public:
    Parser(const std::vector<Token>& tokens, int sheet, const SheetNames& names, Parsed& out,
           const NameLookup* defined, int nameDepth, NamesReading& namesRead, int32_t col, int32_t row)
        : T(tokens), Sheet(sheet), Names(names), Out(out), Defined(defined), NameDepth(nameDepth),
          NamesRead(namesRead), Col(col), Row(row), Depth(namesRead.Depth) {}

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
    NamesReading& NamesRead;
    int32_t Col, Row;   // the formula's own cell: where a name's relative parts count from
    int Depth;          // a name's text nests as deep as where it stands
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
        return below + (n.K == Node::Kind::Percent || n.K == Node::Kind::Range || n.K == Node::Kind::Intersect ? 1 : 0);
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
        Node p = Ranged();
        // "A1:B2 B2:C3": the cells both name, a blank between operands
        // that may answer references (the intersection operator). A run
        // of them is one level, its operands side by side, as a long sum.
        const auto meetsNext = [this] {
            return !Failed && StartsRef(Peek().K) && Pos > 0 && T[Pos].At > T[Pos - 1].At + T[Pos - 1].Size &&
                   EndsRef(T[Pos - 1].K);
        };
        if (meetsNext()) {
            if (!Deepen(p, 1) || !Enter()) return {};
            Node meet;
            meet.K = Node::Kind::Intersect;
            meet.Kids().push_back(std::move(p));
            while (meetsNext()) meet.Kids().push_back(Ranged());
            --Depth;
            if (Failed) return {};
            meet.Kids().shrink_to_fit();
            p = SpreadOverAreas(std::move(meet));
            if (Failed) return {};
        }
        if (Failed) return {};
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

    // A run of intersections with operands of several areas (a name of
    // "Sheet1!$A$1:$A$3,Sheet1!$C$1:$C$3"): the areas each combination of
    // them meets, as "(A1:A3 C:C,C1:C3 C:C)". Each such part is marked
    // (kMeetOfAreas, the first of its areas kMeetFirst): a call leaves out
    // the parts that meet nowhere, and answers #NULL! only where none meets.
    Node SpreadOverAreas(Node meet) {
        size_t parts = 1;
        for (const Node& k : meet.Kids()) {
            if (k.K != Node::Kind::Union) continue;
            parts *= k.Kids().size();
            // More than a call takes as arguments: too much work to read.
            if (parts > 255) {
                TooDeep = true;
                return Fail();
            }
        }
        if (parts == 1) return meet;
        Node areas;
        areas.K = Node::Kind::Union;
        areas.Kids().reserve(parts);
        for (size_t i = 0; i < parts; ++i) {
            Node one;
            one.K = Node::Kind::Intersect;
            one.Moves = i == 0 ? Node::kMeetOfAreas | Node::kMeetFirst : Node::kMeetOfAreas;
            one.Kids().reserve(meet.Kids().size());
            size_t rest = i;
            for (const Node& k : meet.Kids()) {
                if (k.K != Node::Kind::Union) {
                    one.Kids().push_back(Node(k));
                    continue;
                }
                one.Kids().push_back(Node(k.Kids()[rest % k.Kids().size()]));
                rest /= k.Kids().size();
            }
            areas.Kids().push_back(std::move(one));
        }
        return areas;
    }

    static bool StartsRef(Token::Kind k) {
        return k == Token::Kind::Ref || k == Token::Kind::Func || k == Token::Kind::Open || k == Token::Kind::Name;
    }
    static bool EndsRef(Token::Kind k) {
        return k == Token::Kind::Ref || k == Token::Kind::Close || k == Token::Kind::Name;
    }

    // A primary and the ranges made of it ("A1:B2", "A1:INDEX(...)").
    Node Ranged() {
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
        bool perCell = false;
        if (!Defined || !Defined->FindNameAt(name, from, Col, Row, text, readOn, perCell))
            return Literal(Value::Fail(Error::Name));
        Unshared = Unshared || perCell;
        // A name read again within itself never ends: a loop, as cells
        // reading each other show it. The same name read on the same sheet
        // is the same text read alike.
        std::string key = SheetNameKey(name);
        for (const auto& [k, on] : NamesRead.Open)
            if (on == readOn && k == key) return Literal(Value::Fail(Error::Circular));
        // Each name nests one level, as brackets do; names made of names
        // several times over grow as a power: past either limit the formula
        // is too much work to read ("#CALC!").
        if (Depth + 1 > kMaxNesting || ++NamesRead.Count > kMaxNamesRead) {
            TooDeep = true;
            return Fail();
        }
        NamesRead.Open.emplace_back(std::move(key), readOn);
        NamesRead.Depth = Depth + 1;
        Parsed inner = ParseNamed(text, readOn, Names, Defined, NameDepth + 1, NamesRead, Col, Row);
        // A name of several areas ("Sheet1!$A$1:$A$3,Sheet1!$B$1:$B$3", as
        // spreadsheets save it) reads as those areas in brackets do.
        if (inner.Failed && inner.Err != Error::Calc && text.find(',') != std::string::npos) {
            NamesRead.Depth = Depth + 1;
            inner = ParseNamed(AreasText(text), readOn, Names, Defined, NameDepth + 1, NamesRead, Col, Row);
        }
        NamesRead.Open.pop_back();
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
    // The text's tokens read already (readable: Tokenize answered true).
    static Parsed ParseTokens(std::vector<Token>& tokens, bool readable, bool tooLarge, int sheet,
                              const SheetNames& names, const NameLookup* defined, int nameDepth,
                              NamesReading& namesRead, int32_t col, int32_t row);
    static Parsed ParseNamed(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined,
                             int nameDepth, NamesReading& namesRead, int32_t col, int32_t row);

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
            // A name's reference to a sheet the book lacks is an unknown
            // name, as a spreadsheet reads it ("Nosuch!A1" from a file).
            if (!known) return Literal(Value::Fail(NameDepth > 0 ? Error::Name : Error::Ref));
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
    NamesReading namesRead;
    return Parser::ParseNamed(text, sheet, names, defined, 0, namesRead, col, row);
}

Parsed ParseFormulaTokens(lex::LexedFormula& lexed, int sheet, const SheetNames& names, const NameLookup* defined,
                          int32_t col, int32_t row) {
    NamesReading namesRead;
    return Parser::ParseTokens(lexed.Tokens.V, lexed.Readable, lexed.TooLarge, sheet, names, defined, 0, namesRead,
                               col, row);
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
                          int nameDepth, NamesReading& namesRead, int32_t col, int32_t row) {
    TokenList list;
    bool tooLarge = false;
    const bool readable = Tokenize(text, list.V, &tooLarge);
    return ParseTokens(list.V, readable, tooLarge, sheet, names, defined, nameDepth, namesRead, col, row);
}

Parsed Parser::ParseTokens(std::vector<Token>& tokens, bool readable, bool tooLarge, int sheet,
                           const SheetNames& names, const NameLookup* defined, int nameDepth,
                           NamesReading& namesRead, int32_t col, int32_t row) {
    Parsed out;
    if (!readable) {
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

} // namespace platform::sheet::formula
