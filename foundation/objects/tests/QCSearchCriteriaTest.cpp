/*
 * Checks search criteria of the various value kinds against fixture leaves: how they match, read
 * typed values, caption themselves, notify and prompt. A criterion sits in a target, names a leaf
 * property by its tag and compares that property with its own value; the fixture makes the leaf
 * target before each test. Captions also depend on neighbouring criteria, so tests that make many
 * delete each one before making the next. Date tests replace a static clock function and the short
 * date format, which must be set before the value is read or shown.
 */
#include "foundation/objects/QCSearchCriteria.h"

#include <gtest/gtest.h>

#include "foundation/base/QCaptions.h"
#include "foundation/objects/tests/support/SearchFixture.h"
#include "foundation/objects/tests/support/ShortDateFormat.h"
#include "platform/core/CodePage.h"

namespace {

// A text criterion against an item text: whether it matches.
struct TextCase {
    const char* value;
    // A plain integer, so that a number outside the known operators can be tried as well.
    int32_t op;
    bool partial, caseSensitive;
    const char* itemText;
    bool match;
};

// The default spelling, for cases already written in the bytes the items hold.
std::string AsIs(std::string_view text) { return std::string(text); }

class Criteria : public SearchFixture {
protected:
    // The base set-up goes first, because adding a target relies on what SearchFixture prepares.
    void SetUp() override {
        SearchFixture::SetUp();
        leaves = AddTarget(&TFxLeaf::StaticClass());
    }
    // Each case's value and item text are spelt through `spell`.
    void ExpectTextComparisons(std::initializer_list<TextCase> cases,
                               std::string (*spell)(std::string_view) = AsIs) {
        // A fresh criterion per case keeps options from leaking between rows; deleting it leaves
        // the target as it was for the next one.
        for (const TextCase& c : cases) {
            auto* k = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S", c.op);
            k->SetValueText(spell(c.value));
            k->PartialMatch = c.partial;
            k->CaseSensitive = c.caseSensitive;
            auto leaf = Leaf(spell(c.itemText));
            EXPECT_EQ(k->Compare(leaf.get()), c.match) << c.value << " op " << c.op << " " << c.itemText;
            delete k;
        }
    }

