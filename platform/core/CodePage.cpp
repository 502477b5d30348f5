#include "platform/core/CodePage.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <vector>
#include <cwctype>
#include <locale.h>

#include "platform/core/Letters.h"

namespace platform {
namespace {

// Code points of bytes 0x80..0x9F; the rest of 1252 equals Latin-1.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};


// The 1252 byte of a code point; -1 where 1252 has none. U+0081 has none
// either: its byte is the mark, so it is held in the long form like the rest.
int ToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp && cp != 0x81) return 0x80 + i;
    return -1;
}

char32_t FromCp1252(unsigned char c) { return c < 0x80 ? c : (c < 0xA0 ? kHigh[c - 0x80] : c); }

// One well-formed, shortest-form UTF-8 sequence at text[i]: its code point and
// length, or length 0.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t& length) {
    length = 0;
    const size_t n = text.size();
    if (i >= n) return 0;
    const auto b = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t cp, least;
    if (b < 0x80) {
        length = 1;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= n) return 0;
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    length = extra + 1;
    return cp;
}

// The held form of a letter beyond 1252 at text[pos] (the mark and a code
// point 1252 lacks): its code point and byte count, or size 0 where the mark
// stands alone (an undefined byte of an older text, read as U+0081).
char32_t ReadHeld(std::string_view text, size_t pos, size_t& size) {
    size = 0;
    if (pos >= text.size() || text[pos] != kForeignLetterMark) return 0;
    size_t length = 0;
    const char32_t cp = DecodeUtf8(text, pos + 1, length);
    if (length < 2 || ToCp1252(cp) >= 0) return 0;
    size = length + 1;
    return cp;
}

// A lone 0x81 (U+0081) that the bytes after it would turn into a held
// letter takes the held form itself. Whether one does depends on the bytes
// after it as they finally stand, so the marks are decided from the last to
// the first (a held letter reads at most four bytes on), then the text is
// built once: linear however many marks it holds.
void KeepLoneMarks(std::string& out, const std::vector<size_t>& loneMarks) {
    if (loneMarks.empty()) return;
    static constexpr char kLongForm[] = "\xC2\x81";
    std::vector<bool> expand(loneMarks.size(), false);
    size_t expanded = 0;
    for (size_t k = loneMarks.size(); k-- > 0;) {
        const size_t at = loneMarks[k];
        // The mark and the next bytes of the final text.
        char window[1 + 4 * 3];
        size_t used = 0;
        window[used++] = kForeignLetterMark;
        size_t next = k + 1;
        for (size_t j = at + 1; j < out.size() && used < 5; ++j) {
            window[used++] = out[j];
            while (next < loneMarks.size() && loneMarks[next] < j) ++next;
            if (next < loneMarks.size() && loneMarks[next] == j && expand[next]) {
                window[used++] = kLongForm[0];
                window[used++] = kLongForm[1];
            }
        }
        size_t size = 0;
        ReadHeld(std::string_view(window, used), 0, size);
        if (size > 0) {
            expand[k] = true;
            ++expanded;
        }
    }
    if (expanded == 0) return;
    std::string result;
    result.reserve(out.size() + 2 * expanded);
    size_t from = 0;
    for (size_t k = 0; k < loneMarks.size(); ++k) {
        if (!expand[k]) continue;
        result.append(out, from, loneMarks[k] + 1 - from);
        result.append(kLongForm, 2);
        from = loneMarks[k] + 1;
    }
    result.append(out, from, std::string::npos);
    out.swap(result);
}

locale_t Utf8Ctype() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

unsigned char UpperByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 0x10;  // š œ ž
    if (c == 0xFF) return 0x9F;                                 // ÿ
    return c;
}

unsigned char LowerByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;  // Š Œ Ž
    if (c == 0x9F) return 0xFF;                                 // Ÿ
    return c;
}

// What a letter map answers for a letter that it leaves out.
constexpr char32_t kNoLetter = 0xFFFFFFFF;

