// The evaluator: walks a formula's tree with the spreadsheet's conversions,
// element by element where an array is asked for.
#include "platform/sheet/formula/FormulaEval.h"

#include "platform/core/Letters.h"
#include "platform/sheet/formula/FormulaCollation.h"
#include "platform/sheet/formula/FormulaEqualKeys.h"
#include "platform/sheet/formula/FormulaRangeCache.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform::sheet::formula {

namespace {

bool IsArea(const Value& v) { return v.IsArray() || (v.IsRef() && !v.R.IsCell()); }

class Evaluator;

class CallArgs final : public Args {
public:
    CallArgs(Evaluator& e, const Node& call, bool array) : E(e), Call(call), InArray(array) {}
    size_t Count() const override { return Call.Kids().size(); }
    bool IsEmpty(size_t i) const override { return i >= Call.Kids().size() || Call.Kids()[i].K == Node::Kind::Empty; }
    Value Get(size_t i) override;
    Value GetArray(size_t i) override;
    bool ForElements() const override { return InArray; }
    const Node* Tree(size_t i) const override { return IsEmpty(i) ? nullptr : &Call.Kids()[i]; }
    Value ScalarOf(const Node& part) override;
    Value ArrayOf(const Node& part) override;
    Ref RefOf(const Node& part) const override;
    // The first argument evaluated already (IF's condition): handed out
    // by the first Get(0) rather than evaluated again.
    Value* First = nullptr;
    // Arguments evaluated already, by their place (an array of references
    // lifted over, one element at a time).
    const std::vector<std::pair<size_t, Value>>* Ready = nullptr;

private:
    Evaluator& E;
    const Node& Call;
    bool InArray;
};

class Evaluator {
public:
    Evaluator(Context& cx, int32_t dc, int32_t dr) : Cx(cx), DC(dc), DR(dr) {}

    Value Eval(const Node& n, bool array) {
        if (!Cx.Charge(1)) return Value::Fail(Error::Calc);
        switch (n.K) {
        case Node::Kind::Literal:
            // An array constant costs as an array made does, each time it is read.
            if (n.Lit.IsArray() && !Cx.Charge(ArrayUnits(uint64_t(n.Lit.ArrayCells()))))
                return Value::Fail(Error::Calc);
            return n.Lit;
        case Node::Kind::Ref: return Value::Reference(Moved(n));
        case Node::Kind::Empty: return Value::Blank();
        case Node::Kind::Union: {
            // The parts of an intersection spread over areas: the one part
            // that meets somewhere; several areas are no single value.
            if (!IsMeetOfAreas(n.Kids()[0])) return Value::Fail(Error::Value);
            Value met = Value::Fail(Error::Null);
            int count = 0;
            for (const Node& k : n.Kids()) {
                Value v = Eval(k, false);
                if (v.IsError() && v.Err == Error::Null) continue;
                if (++count > 1) return Value::Fail(Error::Value);
                met = std::move(v);
            }
            return met;
        }
        case Node::Kind::Range: {
            const Value a = Eval(n.Kids()[0], false);
            if (a.IsError()) return a;
            const Value b = Eval(n.Kids()[1], false);
            if (b.IsError()) return b;
            if (!a.IsRef() || !b.IsRef()) return Value::Fail(Error::Value);
            if (a.R.Sheet != b.R.Sheet) return Value::Fail(Error::Ref);
            Ref r = a.R;
            r.Left = std::min(r.Left, b.R.Left), r.Top = std::min(r.Top, b.R.Top);
            r.Right = std::max(r.Right, b.R.Right), r.Bottom = std::max(r.Bottom, b.R.Bottom);
            return Value::Reference(r);
        }
        case Node::Kind::Intersect: {
            // Left to right; where the cells met so far are none, #NULL!
            // before the operands after are read.
            const Value a = Eval(n.Kids()[0], false);
            if (a.IsError()) return a;
            Ref r = a.R;
            for (size_t i = 1; i < n.Kids().size(); ++i) {
                const Value b = Eval(n.Kids()[i], false);
                if (b.IsError()) return b;
                if (!a.IsRef() || !b.IsRef() || r.Sheet != b.R.Sheet) return Value::Fail(Error::Value);
                r.Left = std::max(r.Left, b.R.Left), r.Top = std::max(r.Top, b.R.Top);
                r.Right = std::min(r.Right, b.R.Right), r.Bottom = std::min(r.Bottom, b.R.Bottom);
                if (r.Left > r.Right || r.Top > r.Bottom) return Value::Fail(Error::Null);
            }
            return Value::Reference(r);
        }
        case Node::Kind::Call: return Call(n, array);
        case Node::Kind::Plus: return Eval(n.Kids()[0], array);
        case Node::Kind::Neg:
        case Node::Kind::Percent: {
            Value v = Eval(n.Kids()[0], array);
            const bool neg = n.K == Node::Kind::Neg;
            const auto one = [neg](const Value& s) {
                double d = 0;
                Error e{};
                if (!ToNumber(s, d, e)) return Value::Fail(e);
                return Value::Number(neg ? -d : d / 100);
            };
            // An array (a constant, a function's answer) goes element by
            // element anywhere; a range only where an array is asked for.
            if ((array && IsArea(v)) || v.IsArray()) return Map({v}, [&](const Value* const* e) { return one(*e[0]); });
            return one(ToScalar(Cx, v));
        }
        case Node::Kind::Chain: {
            if (array)
                if (Value keyed; KeyedChain(n, keyed)) return keyed;
            Value acc = Eval(n.Kids()[0], array);
            Joining join;
            for (size_t i = 1; i < n.Kids().size(); ++i) {
                Value b = Eval(n.Kids()[i], array);
                const Op op = n.Kids()[i].Before;
                const auto each = [&](const Value* const* e) { return Scalar(op, *e[0], *e[1]); };
                if (array && IsArea(b)) join.Finish(acc);
                if (array && !join.Active && (IsArea(acc) || IsArea(b))) {
                    acc = Map({acc, b}, each);
                    continue;
                }
                // Outside an array a range meets the formula's row or
                // column first; an array still goes element by element.
                if (!acc.IsArray() && !join.Active) acc = ToScalar(Cx, acc);
                if (!b.IsArray()) b = ToScalar(Cx, b);
                if (op == Op::Concat && !acc.IsArray() && !b.IsArray()) {
                    Join(join, acc, b);
                    continue;
                }
                join.Finish(acc);
                acc = acc.IsArray() || b.IsArray() ? Map({acc, b}, each) : Scalar(op, acc, b);
            }
            join.Finish(acc);
            return acc;
        }
        }
        return Value::Fail(Error::Value);
    }