    TQCSearchCriteriaTarget* leaves = nullptr;
    testsupport::ShortDateFormat dates;  // d/mm/yyyy unless a test says otherwise
};

TEST_F(Criteria, TextComparisons) {
    // The item text stands on the left of the operator: "aaa" matches coLess against "abc" because
    // "aaa" < "abc". An empty value is contained in any text, so it equals "anything".
    ExpectTextComparisons({
        // partial match, case-insensitive by default
        {"abc", coEqual, true, false, "xxABCyy", true},
        {"abc", coEqual, true, true, "xxABCyy", false},
        {"ABC", coEqual, true, true, "xxABCyy", true},
        {"abc", coNotEqual, true, false, "xxABCyy", false},
        {"abc", coNotEqual, true, false, "xxAByy", true},
        // an item text holding the value compares equal, so "<" fails
        {"abc", coLess, true, false, "xxABCyy", false},
        {"abc", coLessOrEqual, true, false, "xxABCyy", true},
        // otherwise the whole text is compared
        {"abc", coLess, true, false, "aaa", true},
        {"abc", coGreater, true, false, "b", true},
        {"abc", coEqual, false, false, "xxABCyy", false},
        {"abc", coEqual, false, false, "ABC", true},
        {"abc", coEqual, false, true, "ABC", false},
        {"abc", coGreaterOrEqual, false, true, "abd", true},
        {"caf\xE9", coEqual, false, false, "CAF\xC9", true},  // accented letters fold too
        {"", coEqual, true, false, "anything", true},
        {"abc", 9, true, false, "abc", false},  // an unknown operator never matches
    });
}

// A letter beyond Windows-1252 is held as a mark byte and its UTF-8 bytes;
// those inner bytes read as 1252 letters ("\xC4" is Ä, "\x8C" is Œ) must
// never match: a hit counts only where a letter of the item text starts.
TEST_F(Criteria, TextMatchesOnlyWhereALetterStarts) {
    // The same conversion the table is given below, for the lines criterion, which is set up by
    // hand.
    auto u = [](const char* utf8) { return platform::Utf8ToCp1252(utf8); };
    ExpectTextComparisons(
        {
            {"\u00E4", coEqual, true, false, "Whang\u0101rei", false},  // ä against the inside of ā
            {"\u00C4", coEqual, true, true, "WHANG\u0100REI", false},
            {"\u00C5", coEqual, true, false, "\u014Ctaki", false},  // Å, Œ against the inside of Ō
            {"\u0152", coEqual, true, false, "\u014Ctaki", false},
            {"\u0152", coEqual, true, true, "\u014Ctaki", false},
            {"\u00C5", coNotEqual, true, false, "\u014Ctaki", true},
            {"\u0152", coNotEqual, true, true, "\u014Ctaki", true},
            // real letters still match, a false hit does not hide a later true one
            {"\u0101", coEqual, true, false, "Whang\u0101rei", true},
            {"\u0101", coEqual, true, true, "Whang\u0101rei", true},
            {"taki", coEqual, true, false, "\u014Ctaki", true},
            {"\u00E9", coEqual, true, false, "Caf\u00E9", true},
            {"\u00E9", coEqual, true, true, "Caf\u00C9", false},
            {"\u014CTAKI", coEqual, true, false, "\u014Ctaki", true},
            {"\u014CTAKI", coEqual, true, false, "\u014Dtaki", true},
            {"\u014CTAKI", coEqual, true, true, "\u014Dtaki", false},
            {"\u0152", coEqual, true, false, "\u014C\u0152", true},
            {"\u0152", coNotEqual, true, false, "\u014C\u0152", false},
            {"\u00C5\u0152", coEqual, true, false, "x\u014C\u00C5\u0152", true},
            {"\u014Ctaki", coEqual, false, false, "\u014Dtaki", true},
        },
        platform::Utf8ToCp1252);
    // the lines kind compares the same way
    auto* k = AddCriterion<TQCSearchCriteriaStringsItem>(leaves, "T");
    k->SetValueText(u("\u00C5"));
    auto leaf = Leaf("");
    // The C5 inside Ō is the byte of Å, so only the later text, with a separate Å, may match.
    leaf->Notes = {u("\u014Ctaki")};
    EXPECT_FALSE(k->Compare(leaf.get()));
    leaf->Notes = {u("\u014Ctaki \u00C5")};
    EXPECT_TRUE(k->Compare(leaf.get()));
}

TEST_F(Criteria, LinesAgainstATextProperty) {
    auto* k = AddCriterion<TQCSearchCriteriaStringsItem>(leaves, "T");
    // The value is split at the line break, so it is compared as two lines and not as one text.
    k->SetValueText("two\r\nthree");
    EXPECT_EQ(k->Lines, (TQStringList{"two", "three"}));
    auto leaf = Leaf("");
    // With partial match on, the lines must occur next to each other in the item: "TWO" and
    // "three" do, while in the next list "four" comes between them. Case is ignored.
    leaf->Notes = {"one", "TWO", "three", "four"};
    EXPECT_TRUE(k->Compare(leaf.get()));
    leaf->Notes = {"two", "four", "three"};
    EXPECT_FALSE(k->Compare(leaf.get()));
    // With partial match off, the notes here are just the two lines, and case is still ignored.
    k->PartialMatch = false;
    leaf->Notes = {"Two", "Three"};
    EXPECT_TRUE(k->Compare(leaf.get()));
}

TEST_F(Criteria, NumbersColoursAndBooleans) {
    // The item's number is on the left: 9.5 <= 10 holds and 10.5 <= 10 does not.
    auto* n = AddCriterion<TQCSearchCriteriaNumberItem>(leaves, "V", coLessOrEqual);
    n->SetValueText("10");
    for (auto [v, match] : {std::pair{10.0, true}, {9.5, true}, {10.5, false}})
        EXPECT_EQ(n->Compare(Leaf("", v).get()), match) << v;
    // Text that cannot be read as a number resets the value to 0 instead of keeping the earlier
    // 10; the colour kind below keeps its old value.
    n->SetValueText("not a number");
    EXPECT_EQ(n->Value, 0);
    // A property that is no number never matches.
    n->SetPropertyTag("S");
    EXPECT_FALSE(n->Compare(Leaf("5", 5).get()));

    auto* colour = AddCriterion<TQCSearchCriteriaColorItem>(leaves, "C");
    colour->SetValueText("Red");
    // Red is in the lowest byte of the colour number, hence 255.
    EXPECT_EQ(colour->Value, 255);
    colour->SetValueText("Scarlet");  // no colour name: unchanged
    EXPECT_EQ(colour->Value, 255);
    auto red = Leaf("");
    red->Colour = 255;
    EXPECT_TRUE(colour->Compare(red.get()));

    // "=" and "not =" both count for a boolean.
    auto* b = AddCriterion<TQCSearchCriteriaBooleanItem>(leaves, "B");
    b->SetValueText("true");
    EXPECT_TRUE(b->Value);
    auto on = Leaf(""), off = Leaf("");
    on->Flag = true;
    EXPECT_TRUE(b->Compare(on.get()));
    EXPECT_FALSE(b->Compare(off.get()));
    // The operator inverts the test: with the value true, "not =" matches the leaf whose flag is
    // off.
    b->SetComparison(coNotEqual);
    EXPECT_FALSE(b->Compare(on.get()));
    EXPECT_TRUE(b->Compare(off.get()));
    b->SetValueText("Yes");  // only a leading T reads as true
    EXPECT_FALSE(b->Value);
}

TEST_F(Criteria, DatesAgainstAFixedClock) {
    // Dates are day numbers with the time as a fraction, so + 0.5 is noon.
    const double now = EncodeDate(2024, 3, 31) + 0.5;  // 31 March 2024, noon
    // The clock is replaced so that results do not depend on the day of the run. The time is
    // captured by value, because the static function is not tied to this test's locals.
    TQCSearchCriteriaDateItem::NowFunction = [now] { return now; };
    auto* d = AddCriterion<TQCSearchCriteriaDateItem>(leaves, "DT");
    // Compares a new leaf with d as it stands at the call, so the checks depend on the reference
    // and operator set just before them.
    auto at = [&](double when) {
        auto leaf = Leaf("");
        leaf->When = when;
        return d->Compare(leaf.get());
    };
    d->SetValueText("15/01/2020");
    EXPECT_EQ(d->Value, EncodeDate(2020, 1, 15));
    EXPECT_TRUE(at(EncodeDate(2020, 1, 15)));
    EXPECT_FALSE(at(EncodeDate(2020, 1, 16)));

    // Today includes the time of day: the date alone does not match.
    d->Reference = drToday;
    EXPECT_FALSE(at(EncodeDate(2024, 3, 31)));
    EXPECT_TRUE(at(now));
    // Midnight on the 31st lies half a day before the noon clock, so "<" matches where "=" did
    // not.
    d->SetComparison(coLess);
    EXPECT_TRUE(at(EncodeDate(2024, 3, 31)));

    // Months from today: the end of a longer month becomes the shorter month's last day.
    d->Reference = drMonthsFromToday;
    // One month before 31 March 2024 falls in a leap-year February, giving the 29th; 11 months
    // after gives February 2025 and the 28th. The half day is kept both times.
    d->Months = -1;
    EXPECT_DOUBLE_EQ(d->ReferenceDate(), EncodeDate(2024, 2, 29) + 0.5);
    d->Months = 11;
    EXPECT_DOUBLE_EQ(d->ReferenceDate(), EncodeDate(2025, 2, 28) + 0.5);
    // Counts from the value set above, 15 January 2020, and not from the clock, so the result has
    // no time of day.
    d->Reference = drMonthsFromSpecifiedDate;
    d->Months = -2;
    EXPECT_DOUBLE_EQ(d->ReferenceDate(), EncodeDate(2019, 11, 15));

    // Unreadable text gives 1 January 2001 instead of keeping the old date. A well-formed date
    // that does not exist, such as 31 February, is handled the same way.
    d->SetValueText("no date");
    EXPECT_EQ(d->Value, EncodeDate(2001, 1, 1));
    d->SetValueText("31/02/2020");
    EXPECT_EQ(d->Value, EncodeDate(2001, 1, 1));
}

TEST_F(Criteria, DatesInTheUsersFormatAndTheFixedOne) {
    using platform::DateOrder;
    auto* d = AddCriterion<TQCSearchCriteriaDateItem>(leaves, "DT");
    struct Row {
        char separator;
        DateOrder order;
        const char* shown;   // 5 January 2020
        const char* typed;   // 15 February 2021 in the user's form
    };
    // Typed dates may leave out leading zeros, use a two-digit year (21 is read as 2021) or have
    // spaces around them; the shown form always has a two-digit day or month after the first part
    // when the month or day comes first.
    for (const Row& r : {Row{'/', DateOrder::DayMonthYear, "5/01/2020", "15/2/2021"},
                         {'.', DateOrder::DayMonthYear, "5.01.2020", "15.02.21"},
                         {'/', DateOrder::MonthDayYear, "1/05/2020", "2/15/2021"},
                         {'-', DateOrder::YearMonthDay, "2020-01-05", " 2021-2-15 "}}) {
        SCOPED_TRACE(r.shown);
        // Must come before the calls below, which show and read dates in the format now in force.
        testsupport::ShortDateFormat::Set(r.separator, r.order);
        // Set as a number, so the shown text is checked without relying on the parser.
        d->SetPropertyNumber(TQCSearchCriteriaItem::piValue, EncodeDate(2020, 1, 5));
        EXPECT_EQ(d->GetValueAsText(), r.shown);
        EXPECT_EQ(d->GetValueText(), std::string("= ") + r.shown);
        d->SetValueText(r.typed);
        EXPECT_EQ(d->Value, EncodeDate(2021, 2, 15));
        // The fixed form d/m/yyyy is read as well.
        d->SetValueText("3/4/2022");
        // "3/4/2022" is 4 March only where the user's order puts the month first. In the '.' and
        // '-' rows it does not fit the user's form, so the fixed day-first form reads it as 3
        // April.
        EXPECT_EQ(d->Value, r.order == DateOrder::MonthDayYear ? EncodeDate(2022, 3, 4) : EncodeDate(2022, 4, 3));
        // Four parts fit neither form, so the value falls back to 1 January 2001.
        d->SetValueText("2021/2/15/1");
        EXPECT_EQ(d->Value, EncodeDate(2001, 1, 1));
    }
}

TEST_F(Criteria, MonthCountsAreHeldToWhatADateCanHold) {
    TQCSearchCriteriaDateItem::NowFunction = [] { return EncodeDate(2024, 3, 31) + 0.5; };
    auto* d = AddCriterion<TQCSearchCriteriaDateItem>(leaves, "DT");
    d->SetPropertyNumber(TQCSearchCriteriaDateItem::piReference, drMonthsFromToday);
    struct Row {
        // Wide enough to pass in numbers no 32-bit integer can hold, such as 1e30.
        long double set;
        int32_t held;
        const char* caption;
        double reference;
    };
    // The property setter holds counts to -32768..32767. From 31 March 2024, 32767 months is 2730
    // years and 7 months, hence 31 October 4754. Going back 24277 months lands in February of year
    // 1, whose last day is the 28th; 32768 months back would pass the first date, so it stops at 1
    // January of year 1. Noon is kept throughout.
    for (const Row& r : {Row{2147483647.0L, 32767, "= 32767 Months After Today", EncodeDate(4754, 10, 31) + 0.5},
                         {-2147483648.0L, -32768, "= 32768 Months Before Today", EncodeDate(1, 1, 1) + 0.5},
                         {1e30L, 32767, "= 32767 Months After Today", EncodeDate(4754, 10, 31) + 0.5},
                         {-24277.0L, -24277, "= 24277 Months Before Today", EncodeDate(1, 2, 28) + 0.5}}) {
        SCOPED_TRACE(r.caption);
        d->SetPropertyNumber(TQCSearchCriteriaDateItem::piMonths, r.set);
        EXPECT_EQ(d->Months, r.held);
        EXPECT_EQ(d->GetValueText(), r.caption);
        EXPECT_DOUBLE_EQ(d->ReferenceDate(), r.reference);
    }
    // A count set straight into the field is computed in 64 bits and
    // stops at the first or last day a date can hold.
    d->Months = INT32_MAX;
    EXPECT_DOUBLE_EQ(d->ReferenceDate(), EncodeDate(9999, 12, 31) + 0.5);
    d->Months = INT32_MIN;
    EXPECT_DOUBLE_EQ(d->ReferenceDate(), EncodeDate(1, 1, 1) + 0.5);
    // The caption shows the size of the count without its sign. The size of INT32_MIN does not fit
    // in 32 bits, so it must be worked out in a wider type.
    EXPECT_EQ(d->GetValueText(), "= 2147483648 Months Before Today");
    // Clears the static clock so that the fixed date does not carry over into later tests.
    TQCSearchCriteriaDateItem::NowFunction = nullptr;
}

TEST_F(Criteria, ClassKinds) {
    auto* k = AddCriterion<TQCSearchCriteriaClassItem>(leaves, "K");
    k->SetPropertyLinkType(TQCSearchCriteriaItem::piValue, &TFxFolder::StaticClass());
    auto leaf = Leaf("");
    leaf->Kind = &TFxFolder::StaticClass();
    EXPECT_TRUE(k->Compare(leaf.get()));
    leaf->Kind = &TFxRoot::StaticClass();
    EXPECT_FALSE(k->Compare(leaf.get()));
    // The leaf's kind is now the root class. Ordering goes by the display names, with the item's
    // class on the left.
    k->SetComparison(coGreater);  // "Fixture Root" > "Fixture Folder" by character codes
    EXPECT_TRUE(k->Compare(leaf.get()));

    // This criterion tests the item's own class, not one of its properties, and it applies to
    // subclasses from the start.
    auto* isA = static_cast<TQCSearchCriteriaIsAClassItem*>(leaves->AddNodeComparison());
    ASSERT_NE(isA, nullptr);
    EXPECT_TRUE(isA->GetAnyTargetType());
    isA->SetPropertyLinkType(TQCSearchCriteriaItem::piValue, &TFxSubLeaf::StaticClass());
    auto sub = NewItem<TFxSubLeaf>(nullptr, 5, "s");
    EXPECT_TRUE(isA->AppliesTo(sub.get()));
    // The item is itself a TFxSubLeaf, so it matches; the plain leaf below does not, although it
    // belongs to the target's class.
    EXPECT_TRUE(isA->Compare(sub.get()));
    EXPECT_EQ(isA->GetComparedTag(), "D");
    EXPECT_FALSE(isA->Compare(leaf.get()));
    // With no property to name, it shows the name of the target's class.
    EXPECT_EQ(isA->GetPropertyDisplayName(), "Fixture Leaf");
    EXPECT_EQ(isA->GetPropertyFlags(TQCSearchCriteriaItem::piPropertyTag), 0x0E);
    EXPECT_EQ(isA->GetPropertyFlags(TQCSearchCriteriaItem::piAnyTargetType), 0x0E);
}

TEST_F(Criteria, AppliesToTheTargetClassOrItsSubclasses) {
    auto* k = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S");
    auto sub = NewItem<TFxSubLeaf>(nullptr, 5, "s");
    auto folder = NewItem<TFxFolder>(nullptr, 6, "f");
    // By default only the exact target class is accepted: a TFxSubLeaf is refused until subclasses
    // are allowed.
    EXPECT_TRUE(k->AppliesTo(Leaf("").get()));
    EXPECT_FALSE(k->AppliesTo(sub.get()));
    EXPECT_FALSE(k->AppliesTo(folder.get()));
    k->SetAnyTargetType(true);
    EXPECT_TRUE(k->AppliesTo(sub.get()));
    // The object kind is made applying to subclasses.
    auto* o = AddCriterion<TQCSearchCriteriaObjectItem>(leaves, "S");
    EXPECT_TRUE(o->GetAnyTargetType());
}

TEST_F(Criteria, Captions) {
    struct Case {
        // A factory and not a ready criterion: built together, the criteria would be neighbours in
        // one chain and would change each other's captions.
        std::function<TQCSearchCriteriaItem*()> make;
        std::string text;
    };
    auto str = [&](std::string value, int32_t op, bool partial, bool caseSensitive) {
        // The arguments are copied into the factory, because it runs only after this call has
        // returned.
        return [=, this]() -> TQCSearchCriteriaItem* {
            auto* k = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S", op);
            k->SetValueText(value);
            k->PartialMatch = partial;
            k->CaseSensitive = caseSensitive;
            return k;
        };
    };
    auto lines = [&](TQStringList l, int32_t op) {
        return [=, this]() -> TQCSearchCriteriaItem* {
            auto* k = AddCriterion<TQCSearchCriteriaStringsItem>(leaves, "T", op);
            k->SetPropertyText(TQCSearchCriteriaItem::piValue, l);
            return k;
        };
    };
    // A value of -1 is captioned "[empty]" when the date itself is used and has no effect when the
    // reference is today. The sign of months picks "Before" or "After", and only its size is
    // shown. Reference 7 is none of the known kinds and reads "another".
    auto date = [&](double value, int32_t reference, int32_t months) {
        return [=, this]() -> TQCSearchCriteriaItem* {
            auto* k = AddCriterion<TQCSearchCriteriaDateItem>(leaves, "DT");
            k->SetPropertyNumber(TQCSearchCriteriaItem::piValue, value);
            k->Reference = reference;
            k->Months = months;
            return k;
        };
    };
    std::string macrons20;
    // Each ō takes three bytes, a mark byte and two of UTF-8, so twenty of them are 60 bytes. They
    // must still count as 20 letters and be shown uncut; a 21st brings the "...".
    for (int i = 0; i < 20; ++i) macrons20 += "\x81\xC5\x8D";  // ō
    // Under partial match "=" reads "contains" and "not =" reads "does not contain", while other
    // operators get "(part of)". A value of 21 letters is cut to 20 plus "...", but one of exactly
    // 20 stays whole. Several lines are shown as a count.
    const Case cases[] = {
        {str("abc", coEqual, true, false), "(Label contains\"abc\")"},
        {str("abc", coNotEqual, true, false), "(Label does not contain\"abc\")"},
        {str("abc", coLess, true, false), "(Label (part of) <\"abc\")"},
        {str("abc", coLess, false, false), "(Label <\"abc\")"},
        {str("abcdefghijklmnopqrstu", coEqual, false, false), "(Label =\"abcdefghijklmnopqrst...\")"},
        {str("abcdefghijklmnopqrst", coEqual, false, false), "(Label =\"abcdefghijklmnopqrst\")"},
        // the value is cut after 20 letters, a held letter whole
        {str("abcdefghijklmnopqrs\x81\xC4\x81x", coEqual, false, false),
         "(Label =\"abcdefghijklmnopqrs\x81\xC4\x81...\")"},
        {str(macrons20, coEqual, false, false), "(Label =\"" + macrons20 + "\")"},
        {str(macrons20 + "\x81\xC5\x8C", coEqual, true, false), "(Label contains\"" + macrons20 + "...\")"},
        {lines({"abcdefghijklmnopqrs\x81\xE6\x97\xA5\x81\xE6\x97\xA5"}, coEqual),
         "(Notes contains \"abcdefghijklmnopqrs\x81\xE6\x97\xA5...\")"},
        {str("abc", coEqual, false, true), "(Label =\"ABC\")"},
        {lines({}, coEqual), "(Notes contains  \"\")"},
        {lines({"one"}, coEqual), "(Notes contains \"one\")"},
        {lines({"one", "two"}, coNotEqual), "(Notes does not contain [2 Lines])"},
        {lines({"abcdefghijklmnopqrstu"}, coGreater), "(Notes (part of) >\"abcdefghijklmnopqrst...\")"},
        {[&] {
             auto* k = AddCriterion<TQCSearchCriteriaNumberItem>(leaves, "V", coGreaterOrEqual);
             k->SetValueText("2.5");
             return k;
         },
         "(Value >= 2.5)"},
        {[&] {
             auto* k = AddCriterion<TQCSearchCriteriaColorItem>(leaves, "C");
             k->SetValueText("Navy");
             return k;
         },
         "(Colour = Navy)"},
        {[&] {
             auto* k = AddCriterion<TQCSearchCriteriaColorItem>(leaves, "C");
             // A colour without a name is shown as its three bytes, lowest first: 0x030201 gives
             // 1:2:3.
             k->SetPropertyNumber(TQCSearchCriteriaItem::piValue, 0x030201);
             return k;
         },
         "(Colour = 1:2:3)"},
        {[&] {
             auto* k = AddCriterion<TQCSearchCriteriaBooleanItem>(leaves, "B");
             k->SetValueText("T");
             return k;
         },
         "(Flag = Yes)"},
        {[&] { return AddCriterion<TQCSearchCriteriaBooleanItem>(leaves, "TF", coNotEqual); }, "(Switch not = False)"},
        {date(EncodeDate(2020, 1, 5), drSpecifiedDate, 0), "(When = 5/01/2020)"},
        {date(-1, drSpecifiedDate, 0), "(When = [empty])"},
        {date(-1, drToday, 0), "(When = Today)"},
        {date(-1, drMonthsFromToday, -3), "(When = 3 Months Before Today)"},
        {date(EncodeDate(2020, 1, 5), drMonthsFromSpecifiedDate, 2), "(When = 2 Months After 5/01/2020)"},
        {date(-1, 7, 0), "(When another)"},
        {[&] { return AddCriterion<TQCSearchCriteriaClassItem>(leaves, "K"); }, "(Kind = [unassigned])"},
        {[&] {
             auto* k = AddCriterion<TQCSearchCriteriaClassItem>(leaves, "K", coNotEqual);
             k->SetPropertyLinkType(TQCSearchCriteriaItem::piValue, &TFxFolder::StaticClass());
             return k;
         },
         "(Kind not = \"Fixture Folder\")"},
        // a tag the target class does not have
        {[&] { return AddCriterion<TQCSearchCriteriaNumberItem>(leaves, "NOPE"); }, "(? = 0)"},
    };
    for (const Case& c : cases) {
        TQCSearchCriteriaItem* k = c.make();
        EXPECT_EQ(k->GetDisplayName(), c.text);
        // Property 1 gives the same computed caption as the display name.
        EXPECT_EQ(k->GetPropertyString(1), c.text);
        // Removed before the next is made, so that each criterion stands alone and gets both its
        // brackets.
        delete k;
    }
}

TEST_F(Criteria, CaptionsOfAChainOfThree) {
    auto* a = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S");
    auto* b = AddCriterion<TQCSearchCriteriaNumberItem>(leaves, "V");
    // C sits in a second target: the chain runs across targets.
    auto* folders = AddTarget(&TFxFolder::StaticClass());
    auto* c = AddCriterion<TQCSearchCriteriaNumberItem>(folders, "AREA");
    a->SetValueText("x");
    // Bracketing follows the breaks. The first criterion does not break, so its bracket stays open
    // across OR; the second breaks, so it closes the bracket before AND; the third then opens and
    // closes its own.
    a->SetNextByAND(false);
    b->SetNextByAND(true);
    b->SetBreakFromNext(true);
    EXPECT_EQ(a->GetDisplayName(), "(Label contains\"x\" OR");
    EXPECT_EQ(b->GetDisplayName(), "Value = 0) AND");
    EXPECT_EQ(c->GetDisplayName(), "(Area = 0)");
    EXPECT_EQ(leaves->GetDisplayName(), "look for Fixture Leafs where:");
    // The target reports how many criteria it holds; the one in the folder target is not counted.
    EXPECT_EQ(leaves->GetPropertyString(TQCSearchCriteriaTarget::piProperties), "2 items");

    // While updating, the criterion keeps the name it has.
    b->BeginUpdate();
    // The qualified call reads the stored name, showing that no caption is computed between
    // BeginUpdate and EndUpdate.
    EXPECT_EQ(b->GetDisplayName(), b->TQCItem::GetDisplayName());
    b->EndUpdate(false);
}

TEST_F(Criteria, NotificationsOfTheSetters) {
    auto* k = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S");
    std::vector<TQCChangeFlags> seen;
    // The mask lets through any of the low 16 flags, so the list records what each setter really
    // sends. The handler refers to the local vector and is removed before the test ends.
    TQObserverManager::Instance()->Subscribe(
        this, k, TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { seen.push_back(f); }, "t"),
        0xFFFF, false);
    k->SetComparison(coLess);
    k->SetBreakFromNext(true);
    k->SetNextByAND(true);
    k->SetAnyTargetType(true);
    k->SetPromptForValue(true);
    k->SetValueText("v");
    k->SetValueText("v");  // unchanged: nothing
    // Seven calls give six entries: comparison, break and AND/OR send 3, the subclass and prompt
    // switches send 2, and a changed value text sends 1. Setting the same value again sends
    // nothing.
    EXPECT_EQ(seen, (std::vector<TQCChangeFlags>{3, 3, 3, 2, 2, 1}));
    TQObserverManager::Instance()->UnsubscribeAll(this);
}

