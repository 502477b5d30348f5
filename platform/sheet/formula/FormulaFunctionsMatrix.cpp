// The matrix family: products, inverses and determinants, sums over pairs
// of arrays, frequencies, and least-squares fits (LINEST and kin). Their
// arguments are arrays taken whole, never lifted; the fits, whose
// arguments may be left empty, and MUNIT, whose answer is itself an array,
// read their own.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fmatrix {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// An argument as rows of values: a range's cells (Blank where empty), an
// array, or one value as a 1x1 array. An error given as the argument
// itself is the answer.
bool ValuesOf(Context& cx, const Value& v, Array& out, Value& fail) {
    if (v.IsError()) {
        fail = v;
        return false;
    }
    if (v.IsArray() && v.Arr) {
        out = *v.Arr;
        return true;
    }
    if (v.IsRef()) {
        const int64_t cells = v.R.Width() * v.R.Height();
        if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) {
            fail = Value::Fail(Error::Calc);
            return false;
        }
        out.Cols = int32_t(v.R.Width());
        out.Rows = int32_t(v.R.Height());
        out.Cells.assign(size_t(cells), Value::Blank());
        const Ref r = v.R;
        cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& cell) {
            out.Cells[size_t(row - r.Top) * size_t(out.Cols) + size_t(col - r.Left)] = cell;
            return true;
        });
        if (cx.Exhausted()) {
            fail = Value::Fail(Error::Calc);
            return false;
        }
        return true;
    }
    out.Cols = out.Rows = 1;
    out.Cells.assign(1, v);
    return true;
}

// An argument as a matrix of numbers: an error among its elements is the
// answer, anything else that is no number "#VALUE!".
bool MatrixOf(Context& cx, const Value& arg, MatrixXd& m, Value& fail) {
    Array a;
    if (!ValuesOf(cx, arg, a, fail)) return false;
    m.resize(a.Rows, a.Cols);
    for (int32_t r = 0; r < a.Rows; ++r)
        for (int32_t c = 0; c < a.Cols; ++c) {
            const Value& v = a.At(c, r);
            if (v.IsError()) {
                fail = v;
                return false;
            }
            if (!v.IsNumber()) {
                fail = Value::Fail(Error::Value);
                return false;
            }
            m(r, c) = v.Num;
        }
    return true;
}

Value ArrayOfNumbers(Context& cx, const MatrixXd& m) {
    const int64_t cells = int64_t(m.rows()) * m.cols();
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = int32_t(m.cols());
    out->Rows = int32_t(m.rows());
    out->Cells.reserve(size_t(cells));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c) out->Cells.push_back(Value::Number(m(r, c)));
    return Value::Of(std::move(out));
}

// The work of an n-cubed matrix step, charged before it is done.
bool ChargeCubic(Context& cx, double a, double b, double c) {
    const double units = a * b * c / 16;
    return units < 1e15 && cx.Charge(uint64_t(units));
}

// The pairs of two arrays of as many values, for SUMXMY2 and kin: pairs
// where either is no number left out, an error in either the answer.
template <class F> Value SumOfPairs(Context& cx, const Argv& args, F term) {
    Value a0 = args.Val(0), a1 = args.Val(1);
    if (a0.IsError()) return a0;
    if (a1.IsError()) return a1;
    const auto count = [](const Value& v) {
        return v.IsRef() ? v.R.Width() * v.R.Height() : v.IsArray() && v.Arr ? int64_t(v.Arr->Cells.size()) : 1;
    };
    if (count(a0) != count(a1)) return Value::Fail(Error::NA);
    if (a0.IsRef() && a1.IsRef() && a0.R.Height() == a1.R.Height() && a0.R.Width() == a1.R.Width()) {
        // Past the last row used on its sheet a range holds blanks only: rows
        // past it in both pair blanks, which count nothing.
        const int64_t past0 = int64_t(cx.LastStoredRow(a0.R.Sheet)) - a0.R.Top;
        const int64_t past1 = int64_t(cx.LastStoredRow(a1.R.Sheet)) - a1.R.Top;
        const int64_t keep = std::clamp<int64_t>(std::max(past0, past1), 0, a0.R.Height() - 1);
        a0.R.Bottom = int32_t(a0.R.Top + keep);
        a1.R.Bottom = int32_t(a1.R.Top + keep);
    }
    Array x, y;
    Value fail;
    if (!ValuesOf(cx, a0, x, fail) || !ValuesOf(cx, a1, y, fail)) return fail;
    double sum = 0;
    for (size_t i = 0; i < x.Cells.size(); ++i) {
        const Value& a = x.Cells[i];
        const Value& b = y.Cells[i];
        if (a.IsError()) return a;
        if (b.IsError()) return b;
        if (a.IsNumber() && b.IsNumber()) sum += term(a.Num, b.Num);
    }
    return Value::Number(sum);
}

