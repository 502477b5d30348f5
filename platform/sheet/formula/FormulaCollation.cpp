#include "platform/sheet/formula/FormulaCollation.h"

#include "platform/core/Letters.h"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace platform::sheet::formula {

namespace {

// Letters, digits and spaces of ASCII sort in ICU's order as their small
// letters' bytes do: such texts need no collator.
bool PlainAscii(std::string_view s) {
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    return true;
}

char Small(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

QString ToQString(std::string_view s) {
    std::u32string cps;
    cps.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t size = 0;
        cps += platform::LetterAt(s, i, &size);
        i += size ? size : 1;
    }
    return QString::fromUcs4(cps.data(), qsizetype(cps.size()));
}

const QCollator& Collator() {
    // English as the judge computes it; a fixed locale, so that a book
    // computes the same on every machine. One for each thread: a collator
    // is set up lazily.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        (void)c.compare(QStringLiteral("a"), QStringLiteral("b"));
        return c;
    }();
    return collator;
}

} // namespace

int CompareTexts(std::string_view a, std::string_view b, uint64_t* collated) {
    if (a == b) return 0;
    if (PlainAscii(a) && PlainAscii(b)) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const char x = Small(a[i]), y = Small(b[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    // Equal texts are those of the same letters whatever their case, as
    // criteria and exact lookups match them; the collation orders the rest,
    // and where it finds no difference (Ō composed and decomposed) the
    // letters' code points do: exactly one of <, = and > holds.
    if (collated) ++*collated;
    const std::string la = platform::LowerCaseLetters(a), lb = platform::LowerCaseLetters(b);
    if (la == lb) return 0;
    const int c = Collator().compare(ToQString(la), ToQString(lb));
    if (c != 0) return c < 0 ? -1 : 1;
    for (size_t i = 0, j = 0; i < la.size() && j < lb.size();) {
        size_t si = 0, sj = 0;
        const char32_t x = platform::LetterAt(la, i, &si), y = platform::LetterAt(lb, j, &sj);
        if (x != y) return x < y ? -1 : 1;
        i += si ? si : 1;
        j += sj ? sj : 1;
    }
    return la.size() < lb.size() ? -1 : 1;
}

int CompareTextsWithCase(std::string_view a, std::string_view b, uint64_t* collated) {
    const int c = CompareTexts(a, b, collated);
    if (c != 0 || a == b) return c;
    // The same letters but for their case: the first that differs decides.
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        size_t si = 0, sj = 0;
        const char32_t x = platform::LetterAt(a, i, &si), y = platform::LetterAt(b, j, &sj);
        if (x != y) {
            const bool smallX = platform::LowerCaseLetters(std::string(a.substr(i, si ? si : 1))) == a.substr(i, si ? si : 1);
            return smallX ? -1 : 1;
        }
        i += si ? si : 1;
        j += sj ? sj : 1;
    }
    return 0;
}

} // namespace platform::sheet::formula