TEST_F(Criteria, PropertiesThroughTheSchema) {
    auto* k = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S");
    // Two more than the 12 of the number kind checked at the end; partial match and case
    // sensitivity belong to the text kind.
    EXPECT_EQ(k->GetPropertyCount(), 14);
    EXPECT_EQ(k->GetPropertyTag(TQCSearchCriteriaItem::piValue), "CCV");
    // Property 1 is the caption, which is computed and so cannot be set.
    EXPECT_EQ(k->GetPropertyFlags(1), pfReadOnly);
    k->SetPropertyBoolean(TQCSearchCriteriaItem::piNextByAND, true);
    EXPECT_EQ(k->GetPropertyString(TQCSearchCriteriaItem::piNextByAND), "AND");
    // Changing the tag also moves the property index, so the two keep naming the same property of
    // the target class.
    k->SetPropertyString(TQCSearchCriteriaItem::piPropertyTag, "V");
    EXPECT_EQ(k->GetPropertyIndex(), TFxLeaf::piV);
    EXPECT_TRUE(k->GetPropertyBoolean(TQCSearchCriteriaStringItem::piPartialMatch));
    EXPECT_FALSE(k->GetPropertyBoolean(TQCSearchCriteriaStringItem::piCaseSensitive));
    TQStringList ops;
    k->GetPropertyListItems(TQCSearchCriteriaItem::piComparison, ops);
    EXPECT_EQ(ops, (TQStringList{"=", "not =", "<", ">", "<=", ">="}));
    auto* d = AddCriterion<TQCSearchCriteriaDateItem>(leaves, "DT");
    // Also two more than the number kind, which has no reference or months.
    EXPECT_EQ(d->GetPropertyCount(), 14);
    EXPECT_EQ(d->GetPropertyName(TQCSearchCriteriaItem::piValue), "Comparison date");
    EXPECT_TRUE(d->ClassType().HasDefaultNumber());
    EXPECT_EQ(AddCriterion<TQCSearchCriteriaNumberItem>(leaves, "V")->GetPropertyCount(), 12);
}

