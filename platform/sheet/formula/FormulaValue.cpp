#include "platform/sheet/formula/FormulaValue.h"

#include "platform/sheet/formats/SerialDates.h"
#include "platform/sheet/formats/TypedEntries.h"

#include <algorithm>
#include <ctime>

#include <charconv>
#include <cstddef>
#include <new>
#include <stdexcept>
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
    {Error::Null, "#NULL!"},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at i, at least `least` and at most `most` of them, read into out.
bool Digits(std::string_view s, size_t& i, size_t least, size_t most, int& out) {
    size_t n = 0;
    out = 0;
    while (i < s.size() && IsDigit(s[i]) && n < most) out = out * 10 + (s[i++] - '0'), ++n;
    return n >= least && (i == s.size() || !IsDigit(s[i]));
}

// A date as typed the ISO way, "2024-01-02", and with a time of day
// "2024-01-02 13:30" or "2024-01-02 13:30:15": its serial number.
bool IsoDateTime(std::string_view s, double& serial) {
    size_t i = 0;
    int year = 0, month = 0, day = 0;
    if (!Digits(s, i, 4, 4, year) || i >= s.size() || s[i++] != '-' || !Digits(s, i, 1, 2, month) ||
        i >= s.size() || s[i++] != '-' || !Digits(s, i, 1, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || year < 1900) return false;
    double date = 0;
    int y = 0, m = 0, d = 0;
    // A day past its month's end is no date (DateSerial would carry it over).
    if (!formats::DateSerial(year, month, day, date) || !formats::SerialDate(date, y, m, d) || m != month || d != day) return false;
    double time = 0;
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return false;
        ++i;
        int hh = 0, mm = 0, ss = 0;
        if (!Digits(s, i, 1, 2, hh) || i >= s.size() || s[i++] != ':' || !Digits(s, i, 2, 2, mm)) return false;
        if (i < s.size() && (s[i++] != ':' || !Digits(s, i, 2, 2, ss))) return false;
        if (i != s.size() || hh > 23 || mm > 59 || ss > 59) return false;
        time = (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
    }
    serial = date + time;
    return true;
}

// A number as typed: a sign, digits (grouped in threes by commas, or not)
// with one point, an exponent. The same without the commas into out.
bool PlainNumber(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    size_t digits = 0, group = 0;
    bool grouped = false;
    while (i < s.size() && (IsDigit(s[i]) || s[i] == ',')) {
        if (s[i] == ',') {
            // Before a comma: one to three digits, or a whole group of three.
            if (group == 0 || group > 3 || (grouped && group != 3)) return false;
            grouped = true;
            group = 0;
        } else {
            out += s[i];
            ++digits, ++group;
        }
        ++i;
    }
    if (grouped && group != 3) return false;
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        while (i < s.size() && IsDigit(s[i])) out += s[i++], ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out += s[i++];
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
        size_t ed = 0;
        while (i < s.size() && IsDigit(s[i])) out += s[i++], ++ed;
        if (ed == 0) return false;
    }
    return i == s.size();
}
} // namespace

void StoredText::Set(std::string_view s) {
    Letters* made = nullptr;
    if (!s.empty()) {
        if (s.size() > UINT32_MAX) throw std::length_error("a cell's text is too long");
        // The new block is made before the old one goes: `s` may be its letters.
        made = static_cast<Letters*>(::operator new(offsetof(Letters, Data) + s.size() + 1));
        new (&made->Refs) std::atomic<uint32_t>(1);
        made->Size = uint32_t(s.size());
        std::memcpy(made->Data, s.data(), s.size());
        made->Data[s.size()] = '\0';
    }
    Release();
    B_ = made;
}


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

bool TypedNumber(std::string_view text, double& out) {
    // Every such text has a digit: others are refused before the reader.
    if (std::none_of(text.begin(), text.end(), [](char c) { return IsDigit(c); })) return false;
    // The year a date typed without one falls in, read from the clock once
    // an hour on each thread.
    thread_local int64_t hour = -1;
    thread_local int year = 0;
    const int64_t now = int64_t(std::time(nullptr)) / 3600;
    if (now != hour) hour = now, year = formats::ThisYear();
    formats::TypedEntry e;
    if (!formats::ReadTypedEntry(text, year, e)) return false;
    out = e.Value;
    return true;
}

bool ToNumber(const Value& v, double& out, Error& err) {
    switch (v.K) {
    case Value::Kind::Blank: out = 0; return true;
    case Value::Kind::Number:
    case Value::Kind::Boolean: out = v.Num; return true;
    case Value::Kind::Error: err = v.Err; return false;
    case Value::Kind::Text: {
        const std::string& t = v.Text;
        size_t b = 0, e = t.size();
        while (b < e && IsSpace(t[b])) ++b;
        while (e > b && IsSpace(t[e - 1])) --e;
        if (IsoDateTime(std::string_view(t).substr(b, e - b), out)) return true;
        bool percent = false;
        if (e > b && t[e - 1] == '%') {
            percent = true;
            --e;
            while (e > b && IsSpace(t[e - 1])) --e;
        }
        std::string s;
        if (!PlainNumber(std::string_view(t).substr(b, e - b), s)) {
            // Any other text a cell takes for a number when typed: amounts,
            // dates day first, times ("$1,000", "12/05/2026", "12:30").
            if (TypedNumber(t, out)) return true;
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
    case Value::Kind::Number: out = GeneralNumberText(v.Num); return true;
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