// Each letter of text through the map of its kind: a 1252 byte through
// byteMap, a held letter through wideMap (which sees what is made so far).
template <class ByteMap, class WideMap>
std::string MapLetters(std::string_view text, ByteMap byteMap, WideMap wideMap) {
    std::string out;
    out.reserve(text.size());
    std::vector<size_t> loneMarks;
    for (size_t i = 0; i < text.size();) {
        size_t size = 0;
        const char32_t cp = ReadHeld(text, i, size);
        if (size == 0) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == static_cast<unsigned char>(kForeignLetterMark)) loneMarks.push_back(out.size());
            out += static_cast<char>(byteMap(c));
            ++i;
            continue;
        }
        const char32_t mapped = wideMap(cp, std::string_view(out));
        if (mapped != kNoLetter) AppendLetter(out, mapped);
        i += size;
    }
    // A mapped byte after a lone mark must not make a held letter of it.
    KeepLoneMarks(out, loneMarks);
    return out;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view text) {
    // Plain ASCII, the common case, is copied whole.
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    std::string out(text.substr(0, i));
    if (i == text.size()) return out;
    out.reserve(text.size() + (text.size() - i));
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t size = 0;
        const char32_t held = text[i] == kForeignLetterMark ? ReadHeld(text, i, size) : 0;
        if (size > 0) {
            AppendUtf8(out, held);
            i += size;
        } else {
            AppendUtf8(out, FromCp1252(c));
            ++i;
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    std::vector<size_t> loneMarks;
    const size_t n = text.size();
    while (i < n) {
        // Runs of plain ASCII are copied whole.
        size_t j = i;
        while (j < n && static_cast<unsigned char>(text[j]) < 0x80) ++j;
        if (j > i) {
            out.append(text.data() + i, j - i);
            i = j;
            if (i >= n) break;
        }
        size_t length = 0;
        const char32_t cp = DecodeUtf8(text, i, length);
        if (length == 0) {
            // Malformed, overlong or a surrogate: a visible mark for each byte.
            out += '?';
            ++i;
            continue;
        }
        // U+0081 keeps its one byte, as it always had (see below).
        if (cp == 0x81) {
            loneMarks.push_back(out.size());
            out += kForeignLetterMark;
        } else {
            AppendLetter(out, cp);
        }
        i += length;
    }
    KeepLoneMarks(out, loneMarks);
    return out;
}

void LetterJoin::Append(std::string_view more) {
    if (more.empty()) return;
    if (LoneCount_ > 0) {
        // The lone marks near the joint that the next bytes would make a
        // held letter of take the held form themselves.
        const size_t from = Lone_[0];
        const size_t peek = std::min<size_t>(more.size(), 4);
        std::string tail = Out_.substr(from);
        tail.append(more.substr(0, peek));
        std::vector<size_t> marks;
        for (size_t k = 0; k < LoneCount_; ++k) marks.push_back(Lone_[k] - from);
        KeepLoneMarks(tail, marks);
        Out_.resize(from);
        Out_.append(tail, 0, tail.size() - peek);
    }
    // The lone marks of the tail as it now stands, then those of more.
    size_t lone[16];
    size_t count = 0;
    for (size_t i = LoneCount_ > 0 ? Lone_[0] : Out_.size(); i < Out_.size();) {
        const size_t size = LetterSize(Out_, i);
        if (size == 1 && Out_[i] == kForeignLetterMark) lone[count++] = i;
        i += size;
    }
    const size_t joint = Out_.size();
    Out_.append(more);
    for (size_t i = joint; i < Out_.size();) {
        const size_t size = LetterSize(Out_, i);
        if (size == 1 && Out_[i] == kForeignLetterMark && i + 4 >= Out_.size()) lone[count++] = i;
        i += size;
    }
    LoneCount_ = 0;
    for (size_t k = 0; k < count; ++k)
        if (lone[k] + 4 >= Out_.size()) Lone_[LoneCount_++] = lone[k];
}

std::string JoinLetters(std::string_view a, std::string_view b) {
    LetterJoin j;
    j.Reserve(a.size() + b.size() + 2);
    j.Append(a);
    j.Append(b);
    return j.Take();
}

size_t LetterSize(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    size_t size = 0;
    ReadHeld(text, pos, size);
    return size > 0 ? size : 1;
}

// Every byte up to the next mark is a letter of its own: the marks are
// found by memchr and only they read on.
size_t LetterCount(std::string_view text) {
    size_t count = 0;
    const char* const begin = text.data();
    for (size_t i = 0; i < text.size();) {
        const void* mark = std::memchr(begin + i, kForeignLetterMark, text.size() - i);
        const size_t at = mark ? size_t(static_cast<const char*>(mark) - begin) : text.size();
        count += at - i;
        if (at == text.size()) break;
        i = at + LetterSize(text, at);
        ++count;
    }
    return count;
}

size_t LetterOffset(std::string_view text, size_t letters) {
    size_t i = 0;
    const char* const begin = text.data();
    while (i < text.size() && letters > 0) {
        const size_t span = std::min(letters, text.size() - i);
        const void* mark = std::memchr(begin + i, kForeignLetterMark, span);
        if (!mark) {
            i += span;
            letters -= span;
            break;
        }
        const size_t at = size_t(static_cast<const char*>(mark) - begin);
        letters -= at - i;
        i = at + LetterSize(text, at);
        --letters;
    }
    return i;
}

std::string_view CutToBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t i = 0;
    while (i < text.size()) {
        const size_t next = i + LetterSize(text, i);
        if (next > maxBytes) break;
        i = next;
    }
    return text.substr(0, i);
}