TEST_F(Criteria, ALinkedPresetGivesTheValue) {
    auto* k = AddCriterion<TQCSearchCriteriaStringItem>(leaves, "S");
    // Turned off so that the whole text is compared and the caption reads "=" instead of
    // "contains".
    k->PartialMatch = false;
    auto preset = NewItem<TQCSearchPreset>(nullptr, 77, "Town");
    preset->Value = "Opotiki";
    // Only "SCP" is the link to a preset; "CCV", the comparison value, is an ordinary property.
    EXPECT_TRUE(k->IsPresetLinkTag("SCP"));
    EXPECT_FALSE(k->IsPresetLinkTag("CCV"));
    EXPECT_EQ(k->GetPresetLinkClass("SCP"), &TQCSearchPreset::StaticClass());
    EXPECT_EQ(k->GetPresetLinkRoot("SCP"), nullptr);
    // The link also records the preset's ID and name, which is why they can outlast the preset
    // below.
    k->SetPresetLink("SCP", preset.get());
    // State 2 marks the preset now linked; null gives 0.
    EXPECT_EQ(k->GetPresetLinkState("SCP", preset.get()), 2);
    EXPECT_EQ(k->GetPresetLinkState("SCP", nullptr), 0);
    EXPECT_EQ(k->GetPresetID(), 77);
    EXPECT_EQ(k->GetPropertyString(TQCSearchCriteriaItem::piPreset), "Town");
    // The caption shows the preset's name in square brackets in place of the value.
    EXPECT_EQ(k->GetDisplayName(), "(Label =\"[Town]\")");
    // The criterion was given no value of its own: it matches with the preset's "Opotiki",
    // ignoring case, and holds that text itself afterwards.
    EXPECT_TRUE(k->Compare(Leaf("OPOTIKI").get()));
    EXPECT_EQ(k->Value, "Opotiki");
    // A preset that goes is forgotten; its ID and name stay.
    preset.reset();
    EXPECT_EQ(k->GetPreset(), nullptr);
    EXPECT_EQ(k->GetPresetID(), 77);
    EXPECT_EQ(k->GetPresetName(), "Town");
    // Unlinking on purpose is different from losing the preset: it also clears the ID to -1 and
    // empties the name.
    k->SetPresetLink("SCP", nullptr);
    EXPECT_EQ(k->GetPresetID(), -1);
    EXPECT_EQ(k->GetPresetName(), "");
}

