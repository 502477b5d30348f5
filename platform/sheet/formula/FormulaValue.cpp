#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace platform::sheet::formula {

namespace {
struct ErrorName {
    Error E;
    const char* Text;
};
constexpr ErrorName kErrorNames[] = {
    {Error::Div0, "#DIV/0!"}, {Error::Value, "#VALUE!"}, {Error::Ref, "#REF!"},     {Error::Name, "#NAME?"},
    {Error::Num, "#NUM!"},    {Error::NA, "#N/A"},       {Error::Circular, "Err:522"}, {Error::Calc, "#CALC!"},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

const char* ErrorText(Error e) {
    for (const auto& n : kErrorNames)
        if (n.E == e) return n.Text;
    return "#VALUE!";
}

bool ParseErrorText(std::string_view text, Error& e) {
    for (const auto& n : kErrorNames)
        if (text.size() == std::strlen(n.Text) && strncasecmp(text.data(), n.Text, text.size()) == 0) {
            e = n.E;
            return true;
        }
    return false;
}

Value Value::Number(double n) {
    if (!std::isfinite(n)) return Fail(Error::Num);
    Value v;
    v.K = Kind::Number;
    v.Num = n == 0 ? 0 : n;  // no "-0"
    return v;
}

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

bool ToNumber(const Value& v, double& out, Error& err) {
    switch (v.K) {
    case Value::Kind::Blank: out = 0; return true;
    case Value::Kind::Number:
    case Value::Kind::Boolean: out = v.Num; return true;
    case Value::Kind::Error: err = v.Err; return false;
    case Value::Kind::Text: {
        // A number as typed: spaces around, a sign, digits with one point,
        // an exponent, a closing percent sign.
        const std::string& t = v.Text;
        size_t b = 0, e = t.size();
        while (b < e && IsSpace(t[b])) ++b;
        while (e > b && IsSpace(t[e - 1])) --e;
        bool percent = false;
        if (e > b && t[e - 1] == '%') {
            percent = true;
            --e;
            while (e > b && IsSpace(t[e - 1])) --e;
        }
        std::string s = t.substr(b, e - b);
        size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
        }
        if (digits == 0) {
            err = Error::Value;
            return false;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            size_t j = i + 1;
            if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
            size_t ed = 0;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++ed;
            if (ed == 0) {
                err = Error::Value;
                return false;
            }
            i = j;
        }
        if (i != s.size()) {
            err = Error::Value;
            return false;
        }
        double d = std::strtod(s.c_str(), nullptr);
        if (percent) d /= 100;
        if (!std::isfinite(d)) {
            err = Error::Num;
            return false;
        }
        out = d;
        return true;
    }
    default: err = Error::Value; return false;
    }
}

bool ToText(const Value& v, std::string& out, Error& err) {
    switch (v.K) {
    case Value::Kind::Blank: out.clear(); return true;
    case Value::Kind::Text: out = v.Text; return true;
    case Value::Kind::Boolean: out = v.Num != 0 ? "TRUE" : "FALSE"; return true;
    case Value::Kind::Error: err = v.Err; return false;
    case Value::Kind::Number: {
        if (v.Num == 0) {
            out = "0";
            return true;
        }
        // Fifteen significant digits, as a spreadsheet's general form.
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.15g", v.Num);
        out = buf;
        for (auto& c : out)
            if (c == 'e') c = 'E';
        return true;
    }
    default: err = Error::Value; return false;
    }
}

bool ToBoolean(const Value& v, bool& out, Error& err) {
    switch (v.K) {
    case Value::Kind::Blank: out = false; return true;
    case Value::Kind::Number:
    case Value::Kind::Boolean: out = v.Num != 0; return true;
    case Value::Kind::Error: err = v.Err; return false;
    case Value::Kind::Text:
        if (strcasecmp(v.Text.c_str(), "TRUE") == 0) {
            out = true;
            return true;
        }
        if (strcasecmp(v.Text.c_str(), "FALSE") == 0) {
            out = false;
            return true;
        }
        err = Error::Value;
        return false;
    default: err = Error::Value; return false;
    }
}

} // namespace platform::sheet::formula