char32_t LetterAt(std::string_view text, size_t pos, size_t* size) {
    if (pos >= text.size()) {
        if (size) *size = 0;
        return 0;
    }
    size_t held = 0;
    const char32_t cp = ReadHeld(text, pos, held);
    if (size) *size = held > 0 ? held : 1;
    return held > 0 ? cp : FromCp1252(static_cast<unsigned char>(text[pos]));
}

void AppendLetter(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += '?';
        return;
    }
    const int byte = ToCp1252(cp);
    if (byte >= 0) {
        out += static_cast<char>(byte);
        return;
    }
    out += kForeignLetterMark;
    AppendUtf8(out, cp);
}

std::string UpperCaseLetters(std::string_view text) {
    return MapLetters(text, UpperByte,
                      [](char32_t cp, std::string_view) { return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), Utf8Ctype())); });
}

std::string LowerCaseLetters(std::string_view text) {
    return MapLetters(text, LowerByte,
                      [](char32_t cp, std::string_view) { return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), Utf8Ctype())); });
}

std::string FoldMacrons(std::string_view text) {
    return MapLetters(
        text, [](unsigned char c) { return c; },
        [](char32_t cp, std::string_view made) -> char32_t {
            switch (cp) {
            case 0x0304:
                // A combining macron after a vowel (the decomposed form of
                // pasted text and some file names) folds with it.
                if (!made.empty() && std::string_view("AEIOUaeiou").find(made.back()) != std::string_view::npos)
                    return kNoLetter;
                return cp;
            case 0x0100: return 'A';
            case 0x0101: return 'a';
            case 0x0112: return 'E';
            case 0x0113: return 'e';
            case 0x012A: return 'I';
            case 0x012B: return 'i';
            case 0x014C: return 'O';
            case 0x014D: return 'o';
            case 0x016A: return 'U';
            case 0x016B: return 'u';
            default: return cp;
            }
        });
}