    Ref Moved(const Node& ref) const { return MovedRef(ref.R, ref.Moves, DC, DR); }

private:
    Context& Cx;
    const int32_t DC, DR;  // from the tree's own cell to the cell computed

    // The next call answers an array of references as it is (for a
    // parameter that walks them); any other reads them as values.
    bool KeepRefs = false;

    static bool HoldsRefs(const Value& v) {
        return v.IsArray() && v.Arr && std::any_of(v.Arr->Cells.begin(), v.Arr->Cells.end(), [](const Value& c) { return c.IsRef(); });
    }

    // An array of references read as values: each cell's value (a range
    // meets the formula's row or column).
    Value RefsAsValues(const Value& v) {
        if (!HoldsRefs(v)) return v;
        auto out = std::make_shared<Array>(*v.Arr);
        for (Value& c : out->Cells)
            if (c.IsRef()) {
                c = ToScalar(Cx, c);
                if (c.IsBlank()) c = Value::Number(0);
            }
        return Value::Of(std::move(out));
    }

    // A call whose reference-list parameters are given OFFSET or INDIRECT
    // over arrays: the call once for each reference, its answers an array
    // (SUBTOTAL(9,OFFSET(B2,{0,5},0,5)) the total of each range). False
    // when no such argument is written.
    bool OverRefLists(const Node& n, Value& out) {
        const FunctionInfo& f = *n.Fn();
        const auto& kids = n.Kids();
        std::vector<std::pair<size_t, Value>> ready;
        int32_t cols = 0, rows = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
            if (!f.TakesRefList(i) || kids[i].K != Node::Kind::Call || !kids[i].Fn() || !kids[i].Fn()->AnswersRefs)
                continue;
            KeepRefs = true;
            Value v = Eval(kids[i], true);
            KeepRefs = false;
            if (HoldsRefs(v)) {
                cols = std::max(cols, v.Arr->Cols);
                rows = std::max(rows, v.Arr->Rows);
            }
            ready.emplace_back(i, std::move(v));
        }
        if (ready.empty()) return false;
        CallArgs args(*this, n, true);
        if (cols == 0) {
            args.Ready = &ready;
            out = CallFunction(f, Cx, args);
            return true;
        }
        const int64_t cells = int64_t(cols) * rows;
        if (cells > kMaxArrayCells || !Cx.Charge(ArrayUnits(uint64_t(cells)))) {
            out = Value::Fail(Error::Calc);
            return true;
        }
        auto a = std::make_shared<Array>();
        a->Cols = cols, a->Rows = rows;
        a->Cells.reserve(size_t(cells));
        std::vector<std::pair<size_t, Value>> element;
        ArrayTexts held;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                if (Cx.Exhausted()) {
                    out = Value::Fail(Error::Calc);
                    return true;
                }
                element.clear();
                for (const auto& [at, v] : ready) element.emplace_back(at, fn::fcommon::ElementAt(v, c, r));
                CallArgs one(*this, n, true);
                one.Ready = &element;
                Value answer = CallFunction(f, Cx, one);
                a->Cells.push_back(answer.IsArray() || answer.IsRef() ? ToScalar(Cx, answer) : std::move(answer));
                if (!held.Add(a->Cells.back())) {
                    out = Value::Fail(Error::Calc);
                    return true;
                }
            }
        out = Value::Of(std::move(a));
        return true;
    }

    static bool IsMeetOfAreas(const Node& k) {
        return k.K == Node::Kind::Intersect && (k.Moves & Node::kMeetOfAreas) != 0;
    }

    // A call given the parts of an intersection spread over areas
    // ("SUM(Two C:C)", Two of two areas): the parts that meet somewhere,
    // each as the reference it answers, the others left out; a union whose
    // parts all meet nowhere stays one argument (#NULL!). False where no
    // argument is such a part.
    bool MeetingParts(const Node& n, Node& out) {
        const auto& kids = n.Kids();
        if (std::none_of(kids.begin(), kids.end(), IsMeetOfAreas)) return false;
        out.K = Node::Kind::Call;
        out.SetFn(n.Fn());
        for (size_t i = 0; i < kids.size();) {
            if (!IsMeetOfAreas(kids[i])) {
                out.Kids().push_back(Node(kids[i++]));
                continue;
            }
            bool any = false;
            do {
                Value v = Eval(kids[i], false);
                if (v.IsError() && v.Err == Error::Null) continue;
                any = true;
                Node part;
                if (v.IsRef()) {
                    part.K = Node::Kind::Ref;
                    part.R = v.R;
                } else {
                    part.K = Node::Kind::Literal;
                    part.Lit = std::move(v);
                }
                out.Kids().push_back(std::move(part));
            } while (++i < kids.size() && IsMeetOfAreas(kids[i]) && !(kids[i].Moves & Node::kMeetFirst));
            if (!any) {
                Node none;
                none.K = Node::Kind::Literal;
                none.Lit = Value::Fail(Error::Null);
                out.Kids().push_back(std::move(none));
            }
        }
        return true;
    }

    Value Call(const Node& n, bool array) {
        if (Node parts; MeetingParts(n, parts)) return Call(parts, array);
        const bool keepRefs = std::exchange(KeepRefs, false);
        if (!n.Fn()) return Value::Fail(Error::Name);
        if (n.Kids().size() < n.Fn()->MinArgs || (n.Fn()->MaxArgs != 255 && n.Kids().size() > n.Fn()->MaxArgs) ||
            n.Kids().size() > 255)
            return Value::Fail(Error::Value);
        Value cond;
        bool condMade = false;
        if (std::strcmp(n.Fn()->Name, "IF") == 0 && n.Kids()[0].K != Node::Kind::Empty) {
            if (Value chosen; array && ChosenByKeys(n, chosen)) return chosen;
            cond = Eval(n.Kids()[0], array);
            condMade = true;
            // Each element chooses its branch: of a range where an array is
            // asked for, of an array (a constant, a function's answer)
            // anywhere, as an operator goes over an array.
            if ((array && IsArea(cond)) || cond.IsArray()) {
                // Each element chooses its branch.
                std::vector<Value> parts{cond};
                for (size_t i = 1; i < 3; ++i) {
                    if (i >= n.Kids().size()) parts.push_back(Value::Boolean(false));
                    else if (n.Kids()[i].K == Node::Kind::Empty) parts.push_back(Value::Number(0));
                    else parts.push_back(Eval(n.Kids()[i], true));
                }
                return Map(parts, [](const Value* const* e) {
                    bool b = false;
                    Error err{};
                    if (!ToBoolean(*e[0], b, err)) return Value::Fail(err);
                    const Value& pick = b ? *e[1] : *e[2];
                    return pick.IsBlank() ? Value::Number(0) : pick;
                });
            }
        }
        if (std::strcmp(n.Fn()->Name, "LOOKUP") == 0)
            if (Value last; LastByKeys(n, last)) return last;
        if (array && n.Fn()->RefListParams) {
            if (Value lifted; OverRefLists(n, lifted)) {
                if (Cx.Exhausted() && !lifted.IsError()) return Value::Fail(Error::Calc);
                return lifted;
            }
        }
        CallArgs args(*this, n, array);
        if (condMade) args.First = &cond;
        Value v = CallFunction(*n.Fn(), Cx, args);
        if (n.Fn()->AnswersRefs && !keepRefs) v = RefsAsValues(v);
        if (Cx.Exhausted() && !v.IsError()) return Value::Fail(Error::Calc);
        return v;
    }

    // LOOKUP(2,1/(keys=x),values), the last row where a column (or row)
    // equals x: the divisions are c where the test holds and errors
    // elsewhere, which the search passes over, so a sought value of at least
    // c finds the last place the test holds. That place is read from the
    // keys kept of the range (the lists of where x stands) rather than from
    // an array of the test and one of the division made at every row. False
    // to work the arrays out.
    bool LastByKeys(const Node& n, Value& out) {
        const auto& args = n.Kids();
        if (args.size() < 2 || args.size() > 3) return false;
        const Node &sought = args[0], &div = args[1];
        if (sought.K != Node::Kind::Literal) return false;
        if (div.K != Node::Kind::Chain || div.Kids().size() != 2 || div.OpAt(0) != Op::Div) return false;
        if (div.Kids()[0].K != Node::Kind::Literal) return false;
        const Value s = sought.Lit.Get(), c = div.Kids()[0].Lit.Get();
        if (!s.IsNumber() || !c.IsNumber() || !(c.Num > 0) || c.Num > s.Num) return false;
        KeyTest t;
        if (!AsKeyTest(div.Kids()[1], t) || t.Unequal) return false;
        const Ref area = t.Area;
        if (area.Width() != 1 && area.Height() != 1) return false;
        const int64_t cells = area.Width() * area.Height();
        if (cells < 64 || cells > kMaxArrayCells) return false;
        // The values read: the range of the same shape given, or the
        // divisions themselves.
        Ref values{};
        if (args.size() == 3) {
            if (args[2].K != Node::Kind::Ref) return false;
            values = Moved(args[2]);
            if (values.Width() != area.Width() || values.Height() != area.Height()) return false;
        }
        RangeCache* rc = Cx.Ranges();
        if (!rc) return false;
        const Node& xn = *t.X;
        Value x = xn.K == Node::Kind::Literal ? xn.Lit : Value();
        if (xn.K == Node::Kind::Ref) {
            const Ref at = Moved(xn);
            x = Cx.CellValue(at.Sheet, at.Left, at.Top);
        }
        const auto keys = rc->Keys(Cx, area);
        EqualKeys::Probe probe;
        std::vector<const std::vector<uint32_t>*> lists;
        if (!keys || !keys->ProbeOf(x, probe) || !keys->Where(probe, lists)) return false;
        // The work done: a look at the end of each list.
        if (!Cx.Charge(1 + lists.size())) {
            out = Value::Fail(Error::Calc);
            return true;
        }
        int64_t last = -1;
        for (const auto* l : lists)
            if (!l->empty()) last = std::max<int64_t>(last, int64_t(l->back()));
        if (last < 0) {
            out = Value::Fail(Error::NA);
        } else if (args.size() == 2) {
            out = Value::Number(c.Num);
        } else {
            const bool across = values.Height() == 1 && values.Width() > 1;
            out = Cx.CellValue(values.Sheet, values.Left + (across ? int32_t(last) : 0),
                               values.Top + (across ? 0 : int32_t(last)));
        }
        if (Cx.Exhausted() && !out.IsError()) out = Value::Fail(Error::Calc);
        return true;
    }

    // ROW(r), ROW(r)+c or ROW(r)-c of a range one column wide: its area and
    // what is added to each row's number (as the subtraction gives it).
    bool RowsCounted(const Node& v, Ref& area, double& shift) const {
        const Node* row = &v;
        shift = 0;
        if (v.K == Node::Kind::Chain) {
            if (v.Kids().size() != 2 || (v.OpAt(0) != Op::Add && v.OpAt(0) != Op::Sub)) return false;
            const Node& c = v.Kids()[1];
            if (c.K != Node::Kind::Literal) return false;
            const Value cv = c.Lit.Get();
            if (!cv.IsNumber()) return false;
            shift = v.OpAt(0) == Op::Sub ? -cv.Num : cv.Num;
            row = &v.Kids()[0];
        }
        if (row->K != Node::Kind::Call || !row->Fn() || std::strcmp(row->Fn()->Name, "ROW") != 0 ||
            row->Kids().size() != 1 || row->Kids()[0].K != Node::Kind::Ref)
            return false;
        area = Moved(row->Kids()[0]);
        return area.Width() == 1;
    }

    // IF((keys=x)*(keys2=y)*..., values) for its elements, over ranges of
    // one shape and each x a constant or a cell (a summary's line picking
    // the rows of its place and kind): the array the elements give, each
    // test answered through the keys kept of its range rather than by
    // comparing the texts of every cell at every line; only the values
    // picked are read. False to work the arrays out.
    bool ChosenByKeys(const Node& n, Value& out) {
        if (n.Kids().size() < 2 || n.Kids().size() > 3) return false;
        // The values picked: a range's cells, or the numbers of its rows
        // (ROW(r), ROW(r)-c: the places of the rows picked, of which SMALL
        // takes the n-th for a list of matches).
        Ref picked;
        bool rowNumbers = false;
        double shift = 0;
        if (const Node& v = n.Kids()[1]; v.K == Node::Kind::Ref) picked = Moved(v);
        else if (RowsCounted(v, picked, shift)) rowNumbers = true;
        else return false;
        // The value of the rows not picked: FALSE, or a constant given
        // (IF(keys=x,values,"") joined by TEXTJOIN).
        Value otherwise = Value::Boolean(false);
        if (n.Kids().size() == 3) {
            const Node& e = n.Kids()[2];
            if (e.K == Node::Kind::Empty) otherwise = Value::Number(0);
            else if (e.K == Node::Kind::Literal && !e.Lit.IsArray()) otherwise = e.Lit;
            else return false;
        }
        const int64_t cells = picked.Width() * picked.Height();
        if (cells < 64 || cells > kMaxArrayCells) return false;
        const Node& cond = n.Kids()[0];
        if (cond.K != Node::Kind::Chain || cond.Kids().size() < 2) return false;
        std::vector<const Node*> tests;
        if (cond.Kids()[1].Before == Op::Eq) {
            tests.push_back(&cond);
        } else {
            for (size_t i = 0; i < cond.Kids().size(); ++i) {
                if (i > 0 && cond.Kids()[i].Before != Op::Mul) return false;
                tests.push_back(&cond.Kids()[i]);
            }
        }
        const auto isCell = [&](const Node& x) { return x.K == Node::Kind::Ref && Moved(x).IsCell(); };
        for (const Node* t : tests) {
            if (t->K != Node::Kind::Chain || t->Kids().size() != 2 || t->Kids()[1].Before != Op::Eq ||
                t->Kids()[0].K != Node::Kind::Ref)
                return false;
            const Node& x = t->Kids()[1];
            if (!(x.K == Node::Kind::Literal && !x.Lit.IsArray()) && !isCell(x)) return false;
            const Ref keys = Moved(t->Kids()[0]);
            if (keys.Width() != picked.Width() || keys.Height() != picked.Height()) return false;
        }
        RangeCache* rc = Cx.Ranges();
        if (!rc) return false;
        std::vector<std::shared_ptr<const EqualKeys>> keys;
        std::vector<EqualKeys::Probe> probes(tests.size());
        for (size_t j = 0; j < tests.size(); ++j) {
            const Node& xn = tests[j]->Kids()[1];
            Value x = xn.K == Node::Kind::Literal ? xn.Lit : Value();
            if (xn.K == Node::Kind::Ref) {
                const Ref at = Moved(xn);
                x = Cx.CellValue(at.Sheet, at.Left, at.Top);
            }
            keys.push_back(rc->Keys(Cx, Moved(tests[j]->Kids()[0])));
            if (!keys.back() || !keys.back()->ProbeOf(x, probes[j])) return false;
        }
        if (!Cx.Charge(ArrayUnits(uint64_t(cells)) * (tests.size() + 1) +
                       (otherwise.IsText() ? TextUnits(otherwise.Text.size()) : 0))) {
            out = Value::Fail(Error::Calc);
            return true;
        }
        auto a = std::make_shared<Array>();
        a->Cols = int32_t(picked.Width());
        a->Rows = int32_t(picked.Height());
        a->Cells.assign(size_t(cells), otherwise);
        // An element's test fails at the first range (in the product's
        // order) holding an error there; else it holds where every range
        // equals its value. Only the cells where the test of the fewest
        // cells holds, or an error stands, are looked at, where a test lists
        // them (an equality no blank meets).
        std::vector<uint32_t> visit;
        std::vector<const std::vector<uint32_t>*> lists, best;
        size_t fewest = SIZE_MAX;
        for (size_t j = 0; j < keys.size(); ++j) {
            if (!keys[j]->Where(probes[j], lists)) continue;
            size_t count = 0;
            for (const auto* l : lists) count += l->size();
            if (count < fewest) fewest = count, best = lists;
        }
        if (fewest != SIZE_MAX) {
            for (const auto* l : best) visit.insert(visit.end(), l->begin(), l->end());
            for (const auto& k : keys) visit.insert(visit.end(), k->Errors().begin(), k->Errors().end());
            std::sort(visit.begin(), visit.end());
            visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
        }
        const size_t visits = fewest == SIZE_MAX ? size_t(cells) : visit.size();
        for (size_t at = 0; at < visits; ++at) {
            const size_t i = fewest == SIZE_MAX ? at : visit[at];
            bool all = true;
            for (size_t j = 0; j < keys.size(); ++j) {
                if (keys[j]->IsError(i)) {
                    a->Cells[i] = Value::Fail(keys[j]->ErrorAt(i));
                    all = false;
                    break;
                }
                if (all && !keys[j]->Equal(i, probes[j])) all = false;
            }
            if (!all) continue;
            const int32_t col = picked.Left + int32_t(i % size_t(a->Cols)), row = picked.Top + int32_t(i / size_t(a->Cols));
            if (rowNumbers) {
                a->Cells[i] = Value::Number(double(row) + 1 + shift);
                continue;
            }
            Value v = Cx.CellValue(picked.Sheet, col, row);
            a->Cells[i] = v.IsBlank() ? Value::Number(0) : std::move(v);
        }
        if (Cx.Exhausted()) {
            out = Value::Fail(Error::Calc);
            return true;
        }
        out = Value::Of(std::move(a));
        return true;
    }

    // A range compared with one value (a cell or a constant), `=` or `<>`,
    // either side: the range's area, the value's node and the operator.
    struct KeyTest {
        Ref Area;
        const Node* X = nullptr;
        bool Unequal = false;
    };
    bool AsKeyTest(const Node& t, KeyTest& out) const {
        if (t.K != Node::Kind::Chain || t.Kids().size() != 2) return false;
        const Op op = t.OpAt(0);
        if (op != Op::Eq && op != Op::Ne) return false;
        const auto isArea = [&](const Node& x) { return x.K == Node::Kind::Ref && !Moved(x).IsCell(); };
        const auto isOne = [&](const Node& x) {
            return (x.K == Node::Kind::Literal && !x.Lit.IsArray()) || (x.K == Node::Kind::Ref && Moved(x).IsCell());
        };
        const Node &a = t.Kids()[0], &b = t.Kids()[1];
        if (isArea(a) && isOne(b)) out.Area = Moved(a), out.X = &b;
        else if (isOne(a) && isArea(b)) out.Area = Moved(b), out.X = &a;
        else return false;
        out.Unequal = op == Op::Ne;
        return true;
    }

    // In an array, keys=x (either side, or <>) and products of such tests
    // and ranges ((A$2:A$N=E2)*(B$2:B$N=F2), (keys=x)*amounts), over ranges
    // of one shape: each test answered through the keys kept of its range,
    // one look-up a formula, rather than by comparing every cell's text with
    // x; the product element by element in the walk's order (the first
    // factor's error, else each number times the next). False to work the
    // arrays out.
    bool KeyedChain(const Node& n, Value& out) {
        const auto& kids = n.Kids();
        if (kids.size() < 2) return false;
        std::vector<KeyTest> tests;
        std::vector<int> testOf(kids.size(), -1);  // each factor's test, or -1 for a range
        Ref shape;
        bool shaped = false;
        const auto fits = [&](const Ref& r) {
            if (!shaped) {
                shape = r;
                shaped = true;
                return true;
            }
            return r.Width() == shape.Width() && r.Height() == shape.Height();
        };
        const bool single = kids.size() == 2 && (n.OpAt(0) == Op::Eq || n.OpAt(0) == Op::Ne);
        if (single) {
            KeyTest t;
            if (!AsKeyTest(n, t)) return false;
            tests.push_back(t);
            fits(t.Area);
        } else {
            for (size_t i = 0; i < kids.size(); ++i) {
                if (i > 0 && n.OpAt(i - 1) != Op::Mul) return false;
                const Node& k = kids[i];
                if (KeyTest t; AsKeyTest(k, t)) {
                    if (!fits(t.Area)) return false;
                    testOf[i] = int(tests.size());
                    tests.push_back(t);
                } else if (k.K == Node::Kind::Ref && !Moved(k).IsCell()) {
                    if (!fits(Moved(k))) return false;
                } else {
                    return false;
                }
            }
            if (tests.empty()) return false;
        }
        const int64_t cells = shape.Width() * shape.Height();
        if (cells < 64 || cells > kMaxArrayCells) return false;
        RangeCache* rc = Cx.Ranges();
        if (!rc) return false;
        std::vector<std::shared_ptr<const EqualKeys>> keys;
        std::vector<EqualKeys::Probe> probes(tests.size());
        for (size_t j = 0; j < tests.size(); ++j) {
            const Node& xn = *tests[j].X;
            Value x = xn.K == Node::Kind::Literal ? xn.Lit : Value();
            if (xn.K == Node::Kind::Ref) {
                const Ref at = Moved(xn);
                x = Cx.CellValue(at.Sheet, at.Left, at.Top);
            }
            keys.push_back(rc->Keys(Cx, tests[j].Area));
            if (!keys.back() || !keys.back()->ProbeOf(x, probes[j])) return false;
        }
        // The range factors through the values kept of each too.
        std::vector<std::shared_ptr<const EqualKeys>> factors(kids.size());
        for (size_t f = 0; f < kids.size(); ++f)
            if (!single && testOf[f] < 0 && !(factors[f] = rc->Keys(Cx, Moved(kids[f])))) return false;
        if (!Cx.Charge(ArrayUnits(uint64_t(cells)) * (kids.size() + 1))) {
            out = Value::Fail(Error::Calc);
            return true;
        }
        const auto held = [&](size_t j, size_t i) { return keys[j]->Equal(i, probes[j]) != tests[j].Unequal; };
        // Element i of the test, or of the product in the walk's order: an
        // error of either side of a*b (the left one first) before either is
        // read as a number; the product so far is a number.
        const auto element = [&](size_t i) -> Value {
            if (single) return keys[0]->IsError(i) ? Value::Fail(keys[0]->ErrorAt(i)) : Value::Boolean(held(0, i));
            double acc = 0;
            int err = 0, pending = 0;  // an error's code + 1
            for (size_t f = 0; f < kids.size() && !err; ++f) {
                double x = 0;
                int own = 0, notNumber = 0;
                if (const int j = testOf[f]; j >= 0) {
                    if (keys[size_t(j)]->IsError(i)) own = int(keys[size_t(j)]->ErrorAt(i)) + 1;
                    else x = held(size_t(j), i) ? 1 : 0;
                } else {
                    x = factors[f]->FactorAt(i, own, notNumber);
                }
                if (f == 0) {
                    err = own;
                    pending = notNumber;
                    acc = x;
                    continue;
                }
                err = own ? own : pending ? pending : notNumber;
                acc *= x;
            }
            return err ? Value::Fail(Error(err - 1)) : Value::Number(acc);
        };
        // Only the cells where an element can differ from what every other
        // holds are worked out: where the test of the fewest cells holds
        // (an equality that no blank meets), an error stands, or a factor is
        // no number. Elsewhere that test is FALSE (or, alone and `<>`, TRUE)
        // and a product 0 (a result is never -0).
        std::vector<uint32_t> visit;
        std::vector<const std::vector<uint32_t>*> lists, best;
        size_t fewest = SIZE_MAX;
        for (size_t j = 0; j < tests.size(); ++j) {
            if ((tests[j].Unequal && !single) || !keys[j]->Where(probes[j], lists)) continue;
            size_t count = 0;
            for (const auto* l : lists) count += l->size();
            if (count < fewest) fewest = count, best = lists;
        }
        auto a = std::make_shared<Array>();
        a->Cols = int32_t(shape.Width());
        a->Rows = int32_t(shape.Height());
        if (fewest == SIZE_MAX) {
            a->Cells.reserve(size_t(cells));
            for (size_t i = 0; i < size_t(cells); ++i) a->Cells.push_back(element(i));
            out = Value::Of(std::move(a));
            return true;
        }
        for (const auto* l : best) visit.insert(visit.end(), l->begin(), l->end());
        for (const auto& k : keys) visit.insert(visit.end(), k->Errors().begin(), k->Errors().end());
        for (const auto& f : factors)
            if (f) visit.insert(visit.end(), f->Unusual().begin(), f->Unusual().end());
        std::sort(visit.begin(), visit.end());
        visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
        a->Cells.assign(size_t(cells), single ? Value::Boolean(tests[0].Unequal) : Value::Number(0));
        for (const uint32_t i : visit) a->Cells[i] = element(i);
        out = Value::Of(std::move(a));
        return true;
    }

    // The values as rows of cells; false (with `fail` set) when too large.
    bool Grid(const Value& v, std::shared_ptr<const Array>& out, Value& fail) {
        if (v.IsArray()) {
            out = v.Arr;
            return true;
        }
        auto a = std::make_shared<Array>();
        if (v.IsRef()) {
            const int64_t cells = v.R.Width() * v.R.Height();
            if (cells > kMaxArrayCells || !Cx.Charge(ArrayUnits(uint64_t(cells)))) {
                fail = Value::Fail(Error::Calc);
                return false;
            }
            a->Cols = int32_t(v.R.Width());
            a->Rows = int32_t(v.R.Height());
            a->Cells.assign(size_t(cells), Value::Blank());
            const Ref r = v.R;
            Cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& cell) {
                a->Cells[size_t(row - r.Top) * size_t(a->Cols) + size_t(col - r.Left)] = cell;
                return true;
            });
            if (Cx.Exhausted()) {
                fail = Value::Fail(Error::Calc);
                return false;
            }
        } else {
            a->Cols = a->Rows = 1;
            a->Cells.push_back(v);
        }
        out = std::move(a);
        return true;
    }

    // f over the elements of the parts: a single row or column stretches,
    // positions past a smaller part are "#N/A".
    template <class F> Value Map(const std::vector<Value>& parts, F f) {
        std::vector<std::shared_ptr<const Array>> grids(parts.size());
        int64_t cols = 1, rows = 1;
        for (size_t i = 0; i < parts.size(); ++i) {
            Value fail;
            if (!Grid(parts[i], grids[i], fail)) return fail;
            cols = std::max<int64_t>(cols, grids[i]->Cols);
            rows = std::max<int64_t>(rows, grids[i]->Rows);
        }
        if (cols * rows > kMaxArrayCells || !Cx.Charge(ArrayUnits(uint64_t(cols * rows)))) return Value::Fail(Error::Calc);
        auto out = std::make_shared<Array>();
        out->Cols = int32_t(cols);
        out->Rows = int32_t(rows);
        out->Cells.reserve(size_t(cols * rows));
        std::vector<const Value*> e(parts.size());
        const Value na = Value::Fail(Error::NA);
        ArrayTexts held;
        for (int32_t r = 0; r < rows; ++r) {
            // Past the budget the rest is not worked out.
            if (Cx.Exhausted()) return Value::Fail(Error::Calc);
            for (int32_t c = 0; c < cols; ++c) {
                bool missing = false;
                for (size_t i = 0; i < grids.size(); ++i) {
                    const Array& g = *grids[i];
                    const int32_t gc = g.Cols == 1 ? 0 : c, gr = g.Rows == 1 ? 0 : r;
                    if (gc >= g.Cols || gr >= g.Rows) {
                        missing = true;
                        break;
                    }
                    e[i] = &g.At(gc, gr);
                }
                out->Cells.push_back(missing ? na : f(e.data()));
                if (!held.Add(out->Cells.back())) return Value::Fail(Error::Calc);
            }
        }
        return Value::Of(std::move(out));
    }

    static int KindRank(const Value& v) { return v.IsNumber() ? 0 : v.IsText() ? 1 : 2; }

    // Comparison across kinds: numbers below texts below truth values; a
    // blank stands for 0, "" or FALSE beside the other side.
    int Compare(Value a, Value b) {
        if (a.IsBlank() && b.IsBlank()) return 0;
        const auto blankAs = [](const Value& other) {
            return other.IsText() ? Value::Str("") : other.IsBoolean() ? Value::Boolean(false) : Value::Number(0);
        };
        if (a.IsBlank()) a = blankAs(b);
        if (b.IsBlank()) b = blankAs(a);
        const int ra = KindRank(a), rb = KindRank(b);
        if (ra != rb) return ra < rb ? -1 : 1;
        if (a.IsText()) {
            uint64_t collated = 0;
            const BookLook* look = Cx.Look();
            const int c = look && look->CaseSensitive() ? CompareTextsWithCase(a.Text, b.Text, &collated)
                                                        : CompareTexts(a.Text, b.Text, &collated);
            Cx.Charge(TextUnits(a.Text.size() + b.Text.size()) + collated * kCollatedCompareUnits);
            return c;
        }
        // Numbers equal to 15 significant digits are equal (0.1+0.2=0.3).
        if (fn::NearlyEqual(a.Num, b.Num)) return 0;
        return a.Num < b.Num ? -1 : a.Num > b.Num ? 1 : 0;
    }

    // A run of "&" between single values: each operand's letters are
    // counted and appended once, as Scalar would join them step by step
    // (the first error met, "#VALUE!" once past a cell's letters).
    struct Joining {
        bool Active = false;
        platform::LetterJoin Text;
        size_t Letters = 0;
        void Finish(Value& acc) {
            if (!Active) return;
            Active = false;
            acc = Value::Str(Text.Take());
            Text = {};
            Letters = 0;
        }
    };
    void Join(Joining& join, Value& acc, const Value& b) {
        if (!join.Active) {
            if (acc.IsError()) return;
            std::string x;
            Error e{};
            if (!ToText(acc, x, e)) {
                acc = Value::Fail(e);
                return;
            }
            join.Letters = platform::LetterCount(x);
            join.Text.Append(x);
            join.Active = true;
            if (!Cx.Charge(TextUnits(x.size()))) return Stop(join, acc, Error::Calc);
        }
        if (b.IsError()) return Stop(join, acc, b.Err);
        std::string y;
        Error e{};
        if (!ToText(b, y, e)) return Stop(join, acc, e);
        if (!Cx.Charge(kTextMadeUnits + TextUnits(y.size()))) return Stop(join, acc, Error::Calc);
        join.Letters += platform::LetterCount(y);
        if (join.Letters > kMaxTextLetters) return Stop(join, acc, Error::Value);
        join.Text.Append(y);
    }
    static void Stop(Joining& join, Value& acc, Error e) {
        join.Active = false;
        join.Text = {};
        acc = Value::Fail(e);
    }

    Value Scalar(Op op, const Value& a, const Value& b) {
        if (a.IsError()) return a;
        if (b.IsError()) return b;
        switch (op) {
        case Op::Eq: return Value::Boolean(Compare(a, b) == 0);
        case Op::Ne: return Value::Boolean(Compare(a, b) != 0);
        case Op::Lt: return Value::Boolean(Compare(a, b) < 0);
        case Op::Gt: return Value::Boolean(Compare(a, b) > 0);
        case Op::Le: return Value::Boolean(Compare(a, b) <= 0);
        case Op::Ge: return Value::Boolean(Compare(a, b) >= 0);
        case Op::Concat: {
            std::string x, y;
            Error e{};
            if (!ToText(a, x, e) || !ToText(b, y, e)) return Value::Fail(e);
            if (!Cx.Charge(kTextMadeUnits + TextUnits(x.size() + y.size()))) return Value::Fail(Error::Calc);
            if (platform::LetterCount(x) + platform::LetterCount(y) > kMaxTextLetters) return Value::Fail(Error::Value);
            return Value::Str(platform::JoinLetters(x, y));
        }
        default: break;
        }
        double x = 0, y = 0;
        Error e{};
        if (!ToNumber(a, x, e) || !ToNumber(b, y, e)) return Value::Fail(e);
        switch (op) {
        // A sum that cancels to 15 significant digits is 0 (0.1+0.2-0.3).
        case Op::Add: return Value::Number(fn::NearlyEqual(x, -y) ? 0 : x + y);
        case Op::Sub: return Value::Number(fn::NearlyEqual(x, y) ? 0 : x - y);
        case Op::Mul: return Value::Number(x * y);
        case Op::Div: return y == 0 ? Value::Fail(Error::Div0) : Value::Number(x / y);
        case Op::Pow:
            if (x == 0 && y == 0) return Value::Fail(Error::Num);
            if (x == 0 && y < 0) return Value::Fail(Error::Div0);
            if (x < 0 && y != std::floor(y)) return Value::Fail(Error::Num);
            return Value::Number(std::pow(x, y));
        default: return Value::Fail(Error::Value);
        }
    }

    friend class CallArgs;
};