// ---- Least squares ---------------------------------------------------------

// The numbers a fit reads: known y's, their x's as one column a variable,
// and how the y's lie (a column, a row, or a block of one variable).
struct FitData {
    VectorXd Y;
    MatrixXd X;          // n rows, one column a variable
    bool YIsRow = false;  // the variables of x are its rows
};

// Arguments 0 and 1 of LINEST and kin. The x's left out are 1, 2, 3...
bool ReadFit(Context& cx, Args& args, bool logY, FitData& d, Value& fail) {
    MatrixXd y;
    if (!MatrixOf(cx, args.GetArray(0), y, fail)) return false;
    const Eigen::Index n = y.size();
    d.Y.resize(n);
    for (Eigen::Index r = 0, i = 0; r < y.rows(); ++r)
        for (Eigen::Index c = 0; c < y.cols(); ++c) d.Y(i++) = y(r, c);
    if (logY) {
        for (Eigen::Index i = 0; i < n; ++i) {
            if (!(d.Y(i) > 0)) {
                fail = Value::Fail(Error::Num);
                return false;
            }
            d.Y(i) = std::log(d.Y(i));
        }
    }
    d.YIsRow = y.rows() == 1 && y.cols() > 1;
    if (args.Count() < 2 || args.IsEmpty(1)) {
        d.X.resize(n, 1);
        for (Eigen::Index i = 0; i < n; ++i) d.X(i, 0) = double(i + 1);
        return true;
    }
    MatrixXd x;
    if (!MatrixOf(cx, args.GetArray(1), x, fail)) return false;
    if (x.rows() == y.rows() && x.cols() == y.cols()) {
        // One variable: the x's pair with the y's cell by cell.
        d.X.resize(n, 1);
        for (Eigen::Index r = 0, i = 0; r < x.rows(); ++r)
            for (Eigen::Index c = 0; c < x.cols(); ++c) d.X(i++, 0) = x(r, c);
        return true;
    }
    if (y.cols() == 1 && x.rows() == y.rows()) {
        d.X = x;
        return true;
    }
    if (y.rows() == 1 && x.cols() == y.cols()) {
        d.X = x.transpose();
        d.YIsRow = true;
        return true;
    }
    fail = Value::Fail(Error::Ref);
    return false;
}

struct Fit {
    VectorXd Slopes;          // one a variable, 0 for a variable left out
    std::vector<bool> Kept;   // the variables not in the span of those before them
    double Intercept = 0;
    VectorXd SlopeErrors;
    double InterceptError = 0;
    double R2 = 0, Sey = 0, F = 0, Df = 0, SsReg = 0, SsResid = 0;
};