namespace {

// Reads the caller's clock after every so many bytes of work, whatever the
// work is (preparing the needle, comparing, skipping false hits).
struct TWorkClock {
    TSearchTick Tick;
    void* Context;
    size_t Work = 0;
    void Spend(size_t bytes) {
        Work += bytes;
        if (Work >= (size_t(1) << 16)) {
            Work = 0;
            if (Tick) Tick(Context);
        }
    }
};

// Every place where needle occurs in hay, in order, until accept(place)
// takes one (its place) or hay ends (npos). The two-way search, prepared
// once: after a place accept turns down it goes on by the needle's period,
// so the whole walk stays linear in hay and needle however many it turns down.
template <class Accept>
size_t FindEach(std::string_view hay, std::string_view needle, TWorkClock& clock, Accept accept) {
    const size_t l = needle.size();
    if (l == 0) return accept(size_t(0)) ? 0 : std::string_view::npos;
    if (l > hay.size()) return std::string_view::npos;
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const auto* const h0 = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* h = h0;
    const unsigned char* const z = h + hay.size();
    // Which bytes the needle holds, and how far the last of each is from its end.
    bool present[256] = {};
    size_t shift[256];
    for (size_t i = 0; i < l; ++i) present[n[i]] = true, shift[n[i]] = i + 1;
    clock.Spend(l);
    // The critical factorisation: the maximal suffix under both orders.
    auto maximalSuffix = [&](bool greater, size_t& period) {
        size_t ip = size_t(-1), jp = 0, k = 1, p = 1;
        while (jp + k < l) {
            clock.Spend(1);
            const unsigned char a = n[ip + k], b = n[jp + k];
            if (a == b) {
                if (k == p) {
                    jp += p;
                    k = 1;
                } else {
                    ++k;
                }
            } else if (greater ? a > b : a < b) {
                jp += k;
                k = 1;
                p = jp - ip;
            } else {
                ip = jp++;
                k = p = 1;
            }
        }
        period = p;
        return ip;
    };
    size_t p0 = 0, p1 = 0;
    size_t ms = maximalSuffix(true, p0);
    const size_t ms1 = maximalSuffix(false, p1);
    size_t p = p0;
    if (ms1 + 1 > ms + 1) {
        ms = ms1;
        p = p1;
    }
    size_t mem0 = 0;
    if (std::memcmp(n, n + p, ms + 1) != 0) {
        p = std::max(ms, l - ms - 1) + 1; // not periodic
    } else {
        mem0 = l - p;
    }
    size_t mem = 0;
    for (;;) {
        clock.Spend(1);
        if (size_t(z - h) < l) return std::string_view::npos;
        // The last byte first: a byte the needle lacks skips it whole.
        const unsigned char last = h[l - 1];
        if (!present[last]) {
            h += l;
            mem = 0;
            continue;
        }
        if (size_t k = l - shift[last]; k != 0) {
            h += std::max(k, mem);
            mem = 0;
            continue;
        }
        size_t k = std::max(ms + 1, mem);
        const size_t rightFrom = k;
        while (k < l && n[k] == h[k]) ++k;
        clock.Spend(k - rightFrom);
        if (k < l) {
            h += k - ms;
            mem = 0;
            continue;
        }
        const size_t leftFrom = ms + 1;
        for (k = ms + 1; k > mem && n[k - 1] == h[k - 1]; --k) {
        }
        clock.Spend(leftFrom - k);
        if (k <= mem) {
            const size_t at = size_t(h - h0);
            if (accept(at)) return at;
        }
        // A mismatch on the left, or a place turned down: on by the period,
        // keeping what is known to match.
        h += p;
        mem = mem0;
    }
}

} // namespace

size_t FindBytes(std::string_view hay, std::string_view needle, TSearchTick tick, void* context) {
    TWorkClock clock{tick, context};
    return FindEach(hay, needle, clock, [](size_t) { return true; });
}

size_t FindAtLetter(std::string_view text, std::string_view needle, size_t* letters, TSearchTick tick,
                    void* context) {
    TWorkClock clock{tick, context};
    size_t at = 0, count = 0; // the starts of letters, walked up to each place
    const size_t hit = FindEach(text, needle, clock, [&](size_t place) {
        const size_t from = at;
        for (; at < place; ++count) at += text[at] == kForeignLetterMark ? LetterSize(text, at) : 1;
        clock.Spend(at - from);
        // A place inside a held letter does not count: its inner bytes only
        // read as 1252 letters.
        return at == place;
    });
    if (hit != std::string_view::npos && letters) *letters = count;
    return hit;
}

} // namespace platform
