/*
 * Turns dates and property values into display text, compares and copies items property by
 * property, and searches the class tree for what a container can hold. Most of the property code
 * switches on a kind code with its top bit masked off, then on a subtype for the finer cases.
 * Totals over a container first find the wanted class by its code, then walk the items and read
 * one property from each match. Copying has two paths: cloning sends an item through a byte buffer
 * and the shared link fixer, while assigning sets properties one at a time on an existing item.
 */
#include "foundation/objects/QCItemUtils.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QCTraveler.h"
#include "foundation/base/QCaptions.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/base/QValueText.h"
#include "platform/core/Locale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

std::string FormatNumberTwoDecimals(long double value)
{
    // The value is narrowed to double first, so digits that only a long double can hold are gone
    // before the rounding to two places.
    return FloatToStrDigits(2, ffFixed, 15, static_cast<double>(value));
}

std::string FormatDateText(double date)
{
    // The first field of the day-first and month-first forms is not padded, while the later ones
    // are. With '/' as separator, 5 March 2024 gives 3/05/2024, 2024/03/05 or 5/03/2024 depending
    // on the locale's order.
    int y, m, d;
    DecodeDate(date, y, m, d);
    const char sep = platform::DateSeparator();
    char buf[48];
    switch (platform::ShortDateOrder()) {
    case platform::DateOrder::MonthDayYear: std::snprintf(buf, sizeof buf, "%d%c%02d%c%04d", m, sep, d, sep, y); break;
    case platform::DateOrder::YearMonthDay: std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", y, sep, m, sep, d); break;
    default: std::snprintf(buf, sizeof buf, "%d%c%02d%c%04d", d, sep, m, sep, y); break;
    }
    return buf;
}

namespace {

// The month must already be 1 to 12, since m - 1 indexes the table unchecked. Century years are
// leap only when divisible by 400: February has 28 days in 1900 and 29 in 2000.
int DaysOfMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Three runs of digits joined by the separator, nothing else but blanks
// around them; the fields taken in the order given.
bool ReadDate(const std::string& text, char sep, platform::DateOrder order, double& date)
{
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    int fields[3] = {};
    skipBlanks();
    for (int f = 0; f < 3; ++f) {
        if (f > 0) {
            if (i >= text.size() || text[i] != sep) return false;
            ++i;
        }
        // A run stops after six digits so the value always fits an int. A seventh digit is then
        // still waiting at i, and the check after the loop rejects the text, as it does an empty
        // run.
        const size_t start = i;
        long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) value = value * 10 + (text[i++] - '0');
        if (i == start || (i < text.size() && text[i] >= '0' && text[i] <= '9')) return false;
        fields[f] = static_cast<int>(value);
    }
    skipBlanks();
    if (i != text.size()) return false;
    int d, m, y;
    switch (order) {
    case platform::DateOrder::MonthDayYear: m = fields[0], d = fields[1], y = fields[2]; break;
    case platform::DateOrder::YearMonthDay: y = fields[0], m = fields[1], d = fields[2]; break;
    default: d = fields[0], m = fields[1], y = fields[2]; break;
    }
    // Years below 100 are given a century: 49 becomes 2049 and 50 becomes 1950. The test looks at
    // the number and not at the digits typed, so 0049 also becomes 2049.
    if (y < 100) y += y < 50 ? 2000 : 1900;
    // The month range has to be tested before the day, because DaysOfMonth uses the month as an
    // index. The caller's date is written only after every check has passed, so a failed read
    // leaves it unchanged.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysOfMonth(y, m)) return false;
    date = EncodeDate(y, m, d);
    return true;
}

} // namespace

bool ParseDateText(const std::string& text, double& date)
{
    // The locale's own format wins, and day/month/year with slashes is only a fallback. Under a
    // month-first locale with '/', 3/4/2024 is 4 March, but 25/12/2024 fails there as month 25 and
    // is then read as 25 December.
    return ReadDate(text, platform::DateSeparator(), platform::ShortDateOrder(), date) ||
           ReadDate(text, '/', platform::DateOrder::DayMonthYear, date);
}

// ---- value texts -------------------------------------------------------------