Value CallArgs::Get(size_t i) {
    if (IsEmpty(i)) return Value::Blank();
    if (i == 0 && First) return std::move(*std::exchange(First, nullptr));
    if (Ready)
        for (const auto& [at, v] : *Ready)
            if (at == i) return v;
    // An array parameter evaluates its argument for its elements wherever
    // the call stands; any other as the call itself is evaluated.
    return E.Eval(Call.Kids()[i], InArray || Call.Fn()->ForcesArray(i));
}
Value CallArgs::GetArray(size_t i) { return IsEmpty(i) ? Value::Blank() : E.Eval(Call.Kids()[i], true); }
Value CallArgs::ScalarOf(const Node& part) { return ToScalar(E.Cx, E.Eval(part, false)); }
Value CallArgs::ArrayOf(const Node& part) { return E.Eval(part, true); }
Ref CallArgs::RefOf(const Node& part) const { return E.Moved(part); }

} // namespace

Ref Args::RefOf(const Node& part) const { return part.R; }

namespace {

// A formula's value as its cell holds it.
Value CellResult(Context& cx, Value v) {
    if (v.IsRef() || v.IsArray()) v = ToScalar(cx, v);
    if (v.IsBlank()) return Value::Number(0);
    // A text result is counted and copied into its cell.
    if (v.IsText() && !cx.Charge(kTextMadeUnits + TextUnits(v.Text.size()) * 2)) return Value::Fail(Error::Calc);
    if (v.IsText() && platform::LetterCount(v.Text) > kMaxTextLetters) return Value::Fail(Error::Value);
    return v;
}

} // namespace