// Least squares of y on the columns of x (and a constant, when asked),
// centred on the means when a constant is fitted. A variable that lies in
// the span of those before it (and of the constant) is left out: its
// slope and standard error are 0, and the degrees of freedom count only
// the variables kept.
bool Solve(Context& cx, const FitData& d, bool constant, Fit& f, Value& fail) {
    const Eigen::Index n = d.X.rows(), k = d.X.cols();
    if (!ChargeCubic(cx, double(n), double(k) + 1, double(k) + 1)) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    VectorXd xMean = VectorXd::Zero(k);
    double yMean = 0;
    if (constant) {
        xMean = d.X.colwise().mean().transpose();
        yMean = d.Y.mean();
    }
    const MatrixXd a = d.X.rowwise() - xMean.transpose();
    const VectorXd y = d.Y.array() - yMean;

    // Variables kept in order: each must add to the rank of those before it.
    f.Kept.assign(size_t(k), false);
    std::vector<Eigen::Index> kept;
    Eigen::Index rank = 0;
    for (Eigen::Index j = 0; j < k; ++j) {
        MatrixXd trial(n, Eigen::Index(kept.size()) + 1);
        for (size_t i = 0; i < kept.size(); ++i) trial.col(Eigen::Index(i)) = a.col(kept[i]);
        trial.col(trial.cols() - 1) = a.col(j);
        Eigen::ColPivHouseholderQR<MatrixXd> qr(trial);
        qr.setThreshold(1e-12);
        if (qr.rank() > rank && trial.col(trial.cols() - 1).norm() > 0) {
            kept.push_back(j);
            f.Kept[size_t(j)] = true;
            rank = qr.rank();
        }
    }
    const Eigen::Index r = Eigen::Index(kept.size());
    MatrixXd ak(n, r);
    for (Eigen::Index i = 0; i < r; ++i) ak.col(i) = a.col(kept[size_t(i)]);

    f.Slopes = VectorXd::Zero(k);
    f.SlopeErrors = VectorXd::Zero(k);
    VectorXd m = VectorXd::Zero(r);
    MatrixXd cov = MatrixXd::Zero(r, r);  // (A'A)^-1 of the kept columns
    if (r > 0) {
        Eigen::HouseholderQR<MatrixXd> qr(ak);
        m = qr.solve(y);
        const MatrixXd rr = qr.matrixQR().topRows(r).triangularView<Eigen::Upper>();
        const MatrixXd rInv = rr.triangularView<Eigen::Upper>().solve(MatrixXd::Identity(r, r));
        cov = rInv * rInv.transpose();
    }
    const VectorXd fitted = ak * m;
    const VectorXd resid = y - fitted;
    const double ssTotal = constant ? y.squaredNorm() : d.Y.squaredNorm();
    // What the rounding of an exact fit leaves is no residual: its errors
    // are 0 and F has no value.
    f.SsResid = resid.squaredNorm();
    if (f.SsResid <= ssTotal * 1e-28) f.SsResid = 0;
    f.SsReg = ssTotal - f.SsResid;
    f.Df = double(n - r - (constant ? 1 : 0));
    if (f.Df < 0) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    // An exact fit: the y's all equal explain all, F has no value ("#N/A"
    // in the statistics), and with no freedom left the error of y is 0.
    f.R2 = ssTotal == 0 ? 1 : f.SsReg / ssTotal;
    f.Sey = f.Df == 0 ? 0 : std::sqrt(f.SsResid / f.Df);
    f.F = f.Df == 0 || f.SsResid == 0 ? std::nan("") : (f.SsReg / double(r)) / (f.SsResid / f.Df);
    double b = yMean;
    VectorXd keptMean(r);
    for (Eigen::Index i = 0; i < r; ++i) {
        const Eigen::Index j = kept[size_t(i)];
        f.Slopes(j) = m(i);
        f.SlopeErrors(j) = f.Sey * std::sqrt(cov(i, i));
        keptMean(i) = xMean(j);
        b -= m(i) * xMean(j);
    }
    f.Intercept = constant ? b : 0;
    f.InterceptError = constant ? f.Sey * std::sqrt(1 / double(n) + keptMean.dot(cov * keptMean)) : 0;
    return true;
}

bool ConstantArg(Context& cx, Args& args, size_t i, bool& constant, Value& fail) {
    if (args.Count() <= i || args.IsEmpty(i)) {
        constant = true;
        return true;
    }
    return BooleanArg(cx, args, i, true, constant, fail);
}

