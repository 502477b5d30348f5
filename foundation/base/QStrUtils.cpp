/*
 * Filters, trims, splits and joins text byte by byte, and searches raw byte buffers. Letters,
 * digits and case are judged by ASCII ranges alone, so the locale plays no part and bytes from 128
 * up are neither letter nor digit. ParseDelimitedText only rewrites its input into comma form and
 * leaves the splitting to SetCommaText, whose format QuotedCommaText writes. CountInBuffer and
 * ReplaceInBuffer step through a buffer by repeated FindInBuffer calls, so they agree on which
 * matches count.
 */
#include "foundation/base/QStrUtils.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// strchr also finds the terminating NUL of its string, so '\0' has to be ruled out separately.
bool IsFileNameBadChar(char c) { return std::strchr("*/:<>?\\|", c) != nullptr && c != '\0'; }
// Control characters count as blank along with the space. Without the unsigned cast, bytes from
// 128 up would be negative where char is signed, and would be trimmed as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool BytesEqual(uint8_t a, uint8_t b, bool caseSensitive)
{
    if (a == b)
        return true;
    return !caseSensitive && UpperAscii(static_cast<char>(a)) == UpperAscii(static_cast<char>(b));
}

bool MatchesAt(const uint8_t* buffer, int32_t length, int32_t at, std::string_view pattern,
               bool caseSensitive)
{
    // The sum is taken in 64 bits so that a position near the int32_t limit cannot overflow and
    // pass the test.
    if (static_cast<int64_t>(at) + static_cast<int64_t>(pattern.size()) > length)
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (!BytesEqual(buffer[at + i], static_cast<uint8_t>(pattern[i]), caseSensitive))
            return false;
    return true;
}

// Replaces every occurrence of `from` by `to` in one pass per round, until
// none is left.
std::string ReplaceUntilGone(std::string text, std::string_view from, std::string_view to)
{
    // A further round is needed because a replacement can form a new match with the text after it:
    // with ",," replaced by a quoted space between commas, three commas still leave a pair after
    // the first round. The loop ends only if from is not empty and the replacements do not keep
    // producing it.
    for (;;) {
        size_t pos = text.find(from);
        if (pos == std::string::npos)
            return text;
        std::string next;
        size_t start = 0;
        while (pos != std::string::npos) {
            next.append(text, start, pos - start);
            next.append(to);
            start = pos + from.size();
            pos = text.find(from, start);
        }
        next.append(text, start, std::string::npos);
        text = std::move(next);
    }
}

} // namespace

std::string FilterNumberChars(std::string_view text, bool integerOnly, char decimalSeparator)
{
    std::string result;
    // Starting as seen makes an integer refuse every separator: "-1.5" becomes "-15". Otherwise
    // the first one is kept and later ones are dropped, so "1.5.2" becomes "1.52".
    bool separatorSeen = integerOnly;
    for (char c : text) {
        if (IsDigit(c))
            result += c;
        else if (c == '-' && result.empty())
            result += c;
        else if (c == decimalSeparator && !separatorSeen) {
            result += c;
            separatorSeen = true;
        }
    }
    return result;
}

std::string StripFileNameChars(std::string_view text)
{
    std::string result;
    for (char c : text)
        if (!IsFileNameBadChar(c))
            result += c;
    return result;
}

std::string MakeValidFileName(std::string_view text)
{
    std::string result;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Stricter than StripFileNameChars: double quotes, control characters below 32 and bytes
        // above 127 go as well. The result can be empty.
        if (u >= 32 && u <= 127 && c != '"' && !IsFileNameBadChar(c))
            result += c;
    }
    return result;
}

std::string MakeIdentifier(std::string_view text)
{
    std::string result;
    bool started = false;
    for (char c : text) {
        // Everything before the first letter is skipped, digits and underscores included, so the
        // result starts with a letter or is empty: "12 ab-3_x" gives "ab3_x".
        if (!started && !IsLetter(c))
            continue;
        started = true;
        if (IsLetter(c) || IsDigit(c) || c == '_')
            result += c;
    }
    return result;
}

std::string KeepAlphaNumeric(std::string_view text, bool keepSpaces)
{
    std::string result;
    for (char c : text)
        if (IsLetter(c) || IsDigit(c) || (keepSpaces && c == ' '))
            result += c;
    return result;
}

