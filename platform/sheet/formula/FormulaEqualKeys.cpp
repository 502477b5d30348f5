/*
 * Turns the cells of a range into small comparable keys, so that an array formula testing the
 * range against one value need not compare the cells' texts again. Build must succeed first: it
 * walks the stored cells once and fills both a kind and number for each offset and lists of
 * offsets by value. A formula then turns its value into a Probe, and either asks Equal about
 * single offsets or takes whole lists from Where. Probes hold text keys numbered by this object,
 * so they mean nothing to the keys of another range.
 */
#include "platform/sheet/formula/FormulaEqualKeys.h"

#include "platform/core/Letters.h"
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <algorithm>
#include <cmath>

namespace platform::sheet::formula {

bool EqualKeys::Build(Context& cx, const Ref& r) {
    const int64_t cells = r.Width() * r.Height();
    if (cells > kMaxArrayCells) return false;
    // Cells the walk does not store stay blank with number 0. They enter no list, which is why
    // Where refuses a value that a blank equals.
    Kind_.assign(size_t(cells), uint8_t(Value::Kind::Blank));
    Num_.assign(size_t(cells), 0);
    const size_t width = size_t(r.Width());
    cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
        const size_t i = size_t(row - r.Top) * width + size_t(col - r.Left);
        const uint32_t at = uint32_t(i);
        switch (v.K) {
        case Value::Kind::Number:
            Num_[i] = v.Num;
            NumberAt_[v.Num].push_back(at);
            break;
        case Value::Kind::Boolean:
            Num_[i] = v.Num;
            TruthAt_[v.Num != 0].push_back(at);
            break;
        case Value::Kind::Error:
            Num_[i] = double(int(v.Err));
            Errors_.push_back(at);
            Unusual_.push_back(at);
            break;
        case Value::Kind::Text: {
            if (!cx.Charge(kFoldedTextUnits + TextUnits(v.Text.size()))) return false;
            std::string lower = platform::LowerCaseLetters(v.Text.Str());
            // Emptiness and length are taken before the move below, which may leave the string
            // without its letters.
            const bool empty = lower.empty();
            const size_t bytes = lower.size();
            const auto [it, added] = Texts_.try_emplace(std::move(lower), uint32_t(Texts_.size()));
            if (added) {
                TextBytes_ += bytes;
                TextAt_.emplace_back();
            }
            // Offsets are listed in the order visited; LOOKUP's last match reads only the end of
            // each list, so that order must be ascending.
            TextAt_[it->second].push_back(at);
            Num_[i] = it->second;
            if (empty) EmptyTextKey_ = it->second;
            Unusual_.push_back(at);
            double d = 0;
            Error e = Error::Value;
            const bool number = ToNumber(v, d, e);
            // A text failing as plain "#VALUE!" is left out, and FactorAt reads its absence as
            // that error. Codes are kept plus 1 so that 0 can mean no error.
            if (number || e != Error::Value) TextNumbers_[at] = {number ? d : 0, number ? 0 : int(e) + 1};
            break;
        }
        default: break;
        }
        Kind_[i] = uint8_t(v.K);
        return true;
    });
    // A walk cut short by the budget leaves partial lists, so they must not be used.
    if (cx.Exhausted()) return false;
    Numbers_.reserve(NumberAt_.size());
    for (const auto& [x, at] : NumberAt_) Numbers_.push_back(x);
    std::sort(Numbers_.begin(), Numbers_.end());
    return true;
}

size_t EqualKeys::Bytes() const {
    return Kind_.size() * 13 + TextBytes_ + Texts_.size() * 72 + NumberAt_.size() * 72 + Errors_.size() * 4 +
           Unusual_.size() * 4 + TextNumbers_.size() * 32;
}

bool EqualKeys::Where(const Probe& x, std::vector<const std::vector<uint32_t>*>& out) const {
    out.clear();
    switch (x.K) {
    case Value::Kind::Number: {
        if (x.Num == 0) return false;
        // Numbers equal to 15 digits lie this near.
        const double near = std::fabs(x.Num) * 0x1p-47;
        // The window only gathers candidates and NearlyEqual decides. For 0.3 it is about 2e-15
        // wide each way, so a stored 0.1+0.2, some 6e-17 off, is found as a second list.
        for (auto it = std::lower_bound(Numbers_.begin(), Numbers_.end(), x.Num - near);
             it != Numbers_.end() && *it <= x.Num + near; ++it)
            if (fn::NearlyEqual(*it, x.Num)) out.push_back(&NumberAt_.at(*it));
        return true;
    }
    case Value::Kind::Boolean:
        if (x.Num == 0) return false;
        out.push_back(&TruthAt_[1]);
        return true;
    case Value::Kind::Text:
        if (x.EmptyText) return false;
        // A text the range lacks gives true with no lists: nothing matches, and no full scan is
        // needed.
        if (x.Text >= 0) out.push_back(&TextAt_[size_t(x.Text)]);
        return true;
    default: return false;
    }
}

double EqualKeys::FactorAt(size_t i, int& own, int& notNumber) const {
    own = notNumber = 0;
    switch (Value::Kind(Kind_[i])) {
    case Value::Kind::Number:
    case Value::Kind::Boolean: return Num_[i];
    // A cell's own error is kept apart from a failed text conversion because it wins in a product:
    // "abc" times #N/A is #N/A, not #VALUE!.
    case Value::Kind::Error: own = int(Num_[i]) + 1; return 0;
    case Value::Kind::Text: {
        const auto it = TextNumbers_.find(uint32_t(i));
        if (it == TextNumbers_.end()) {
            notNumber = int(Error::Value) + 1;
            return 0;
        }
        notNumber = it->second.second;
        return it->second.first;
    }
    default: return 0;
    }
}

bool EqualKeys::ProbeOf(const Value& x, Probe& out) const {
    out = Probe{};
    out.K = x.K;
    switch (x.K) {
    case Value::Kind::Blank: return true;
    case Value::Kind::Number:
    case Value::Kind::Boolean: out.Num = x.Num; return true;
    case Value::Kind::Text: {
        const std::string lower = platform::LowerCaseLetters(x.Text.Str());
        out.EmptyText = lower.empty();
        if (auto it = Texts_.find(lower); it != Texts_.end()) out.Text = it->second;
        return true;
    }
    default: return false;
    }
}

// As the comparison of two values finds them equal: of one kind and equal
// (numbers to 15 significant digits), a blank beside "", 0 or FALSE.
bool EqualKeys::Equal(size_t i, const Probe& x) const {
    const auto k = Value::Kind(Kind_[i]);
    const double v = Num_[i];
    switch (k) {
    case Value::Kind::Blank:
        switch (x.K) {
        case Value::Kind::Blank: return true;
        case Value::Kind::Text: return x.EmptyText;
        case Value::Kind::Number: return fn::NearlyEqual(0, x.Num);
        case Value::Kind::Boolean: return x.Num == 0;
        default: return false;
        }
    case Value::Kind::Number:
        if (x.K == Value::Kind::Blank) return fn::NearlyEqual(v, 0);
        return x.K == Value::Kind::Number && fn::NearlyEqual(v, x.Num);
    case Value::Kind::Text:
        if (x.K == Value::Kind::Blank) return int64_t(v) == EmptyTextKey_;
        return x.K == Value::Kind::Text && int64_t(v) == x.Text;
    case Value::Kind::Boolean:
        if (x.K == Value::Kind::Blank) return v == 0;
        return x.K == Value::Kind::Boolean && v == x.Num;
    // An error cell equals nothing here; callers ask IsError first to pass the error on.
    default: return false;
    }
}

} // namespace platform::sheet::formula