TEST_F(Criteria, PromptingForTheValue) {
    auto* n = AddCriterion<TQCSearchCriteriaNumberItem>(leaves, "V");
    n->SetValueText("3");
    std::string caption, prompt, shown;
    // Stands in for the input dialog. The text arrives by reference, so the runner sees the
    // current value and can replace it; returning true accepts it.
    SetInputQueryRunner([&](const std::string& c, const std::string& p, std::string& value) {
        caption = c;
        prompt = p;
        shown = value;
        value = "42";
        return true;
    });
    EXPECT_TRUE(n->PromptValue());
    // The target's caption becomes the dialog title and the criterion's own caption the prompt,
    // both taken before the new value is stored.
    EXPECT_EQ(caption, "look for Fixture Leafs where:");
    EXPECT_EQ(prompt, "(Value = 3)");
    EXPECT_EQ(shown, "3");
    EXPECT_EQ(n->Value, 42);

    // A boolean shows a text that reads back as the same value.
    auto* b = AddCriterion<TQCSearchCriteriaBooleanItem>(leaves, "B");
    b->SetValueText("True");
    // Accepts the text unchanged, so the value survives only if the text offered starts with T;
    // the "Yes" used in captions would read back as false.
    SetInputQueryRunner([&](const std::string&, const std::string&, std::string&) { return true; });
    EXPECT_TRUE(b->PromptValue());
    EXPECT_TRUE(b->Value);

    // Changes the text but returns false, as a cancelled dialog would. The 7 must be dropped,
    // leaving the 42 from the first prompt.
    SetInputQueryRunner([](const std::string&, const std::string&, std::string& value) {
        value = "7";
        return false;
    });
    EXPECT_FALSE(n->PromptValue());
    EXPECT_EQ(n->Value, 42);
}

} // namespace