std::string TQCItem::FormatPropertyValue(int index)
{
    if (index < 0 || index >= GetPropertyCount())
        return "[Index Error]";
    uint8_t sub;
    const uint8_t kind = static_cast<uint8_t>(GetPropertyType(index, sub) & 0x7F);
    // Wrapped in a lambda so the number is read only by the kinds that print it. Halves go to the
    // even neighbour, so 2.5 prints as 2.
    auto rounded = [&] { return std::to_string(RoundHalfEven(GetPropertyNumber(index))); };
    switch (kind) {
    case ptUnknown:
        return sub == pstFont ? "[Font]" : "[Unknown]";
    case ptString:
        return "[String]";
    case ptNumber:
        // The range test depends on the real-number subtypes lying next to each other between
        // pstSingle and pstCurrency; a subtype inserted between them would be formatted as a real
        // number too.
        if (sub >= pstSingle && sub <= pstCurrency)
            return FormatNumberTwoDecimals(GetPropertyNumber(index));
        if (sub == pstColor) {
            // A colour without a name is written as its three bytes, lowest first: 0x00FF8000
            // gives 0:128:255.
            const uint32_t c = static_cast<uint32_t>(RoundHalfEven(GetPropertyNumber(index)));
            std::string name = ColorToIdent(c);
            if (!name.empty())
                return name;
            return std::to_string(c & 0xFF) + ":" + std::to_string((c >> 8) & 0xFF) + ":" +
                   std::to_string((c >> 16) & 0xFF);
        }
        if (sub == pstDate)
            return FormatDateText(static_cast<double>(GetPropertyNumber(index)));
        return rounded();
    case ptBoolean:
        if (sub == pstYesNo)
            return GetPropertyBoolean(index) ? "Yes" : "No";
        if (sub == pstTrueFalse)
            return GetPropertyBoolean(index) ? "True" : "False";
        return "[Boolean]";
    case ptLink: {
        // These two subtypes hold an ID or a text instead of an object pointer, so they must be
        // caught before GetPropertyLink is called.
        if (sub == pstIDNumber || sub == pstLinkText)
            return "[Object]";
        TQCItem* target = GetPropertyLink(index);
        return target ? target->GetDisplayName() : "-";
    }
    case ptLinkType: {
        const TQCItemClass* cls = GetPropertyLinkType(index);
        return cls ? cls->GetClassCaption() : "-";
    }
    case ptText:
        return "[" + std::to_string(GetPropertyText(index).size()) + " Lines]";
    case ptListIndex:
        return (sub == pstFlags ? "[Flags " : "[List entry ") + rounded() + "]";
    case ptList:
        return "[" + std::to_string(GetPropertyList(index).size()) + " Items]";
    case ptBinary:
        return "[Binary Data (" + std::to_string(GetPropertyBinarySize(index)) + ")]";
    default:
        return "[Unknown]";
    }
}

std::string GetPropertyTypeName(uint8_t kind, uint8_t subType)
{
    switch (kind & 0x7F) {
    case ptString:
        return subType == pstFileName ? "File" : subType == pstFolderName ? "Directory" : subType == pstFont ? "Font" : "String";
    case ptNumber:
        if (subType >= pstSingle && subType <= pstCurrency)
            return "Real Number";
        return subType == pstColor ? "Color" : subType == pstDate ? "Date" : "Integer Number";
    case ptBoolean:
        return subType == pstYesNo ? "Yes/No" : subType == pstTrueFalse ? "True/False" : "Boolean";
    case ptLink: return "Link";
    case ptLinkType: return "Link Type";
    case ptText: return "Text";
    case ptListIndex: return "List Index";
    case ptList: return "List";
    case ptBinary: return "Binary Data";
    default: return "Unknown";
    }
}