std::string KeepLetters(std::string_view text)
{
    std::string result;
    for (char c : text)
        if (IsLetter(c))
            result += c;
    return result;
}

std::string KeepPrintable(std::string_view text, bool sevenBit)
{
    std::string result;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // With sevenBit off, bytes from 128 up pass through, which keeps text in an 8-bit or
        // multi-byte encoding whole.
        if (u >= 32 && (!sevenBit || u <= 127))
            result += c;
    }
    return result;
}

std::string RemoveChar(std::string_view text, char ch)
{
    std::string result;
    for (char c : text)
        if (c != ch)
            result += c;
    return result;
}

std::string TrimLeadingChar(std::string_view text, char ch)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ch)
        ++i;
    return std::string(text.substr(i));
}

void SplitLeadingNumber(std::string_view text, std::string& number, std::string& rest)
{
    size_t i = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    // The text must not be a view into number, which is overwritten before the rest is read.
    number.assign(text.substr(0, i));
    rest.assign(text.substr(i));
}

char LowerCaseChar(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
}

void MakeProperCase(std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a space starts a new word, so "new-TOWN road" becomes "New-town Road". Looking back
        // at the changed text is fine because case conversion leaves spaces alone.
        if (i == 0 || text[i - 1] == ' ')
            text[i] = UpperAscii(text[i]);
        else
            text[i] = LowerCaseChar(text[i]);
    }
}

std::string ProperCase(std::string_view text)
{
    std::string result(text);
    MakeProperCase(result);
    return result;
}

std::string TrimRightBlanks(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(0, end));
}

std::string TrimBlanks(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return TrimRightBlanks(text.substr(start));
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

void SplitText(std::string_view text, TQStringList& list, char separator)
{
    // The list is emptied before the text is read, so the text must not be a view of one of its
    // items. An empty text leaves the list empty.
    list.clear();
    size_t p = 0;
    while (p < text.size()) {
        size_t q = text.find(separator, p);
        if (q != std::string_view::npos) {
            list.emplace_back(text.substr(p, q - p));
            // A separator at the very end stands for one more, empty item: "a," gives "a" and "".
            if (q == text.size() - 1)
                list.emplace_back();
            p = q + 1;
        } else {
            // Only the last piece loses its trailing blanks. Pieces ended by a separator are kept
            // as they are, so "a ,b " gives "a " and "b".
            list.push_back(TrimRightBlanks(text.substr(p)));
            p = text.size();
        }
    }
}

void SplitQuotedText(std::string_view text, TQStringList& list, char separator, bool noQuotedValues)
{
    list.clear();
    const size_t n = text.size();
    size_t p = 0;
    while (p < n) {
        // A separator where an item should start means an empty item, so "a,,b" gives three. One
        // that ends a non-empty item is consumed with it, so "a," gives only "a".
        if (text[p] == separator) {
            list.emplace_back();
            ++p;
            continue;
        }
        if (text[p] == '"') {
            size_t q = text.find('"', p + 1);
            if (q != std::string_view::npos) {
                list.emplace_back(text.substr(p + 1, q - p - 1));
                // Anything between the closing quote and the next separator is dropped. A doubled
                // quote is not an escape here: the second one already lies in the dropped part.
                size_t s = text.find(separator, q + 1);
                p = (s == std::string_view::npos) ? n : s + 1;
            } else {
                // Without a closing quote the whole remainder becomes one item, opening quote
                // included.
                list.push_back(TrimRightBlanks(text.substr(p)));
                p = n;
            }
            continue;
        }
        size_t q = p;
        // Lets an unquoted item carry a quoted value with separators in it: k="a,b",c splits into
        // k="a,b" and c. An equals sign after the item's first character arms the scan, the next
        // quote opens the value, and its closing quote disarms it again. With noQuotedValues set,
        // each separator ends the item.
        bool armed = false;
        bool inQuote = false;
        while (q < n) {
            char c = text[q];
            if (inQuote) {
                if (c == '"') {
                    inQuote = false;
                    armed = false;
                }
                ++q;
                continue;
            }
            if (c == separator)
                break;
            if (!noQuotedValues) {
                if (c == '=' && q > p)
                    armed = true;
                else if (c == '"' && armed)
                    inQuote = true;
            }
            ++q;
        }
        if (q < n) {
            list.emplace_back(text.substr(p, q - p));
            p = q + 1;
        } else {
            // Also reached when a quoted value is never closed, since the scan then runs to the
            // end of the text.
            list.push_back(TrimRightBlanks(text.substr(p)));
            p = n;
        }
    }
}

void SetCommaText(std::string_view text, TQStringList& list)
{
    list.clear();
    // A NUL ends the text, as it does for the platform's own comma text.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    const size_t n = text.size();
    auto blank = [&](size_t i) { return i < n && IsBlank(text[i]); };
    size_t p = 0;
    while (blank(p))
        ++p;
    // Each round reads one field and then at most one comma. An unquoted field comes out empty
    // only when it starts at a comma, which the same round then consumes, so the loop moves on.
    // Blanks separate fields just as commas do: "a b,c" gives three.
    while (p < n) {
        std::string field;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    // Two quotes in a row inside a quoted field stand for one; a single quote
                    // closes it. If none closes it, the field runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && !IsBlank(text[p]) && text[p] != ',')
                ++p;
            field.assign(text.substr(start, p - start));
        }
        list.push_back(std::move(field));
        while (blank(p))
            ++p;
        if (p < n && text[p] == ',') {
            // A comma as the last character adds the empty field that follows it, because the
            // outer loop ends before it could read one.
            if (p + 1 == n)
                list.emplace_back();
            do
                ++p;
            while (blank(p));
        }
    }
}

