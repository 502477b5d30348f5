#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula {

Value ToScalar(Context& cx, const Value& v) {
    switch (v.K) {
    case Value::Kind::Ref: {
        const Ref& r = v.R;
        if (r.IsCell()) return cx.CellValue(r.Sheet, r.Left, r.Top);
        // The cell of the range in the formula's own row (a column of
        // cells) or column (a row of cells), on any sheet.
        if (r.Left == r.Right && cx.Row() >= r.Top && cx.Row() <= r.Bottom) return cx.CellValue(r.Sheet, r.Left, cx.Row());
        if (r.Top == r.Bottom && cx.Col() >= r.Left && cx.Col() <= r.Right) return cx.CellValue(r.Sheet, cx.Col(), r.Top);
        return Value::Fail(Error::Value);
    }
    case Value::Kind::Array:
        if (!v.Arr || v.Arr->Cells.empty()) return Value::Fail(Error::Value);
        return v.Arr->Cells[0];
    default: return v;
    }
}

} // namespace platform::sheet::formula
