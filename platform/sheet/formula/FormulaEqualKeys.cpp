#include "platform/sheet/formula/FormulaEqualKeys.h"

#include "platform/core/Letters.h"
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

namespace platform::sheet::formula {

bool EqualKeys::Build(Context& cx, const Ref& r) {
    const int64_t cells = r.Width() * r.Height();
    if (cells > kMaxArrayCells) return false;
    Kind_.assign(size_t(cells), uint8_t(Value::Kind::Blank));
    Num_.assign(size_t(cells), 0);
    const size_t width = size_t(r.Width());
    cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
        const size_t i = size_t(row - r.Top) * width + size_t(col - r.Left);
        switch (v.K) {
        case Value::Kind::Number:
        case Value::Kind::Boolean: Num_[i] = v.Num; break;
        case Value::Kind::Error: Num_[i] = double(int(v.Err)); break;
        case Value::Kind::Text: {
            if (!cx.Charge(kFoldedTextUnits + TextUnits(v.Text.size()))) return false;
            std::string lower = platform::LowerCaseLetters(v.Text.Str());
            const bool empty = lower.empty();
            const size_t bytes = lower.size();
            const auto [it, added] = Texts_.try_emplace(std::move(lower), uint32_t(Texts_.size()));
            if (added) TextBytes_ += bytes;
            Num_[i] = it->second;
            if (empty) EmptyTextKey_ = it->second;
            break;
        }
        default: break;
        }
        Kind_[i] = uint8_t(v.K);
        return true;
    });
    return !cx.Exhausted();
}

size_t EqualKeys::Bytes() const { return Kind_.size() * 9 + TextBytes_ + Texts_.size() * 48; }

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
    default: return false;
    }
}

} // namespace platform::sheet::formula