void ParseDelimitedText(std::string_view text, TQStringList& list, bool spaceSeparated)
{
    std::string s;
    bool quoted = false;
    if (spaceSeparated) {
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"')
                quoted = !quoted;
            // Dropping a space whenever another follows keeps just the last of each run. Spaces
            // inside quotes are all kept.
            if (!quoted && c == ' ' && i + 1 < text.size() && text[i + 1] == ' ')
                continue;
            s += c;
        }
        s = TrimBlanks(s);
        // The second pass starts outside quotes again, even if an unbalanced quote left the flag
        // set.
        quoted = false;
        for (char& c : s) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == ' ')
                c = ',';
        }
    } else {
        for (char c : text) {
            if (c == '"')
                quoted = !quoted;
            // Unquoted spaces must go here because SetCommaText would split at them: "New Town,b"
            // becomes "NewTown" and "b".
            if (!quoted && c == ' ')
                continue;
            s += c;
        }
        // Empty items turn into a single space: a,,b reaches SetCommaText with a quoted space in
        // the middle and yields "a", " " and "b". Both replacements act on the whole string,
        // quoted parts included.
        s = ReplaceUntilGone(std::move(s), "\"\"", "\" \"");
        s = ReplaceUntilGone(std::move(s), ",,", ",\" \",");
    }
    SetCommaText(s, list);
}

void QuotedCommaText(const TQStringList& list, std::string& text)
{
    text.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += ',';
        // Quoting every item protects blanks, commas and empty items, and doubling the inner
        // quotes lets SetCommaText undo it. An item holding a"b is written as "a""b". A NUL in an
        // item would still end the text when it is read back.
        text += '"';
        for (char c : list[i]) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText)
{
    // An empty search text would match at every position without moving the scan forward.
    if (oldText.empty() || oldText == newText)
        return std::string(text);
    std::string result;
    size_t start = 0;
    size_t pos = text.find(oldText);
    while (pos != std::string_view::npos) {
        result.append(text.substr(start, pos - start));
        result.append(newText);
        // The search resumes after the match in the original text, so inserted text is not
        // searched again: replacing "aa" by "a" in "aaa" gives "aa".
        start = pos + oldText.size();
        pos = text.find(oldText, start);
    }
    result.append(text.substr(start));
    return result;
}

int32_t CopyStrToBuffer(uint8_t* dest, std::string_view text)
{
    if (text.empty() || dest == nullptr)
        return 0;
    // No terminating NUL is written, and the destination must have room for text.size() bytes.
    std::memcpy(dest, text.data(), text.size());
    return static_cast<int32_t>(text.size());
}