// LINEST and LOGEST: the slopes from the last variable to the first, then
// the intercept; with the statistics four rows more (standard errors, r2
// and the standard error of y, F and the degrees of freedom, the sums of
// squares), the cells past them "#N/A". LOGEST gives the fit of ln y with
// its coefficients raised to powers of e.
Value Estimate(Context& cx, Args& args, bool logY) {
    FitData d;
    Value fail;
    bool constant = true, stats = false;
    if (!ReadFit(cx, args, logY, d, fail)) return fail;
    if (!ConstantArg(cx, args, 2, constant, fail)) return fail;
    if (!BooleanArg(cx, args, 3, false, stats, fail)) return fail;
    Fit f;
    if (!Solve(cx, d, constant, f, fail)) return fail;
    const Eigen::Index k = d.X.cols();
    const int32_t cols = int32_t(k + 1), rows = stats ? 5 : 1;
    if (!cx.Charge(ArrayUnits(uint64_t(cols) * uint64_t(rows)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = cols;
    out->Rows = rows;
    out->Cells.assign(size_t(cols) * size_t(rows), Value::Fail(Error::NA));
    auto set = [&](int32_t r, int32_t c, Value v) { out->Cells[size_t(r) * size_t(cols) + size_t(c)] = std::move(v); };
    const auto coefficient = [&](double x) { return Value::Number(logY ? std::exp(x) : x); };
    for (Eigen::Index j = 0; j < k; ++j) set(0, int32_t(k - 1 - j), coefficient(f.Slopes(j)));
    set(0, int32_t(k), coefficient(f.Intercept));
    if (stats) {
        for (Eigen::Index j = 0; j < k; ++j) set(1, int32_t(k - 1 - j), Value::Number(f.SlopeErrors(j)));
        set(1, int32_t(k), constant ? Value::Number(f.InterceptError) : Value::Fail(Error::NA));
        set(2, 0, Value::Number(f.R2));
        set(2, 1, Value::Number(f.Sey));
        set(3, 0, std::isnan(f.F) ? Value::Fail(Error::NA) : Value::Number(f.F));
        set(3, 1, Value::Number(f.Df));
        set(4, 0, Value::Number(f.SsReg));
        set(4, 1, Value::Number(f.SsResid));
    }
    return Value::Of(std::move(out));
}

// TREND and GROWTH: the fit's values at new x's (the known x's when left
// out), in the new x's shape for one variable, one a row (or column) of
// them for several.
Value Predict(Context& cx, Args& args, bool logY) {
    FitData d;
    Value fail;
    bool constant = true;
    if (!ReadFit(cx, args, logY, d, fail)) return fail;
    MatrixXd nx;
    bool given = args.Count() > 2 && !args.IsEmpty(2);
    if (given && !MatrixOf(cx, args.GetArray(2), nx, fail)) return fail;
    if (!ConstantArg(cx, args, 3, constant, fail)) return fail;
    Fit f;
    if (!Solve(cx, d, constant, f, fail)) return fail;
    const Eigen::Index k = d.X.cols();
    MatrixXd out;
    if (!given) {
        if (args.Count() < 2 || args.IsEmpty(1)) {
            // In the y's own shape.
            MatrixXd y;
            if (!MatrixOf(cx, args.GetArray(0), y, fail)) return fail;
            out.resize(y.rows(), y.cols());
            for (Eigen::Index r = 0, i = 0; r < y.rows(); ++r)
                for (Eigen::Index c = 0; c < y.cols(); ++c, ++i) out(r, c) = f.Slopes(0) * double(i + 1) + f.Intercept;
        } else {
            MatrixXd x;
            if (!MatrixOf(cx, args.GetArray(1), x, fail)) return fail;
            nx = x;
            given = true;
        }
    }
    if (given) {
        if (k == 1) {
            out = (nx.array() * f.Slopes(0) + f.Intercept).matrix();
        } else if (!d.YIsRow && nx.cols() == k) {
            out = nx * f.Slopes;
            out.array() += f.Intercept;
        } else if (d.YIsRow && nx.rows() == k) {
            out = f.Slopes.transpose() * nx;
            out.array() += f.Intercept;
        } else {
            return Value::Fail(Error::Ref);
        }
    }
    if (logY) out = out.array().exp().matrix();
    return ArrayOfNumbers(cx, out);
}

} // namespace fmatrix

// ---- Products, inverses, determinants -----------------------------------------

// MMULT: "#VALUE!" for shapes that do not chain or an element that is no
// number; an error among the elements is the answer only in the cells of
// the product that read it (its row of the first, its column of the second).
// The product of two arrays of numbers and errors (a's columns as many as
// b's rows): an element is the first error met along its row of a and
// column of b (a's before b's at the same step), else the sum of products.
// The first error of each row and column is found once, so the product
// costs its multiplications alone.
static Value MatrixProduct(Context& cx, const Array& a, const Array& b) {
    const int64_t cells = int64_t(a.Rows) * b.Cols;
    if (cells > kMaxArrayCells || !fmatrix::ChargeCubic(cx, double(a.Rows), double(a.Cols), double(b.Cols)) ||
        !cx.Charge(ArrayUnits(uint64_t(cells))))
        return Value::Fail(Error::Calc);
    const auto numbers = [](const Array& m) {
        Eigen::MatrixXd out(m.Rows, m.Cols);
        for (int32_t r = 0; r < m.Rows; ++r)
            for (int32_t c = 0; c < m.Cols; ++c) out(r, c) = m.At(c, r).IsNumber() ? m.At(c, r).Num : 0;
        return out;
    };
    const Eigen::MatrixXd product = numbers(a) * numbers(b);
    // The step of the first error along each row of a and column of b
    // (a.Cols where there is none).
    std::vector<int32_t> rowError(size_t(a.Rows), a.Cols), colError(size_t(b.Cols), a.Cols);
    for (int32_t r = 0; r < a.Rows; ++r)
        for (int32_t k = 0; k < a.Cols; ++k)
            if (a.At(k, r).IsError()) {
                rowError[size_t(r)] = k;
                break;
            }
    for (int32_t c = 0; c < b.Cols; ++c)
        for (int32_t k = 0; k < a.Cols; ++k)
            if (b.At(c, k).IsError()) {
                colError[size_t(c)] = k;
                break;
            }
    auto out = std::make_shared<Array>();
    out->Cols = b.Cols;
    out->Rows = a.Rows;
    out->Cells.reserve(size_t(cells));
    for (int32_t r = 0; r < a.Rows; ++r)
        for (int32_t c = 0; c < b.Cols; ++c) {
            const int32_t ka = rowError[size_t(r)], kb = colError[size_t(c)];
            if (ka < a.Cols && ka <= kb)
                out->Cells.push_back(a.At(ka, r));
            else if (kb < a.Cols)
                out->Cells.push_back(b.At(c, kb));
            else
                out->Cells.push_back(Value::Number(product(r, c)));
        }
    return Value::Of(std::move(out));
}

Value FnMMult(Context& cx, const Argv& args) {
    Array a, b;
    Value fail;
    if (!fmatrix::ValuesOf(cx, args.Val(0), a, fail) || !fmatrix::ValuesOf(cx, args.Val(1), b, fail)) return fail;
    if (a.Cols != b.Rows) return Value::Fail(Error::Value);
    for (const Array* m : {&a, &b})
        for (const Value& v : m->Cells)
            if (!v.IsNumber() && !v.IsError()) return Value::Fail(Error::Value);
    return MatrixProduct(cx, a, b);
}

Value FnMDeterm(Context& cx, const Argv& args) {
    Eigen::MatrixXd a;
    Value fail;
    if (!fmatrix::MatrixOf(cx, args.Val(0), a, fail)) return fail;
    if (a.rows() != a.cols()) return Value::Fail(Error::Value);
    if (!fmatrix::ChargeCubic(cx, double(a.rows()), double(a.rows()), double(a.rows()))) return Value::Fail(Error::Calc);
    return Value::Number(Eigen::PartialPivLU<Eigen::MatrixXd>(a).determinant());
}

// MINVERSE: "#NUM!" for a singular matrix (a zero pivot).
Value FnMInverse(Context& cx, const Argv& args) {
    Eigen::MatrixXd a;
    Value fail;
    if (!fmatrix::MatrixOf(cx, args.Val(0), a, fail)) return fail;
    if (a.rows() != a.cols()) return Value::Fail(Error::Value);
    if (!fmatrix::ChargeCubic(cx, double(a.rows()), double(a.rows()), double(a.rows()))) return Value::Fail(Error::Calc);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    const auto& u = lu.matrixLU();
    for (Eigen::Index i = 0; i < u.rows(); ++i)
        if (u(i, i) == 0) return Value::Fail(Error::Num);
    return fmatrix::ArrayOfNumbers(cx, lu.inverse());
}

// MUNIT reads its own size: a size given as an array is its first
// element, not a lift (each answer is itself a matrix).
Value FnMUnit(Context& cx, Args& args) {
    double n = 0;
    Value fail;
    if (!IntegerArg(cx, args, 0, 0, n, fail)) return fail;
    if (n < 1) return Value::Fail(Error::Value);
    if (n * n > double(kMaxArrayCells)) return Value::Fail(Error::Calc);
    return fmatrix::ArrayOfNumbers(cx, Eigen::MatrixXd::Identity(Eigen::Index(n), Eigen::Index(n)));
}

// TRANSPOSE: rows become columns; an empty cell reads 0, other values
// (texts, errors) stay as they are.
Value FnTranspose(Context& cx, const Argv& args) {
    Array a;
    Value fail;
    if (!fmatrix::ValuesOf(cx, args.Val(0), a, fail)) return fail;
    if (!cx.Charge(ArrayUnits(a.Cells.size()))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = a.Rows;
    out->Rows = a.Cols;
    out->Cells.reserve(a.Cells.size());
    for (int32_t r = 0; r < out->Rows; ++r)
        for (int32_t c = 0; c < out->Cols; ++c) {
            const Value& v = a.At(r, c);
            out->Cells.push_back(v.IsBlank() ? Value::Number(0) : v);
        }
    return Value::Of(std::move(out));
}

// ---- Sums over pairs --------------------------------------------------------

Value FnSumX2MY2(Context& cx, const Argv& args) {
    return fmatrix::SumOfPairs(cx, args, [](double x, double y) { return x * x - y * y; });
}
Value FnSumX2PY2(Context& cx, const Argv& args) {
    return fmatrix::SumOfPairs(cx, args, [](double x, double y) { return x * x + y * y; });
}
Value FnSumXMY2(Context& cx, const Argv& args) {
    return fmatrix::SumOfPairs(cx, args, [](double x, double y) { return (x - y) * (x - y); });
}

// FREQUENCY: how many numbers fall at or below each bin and above the bin
// below it, in the bins' own order, then how many lie above every bin.
Value FnFrequency(Context& cx, const Argv& args) {
    std::vector<double> data, bins;
    for (size_t i = 0; i < 2; ++i) {
        // Only the stored cells of a range: a whole column reads what it holds.
        Value failed;
        std::vector<double>& xs = i == 0 ? data : bins;
        const bool complete = ForEachValue(cx, args.Val(i), [&](const Value& v, bool) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            if (v.IsNumber()) xs.push_back(v.Num);
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    const size_t nb = bins.size();
    std::vector<size_t> order(nb);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bins[a] < bins[b]; });
    std::vector<double> sorted(nb);
    for (size_t i = 0; i < nb; ++i) sorted[i] = bins[order[i]];
    std::vector<double> counts(nb + 1, 0);
    if (!cx.Charge(uint64_t(data.size()) * uint64_t(std::log2(double(nb) + 2)))) return Value::Fail(Error::Calc);
    for (const double x : data) {
        const size_t at = size_t(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
        counts[at < nb ? order[at] : nb] += 1;
    }
    Eigen::MatrixXd m(Eigen::Index(nb + 1), 1);
    for (size_t i = 0; i <= nb; ++i) m(Eigen::Index(i), 0) = counts[i];
    return fmatrix::ArrayOfNumbers(cx, m);
}

// ---- Fits -------------------------------------------------------------------

Value FnLinest(Context& cx, Args& args) { return fmatrix::Estimate(cx, args, false); }
Value FnLogest(Context& cx, Args& args) { return fmatrix::Estimate(cx, args, true); }
Value FnTrend(Context& cx, Args& args) { return fmatrix::Predict(cx, args, false); }
Value FnGrowth(Context& cx, Args& args) { return fmatrix::Predict(cx, args, true); }

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kMatrixRows[] = {
    Row("FREQUENCY", 2, FnFrequency, {arg::Arr(), arg::Arr()}),
    RawRow("GROWTH", 1, 4, FnGrowth),
    RawRow("LINEST", 1, 4, FnLinest),
    RawRow("LOGEST", 1, 4, FnLogest),
    Row("MDETERM", 1, FnMDeterm, {arg::Arr()}),
    Row("MINVERSE", 1, FnMInverse, {arg::Arr()}),
    Row("MMULT", 2, FnMMult, {arg::Arr(), arg::Arr()}),
    RawRow("MUNIT", 1, 1, FnMUnit),
    Row("SUMX2MY2", 2, FnSumX2MY2, {arg::Arr(), arg::Arr()}),
    Row("SUMX2PY2", 2, FnSumX2PY2, {arg::Arr(), arg::Arr()}),
    Row("SUMXMY2", 2, FnSumXMY2, {arg::Arr(), arg::Arr()}),
    Row("TRANSPOSE", 1, FnTranspose, {arg::Arr()}),
    RawRow("TREND", 1, 4, FnTrend),
};

} // namespace

FunctionRows MatrixRows() { return {kMatrixRows, std::size(kMatrixRows)}; }

} // namespace platform::sheet::formula::fn