// Only the sign of the result gives an order; for numbers and sizes the magnitude is the plain
// difference. Zero means equal but also not comparable, as with a null item, an index out of range
// or a kind without a case here, such as ptLinkType.
double CompareItemProperty(TQCItem* a, TQCItem* b, int index)
{
    if (!a || !b || index < 0 || index >= a->GetPropertyCount() || index >= b->GetPropertyCount())
        return 0;
    // Items of different classes are compared only if both have the same type code at this index.
    // Otherwise the getter chosen from a's kind would be used on a property of b that has another
    // kind.
    if (&a->ClassType() != &b->ClassType() && a->GetPropertyTypeCode(index) != b->GetPropertyTypeCode(index))
        return 0;
    uint8_t sub;
    switch (a->GetPropertyType(index, sub) & 0x7F) {
    case ptString: {
        int c = a->GetPropertyString(index).compare(b->GetPropertyString(index));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case ptNumber:
    case ptListIndex:
        return static_cast<double>(a->GetPropertyNumber(index) - b->GetPropertyNumber(index));
    case ptBoolean: {
        bool x = a->GetPropertyBoolean(index), y = b->GetPropertyBoolean(index);
        return x == y ? 0 : x ? 1 : -1;
    }
    case ptLink: {
        if (sub == pstIDNumber || sub == pstLinkText)
            return 0;
        // The built-in < gives no reliable order for pointers to unrelated objects, whereas
        // std::less does. The order follows addresses, so it groups equal targets but says nothing
        // about their names and can differ between runs.
        std::less<TQCItem*> less;
        TQCItem* x = a->GetPropertyLink(index);
        TQCItem* y = b->GetPropertyLink(index);
        return x == y ? 0 : less(x, y) ? -1 : 1;
    }
    case ptText:
        return static_cast<double>(a->GetPropertyText(index).size()) - static_cast<double>(b->GetPropertyText(index).size());
    case ptList:
        return static_cast<double>(a->GetPropertyList(index).size()) - static_cast<double>(b->GetPropertyList(index).size());
    case ptBinary:
        return static_cast<double>(a->GetPropertyBinarySize(index)) - b->GetPropertyBinarySize(index);
    default:
        return 0;
    }
}

long double ComputeChildAggregate(int mode, bool asDouble, TQC* container, int16_t classCode, int ordinal,
                                  const std::string& tag, int& count, bool bridges)
{
    // Count is reset before any early return, so a failed lookup reports zero items along with a
    // zero result.
    count = 0;
    long double result = 0;
    if (!container)
        return 0;
    const TQCItemClass* cls = nullptr;
    if (FindClassByCodeInTree(&container->ClassType(), classCode, cls, true, bridges) == 0 || !cls)
        return 0;
    const int idx = cls->IndexOfPropertyTag(tag);
    if (idx < 0)
        return 0;
    const uint8_t kind = cls->GetPropertyTypeCode(idx);
    if (kind != ptNumber && kind != ptListIndex)
        return 0;
    for (TQCFastTraveler t(container); !t.Done; t.Next()) {
        TQCItem* item = t.Current;
        // Only items of exactly the found class take part, not those of derived classes, because
        // idx was looked up in that class.
        if (&item->ClassType() != cls)
            continue;
        const long double v = asDouble ? item->GetPropertyNumberDouble(idx) : item->GetPropertyNumber(idx);
        // An item holding the class's default number counts as having no value. With a default of
        // 0, the values 4, 0 and 8 give a count of 2 and an average of 6.
        if (cls->HasDefaultNumber() && v == static_cast<long double>(cls->GetDefaultNumber()))
            continue;
        ++count;
        // The result follows each value until the wanted one is reached. If ordinal is 5 and only
        // three items qualify, the third value is returned with a count of 3, so the caller can
        // tell from count that the position was not reached.
        if (mode == amNth) {
            result = v;
            if (count == ordinal)
                break;
        } else if (mode == amSum || mode == amAverage) {
            result += v;
        } else if (mode == amSumOfSquares) {
            result += v * v;
        } else if (mode == amCount) {
            result = count;
        }
    }
    if (mode == amAverage && count > 0)
        result /= count;
    return result;
}

namespace {

// Returns 0 for not found, 1 when the class is cls itself or is reached through a child, and 2
// when it is reached through a bridge. Only the first step from cls decides: a match behind a
// child's bridge still gives 1. On 0, found is left as it was.
int FindCode(const TQCItemClass* cls, int16_t code, const TQCItemClass*& found, bool recursive, bool bridges,
             std::set<const TQCItemClass*>& visited)
{
    // Negative codes never match. The visited set ends cycles in the class graph, and since
    // entries are never removed, a class reachable by several routes is searched once.
    if (code < 0 || !cls || !visited.insert(cls).second)
        return 0;
    if (cls->GetClassCode() == code) {
        found = cls;
        return 1;
    }
    if (recursive) {
        for (int i = 0, n = cls->GetChildClassCount(); i < n; ++i) {
            const TQCItemClass* child = cls->GetChildClass(i);
            if (child != cls && FindCode(child, code, found, true, bridges, visited) != 0)
                return 1;
        }
    } else if (int i = cls->IndexOfChildClassCode(code); i >= 0) {
        found = cls->GetChildClass(i);
        return 1;
    }
    if (bridges) {
        for (int i = 0, n = cls->GetBridgeClassCount(); i < n; ++i) {
            const TQCItemClass* b = cls->GetBridgeClass(i);
            if (!b)
                continue;
            // The bridge class is tested here directly so that a non-recursive search sees it too;
            // the recursive call below then goes on into its children.
            if (b->GetClassCode() == code) {
                found = b;
                return 2;
            }
            if (recursive && FindCode(b, code, found, true, bridges, visited) != 0)
                return 2;
        }
    }
    return 0;
}

// Returns 0 for no, 1 for cls itself or through a child, 2 through a bridge and 3 through a link
// property. As in FindCode, only the first step counts, so a link found further down comes back as
// 1 or 2. Here the visited set is keyed by class code, not by pointer.
int CanContain(const TQCItemClass* cls, const TQCItemClass* target, bool exact, bool recursive, bool bridges,
               bool link, std::set<int16_t>& visited)
{
    if (!cls || !target)
        return 0;
    if (!visited.insert(cls->GetClassCode()).second)
        return 0;
    const bool match = exact ? cls == target : cls->InheritsFrom(target);
    // A matching class answers 1 even if it is no container, which is what lets the recursion
    // report a leaf class as found. A class that is neither a match nor a container ends the
    // search on this branch.
    if (!cls->IsContainerClass() || match)
        return match ? 1 : 0;
    if (link && cls->HasLinkPropertyTo(target, true))
        return 3;
    if (recursive) {
        for (int i = 0, n = cls->GetChildClassCount(); i < n; ++i) {
            const TQCItemClass* child = cls->GetChildClass(i);
            if (child != cls && CanContain(child, target, exact, true, bridges, link, visited) != 0)
                return 1;
        }
    } else if (cls->IndexOfChildClass(target) >= 0) {
        return 1;
    }
    if (bridges) {
        for (int i = 0, n = cls->GetBridgeClassCount(); i < n; ++i) {
            const TQCItemClass* b = cls->GetBridgeClass(i);
            if (!b)
                continue;
            if (exact ? b == target : b->InheritsFrom(target))
                return 2;
            if (recursive && CanContain(b, target, exact, true, bridges, link, visited) != 0)
                return 2;
        }
    }
    return 0;
}

} // namespace

int FindClassByCodeInTree(const TQCItemClass* cls, int16_t classCode, const TQCItemClass*& found, bool recursive,
                          bool bridges)
{
    // Each search needs a fresh set, since classes left over from an earlier call would be skipped
    // as already seen.
    std::set<const TQCItemClass*> visited;
    return FindCode(cls, classCode, found, recursive, bridges, visited);
}

int ClassCanContain(const TQCItemClass* cls, const TQCItemClass* target, bool exact, bool recursive, bool bridges,
                    bool link)
{
    std::set<int16_t> visited;
    return CanContain(cls, target, exact, recursive, bridges, link, visited);
}

// ---- copying ------------------------------------------------------------------

std::unique_ptr<TQCItem> TQCItem::Clone()
{
    // The copy is made by packing this item into bytes and unpacking them into a new instance of
    // the same class, so it carries whatever the stream format carries.
    const std::vector<uint8_t> buffer = PackItem(this, true, true, 0);
    std::unique_ptr<TQCItem> copy(ClassType().CreateInstance(nullptr, -1, std::string()));
    if (!copy)
        ClassType().RaiseError(" - Cannot create an instance of this class.");
    // The linker is a single shared instance, so it is cleared before use to keep earlier entries
    // from being resolved against this copy.
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->Clear();
    try {
        UnpackItem(copy.get(), buffer.data(), buffer.size(), false, false, linker, true);
        if (AsContainer(copy.get()))
            // The copies carry their sources' IDs as stored IDs: links
            // inside the tree reach the copies through them.
            linker->ResolveLinks(copy.get(), nullptr, FindByStoredIDIn(copy.get()));
        else
            linker->Clear();
    } catch (...) {
        // Entries made during the failed unpacking refer to the copy, which is destroyed as the
        // exception leaves, so they must not stay in the shared linker.
        linker->Clear();
        throw;
    }
    // Runs last, once the properties are loaded and the links of a container's tree have been
    // resolved.
    copy->AfterLoad(false);
    return copy;
}

void TQCItem::AssignFrom(TQCItem* source, bool flag, int childrenMode, const TQCItemClass* cls)
{
    if (!source)
        return;
    const TQCItemClass& mine = ClassType();
    const TQCItemClass& theirs = source->ClassType();
    // Properties are copied if either class descends from the other, or if both descend from cls,
    // which lets two sibling classes exchange what their common ancestor defines.
    const bool related = theirs.InheritsFrom(&mine) || mine.InheritsFrom(&theirs) ||
                         (cls && mine.InheritsFrom(cls) && theirs.InheritsFrom(cls));
    if (related)
        for (int i = 0, n = GetPropertyCount(); i < n; ++i)
            if (!(GetPropertyFlags(i) & pfReadOnly))
                AssignProperty(source, i, cls, flag, childrenMode);
    // This lies outside the related test, so children are assigned even when no property of the
    // two items could be.
    if (childrenMode != 0)
        AssignChildren(source, flag, childrenMode);
}

// Picks the class whose property table both items share: cls if both descend from it, otherwise
// the ancestor of the two. Null means the property must not be copied. If the shared class has 5
// properties and this one has 8, indexes 5 to 7 are refused, because the source need not have
// them.
const TQCItemClass* TQCItem::AssignableClass(const TQCItem& source, int index, const TQCItemClass* cls) const
{
    const TQCItemClass& mine = ClassType();
    const TQCItemClass& theirs = source.ClassType();
    const TQCItemClass* use = nullptr;
    if (cls && mine.InheritsFrom(cls) && theirs.InheritsFrom(cls))
        use = cls;
    else if (theirs.InheritsFrom(&mine))
        use = &mine;
    else if (mine.InheritsFrom(&theirs))
        use = &theirs;
    if (!use || index < 0 || index >= use->GetPropertyCount() || (use->GetPropertyFlags(index) & pfReadOnly))
        return nullptr;
    return use;
}

void TQCItem::AssignProperty(TQCItem* source, int index, const TQCItemClass* cls, bool, int)
{
    if (!source)
        return;
    // The kind is taken from the shared class, and the same index is then used on both items. This
    // relies on derived classes keeping their ancestor's properties at the same positions.
    const TQCItemClass* use = AssignableClass(*source, index, cls);
    if (!use)
        return;
    uint8_t sub;
    switch (use->GetPropertyType(index, sub) & 0x7F) {
    case ptString:
        SetPropertyString(index, source->GetPropertyString(index));
        break;
    case ptNumber:
    case ptListIndex:
        SetPropertyNumber(index, source->GetPropertyNumber(index));
        break;
    case ptBoolean:
        SetPropertyBoolean(index, source->GetPropertyBoolean(index));
        break;
    // The subtype decides which form of the link is passed on: the number, the text or the
    // pointer. In the pointer case the setter receives the source's own target, not a copy of it.
    case ptLink:
        if (sub == pstIDNumber)
            SetPropertyNumber(index, source->GetPropertyNumber(index));
        else if (sub == pstLinkText)
            SetPropertyLinkText(index, source->GetPropertyLinkText(index));
        else
            SetPropertyLink(index, source->GetPropertyLink(index));
        break;
    case ptLinkType:
        SetPropertyLinkType(index, source->GetPropertyLinkType(index));
        break;
    case ptText:
        SetPropertyText(index, source->GetPropertyText(index));
        break;
    case ptList:
        SetPropertyList(index, source->GetPropertyList(index));
        break;
    case ptBinary: {
        // GetPropertyBinary fills in size, so it needs its own statement ahead of the setter;
        // within a single call the order in which arguments are evaluated is not fixed.
        int32_t size = 0;
        const uint8_t* data = source->GetPropertyBinary(index, size);
        SetPropertyBinary(index, size, data);
        break;
    }
    default:
        break;
    }
}

// This version compares only the item's own ID and ignores the three flags.
TQCItem* TQCItem::FindItemByID(int32_t id, bool, bool, bool) { return UniqueID == id ? this : nullptr; }

// Appends without clearing, so one list can gather items over several calls.
void TQCItem::CollectItems(std::vector<TQCItem*>& list) { list.push_back(this); }