void BufferToLines(const uint8_t* buffer, int32_t length, int32_t offset, int32_t count,
                   TQStringList& list, bool skipBlank, bool clear)
{
    if (clear)
        list.clear();
    if (buffer == nullptr || offset < 0 || offset >= length || count <= 0)
        return;
    // The sum is formed in 64 bits, so a very large count simply means up to the end of the
    // buffer.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(length, int64_t(offset) + count));
    std::string line;
    auto finish = [&] {
        // Trimming serves only to decide whether the line is blank; it is stored with its blanks.
        if (!skipBlank || !TrimBlanks(line).empty())
            list.push_back(line);
        line.clear();
    };
    for (int32_t i = offset; i < end; ++i) {
        char c = static_cast<char>(buffer[i]);
        // Lines end at LF or CR LF. A CR without an LF after it inside the range stays in the line
        // as an ordinary character.
        if (c == '\n') {
            finish();
        } else if (c == '\r' && i + 1 < end && buffer[i + 1] == '\n') {
            ++i;
            finish();
        } else {
            line += c;
        }
    }
    // Text after the last line break forms a line of its own. When the range ends with a break,
    // nothing is left over and no empty line is added.
    if (!line.empty())
        list.push_back(line);
}

int32_t FindInBuffer(const uint8_t* buffer, int32_t length, std::string_view pattern,
                     int32_t offset, int32_t n, bool caseSensitive)
{
    if (buffer == nullptr || length <= 0 || pattern.empty() || offset >= length || n <= 0)
        return -1;
    int32_t found = 0;
    int32_t at = std::max(offset, 0);
    // Every start position is tried, so a pattern whose beginning repeats
    // inside itself ("aab" in "aaab") is found too.
    while (at < length) {
        if (MatchesAt(buffer, length, at, pattern, caseSensitive)) {
            if (++found == n)
                return at;
            // Matches do not overlap: "aa" occurs twice in "aaaa", at 0 and 2. The count n starts
            // at 1, and fewer than n matches give -1.
            at += static_cast<int32_t>(pattern.size());
        } else {
            ++at;
        }
    }
    return -1;
}

int32_t CountInBuffer(const uint8_t* buffer, int32_t length, std::string_view pattern,
                      bool caseSensitive)
{
    int32_t count = 0;
    int32_t at = FindInBuffer(buffer, length, pattern, 0, 1, caseSensitive);
    while (at >= 0) {
        ++count;
        // Resuming after the whole pattern keeps the count free of overlaps. An empty pattern is
        // never found and counts as 0.
        at = FindInBuffer(buffer, length, pattern, at + static_cast<int32_t>(pattern.size()), 1,
                          caseSensitive);
    }
    return count;
}

int32_t ReplaceInBuffer(const uint8_t* source, int32_t sourceLength, uint8_t* dest,
                        int32_t maxCount, bool caseSensitive, std::string_view newText,
                        std::string_view oldText)
{
    if (source == nullptr || dest == nullptr || sourceLength <= 0)
        return 0;
    int32_t replaced = 0;
    int32_t from = 0;
    uint8_t* out = dest;
    // A negative maxCount replaces every match, while 0 copies the source unchanged. The order of
    // the last two parameters is new text first, then old.
    if (maxCount != 0 && !oldText.empty()) {
        int32_t at = FindInBuffer(source, sourceLength, oldText, 0, 1, caseSensitive);
        while (at >= 0 && (maxCount < 0 || replaced < maxCount)) {
            // The destination must not overlap the source and must hold sourceLength plus, for
            // each replacement, the difference between the new and old lengths. Replacing one "-"
            // by "--" in "a-b-c" needs 6 bytes.
            std::memcpy(out, source + from, static_cast<size_t>(at - from));
            out += at - from;
            if (!newText.empty())
                std::memcpy(out, newText.data(), newText.size());
            out += newText.size();
            from = at + static_cast<int32_t>(oldText.size());
            ++replaced;
            at = FindInBuffer(source, sourceLength, oldText, from, 1, caseSensitive);
        }
    }
    // Copies what follows the last replacement, or the whole source if there was none. The return
    // value is the number of replacements, so the caller has to work out the output length from
    // it.
    std::memcpy(out, source + from, static_cast<size_t>(sourceLength - from));
    return replaced;
}