Value EvaluateFormula(const Node& root, Context& cx, int32_t dc, int32_t dr) {
    Evaluator e(cx, dc, dr);
    return CellResult(cx, e.Eval(root, false));
}

Value EvaluateArray(const Node& root, Context& cx, int32_t dc, int32_t dr) {
    Evaluator e(cx, dc, dr);
    return e.Eval(root, true);
}

Value EvaluateArrayElement(const Node& root, Context& cx, int32_t dc, int32_t dr, int32_t ec, int32_t er) {
    return ArrayElement(cx, EvaluateArray(root, cx, dc, dr), ec, er);
}

Value ArrayElement(Context& cx, const Value& whole, int32_t ec, int32_t er) {
    Value v = whole;
    int64_t cols = 1, rows = 1;
    if (v.IsArray()) cols = v.Arr->Cols, rows = v.Arr->Rows;
    if (v.IsRef()) cols = v.R.Width(), rows = v.R.Height();
    // A single row or column is repeated over the range, as far as it goes.
    const int64_t c = cols == 1 ? 0 : ec, r = rows == 1 ? 0 : er;
    if (c >= cols || r >= rows) return Value::Fail(Error::NA);
    if (v.IsArray()) {
        if (v.Arr->Cells.empty()) return Value::Fail(Error::NA);
        v = Value(v.Arr->At(int32_t(c), int32_t(r)));
    } else if (v.IsRef()) {
        Ref one = v.R;
        one.Left = one.Right = int32_t(v.R.Left + c);
        one.Top = one.Bottom = int32_t(v.R.Top + r);
        v = Value::Reference(one);
    }
    return CellResult(cx, std::move(v));
}

} // namespace platform::sheet::formula
