/*
 * Runs the attribute field functions over tables of inputs and expected outputs: type letters,
 * dates, values checked against a field's type and length, and the texts that hold value lists and
 * field definitions. A value list separates its items with '|'; a definition puts '%' between the
 * four parts of a field and '|' between fields. The value tests depend on the date and decimal
 * separators, so the first is set through a guard and the second comes from the parameterised
 * fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/base/QCaptions.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

namespace {

// Sets the date separator for one scope and puts the old one back on leaving it, also when an
// assertion ends the test early, so later tests see the setting they expect.
class DateSeparatorGuard {
public:
    explicit DateSeparatorGuard(char sep) : saved_(platform::DateSeparator()) { platform::SetDateSeparator(sep); }
    ~DateSeparatorGuard() { platform::SetDateSeparator(saved_); }

private:
    char saved_;
};

TEST(AttributeFields, TypeLettersAndNames)
{
    struct Row {
        const char* text;
        int32_t index;
        const char* name;
    };
    // The first character alone decides, in either case: 'Logical' is 2 and 'f10' is 5. A leading
    // blank is not skipped, so ' C' is unknown, index 0.
    const Row rows[] = {{"C", 1, "Text"},   {"c", 1, "Text"},    {"Logical", 2, "Logical"}, {"d", 3, "Date"},
                        {"N", 4, "Integer"}, {"f10", 5, "Float"}, {"U", 0, "Unknown"},      {"X", 0, "Unknown"},
                        {"", 0, "Unknown"},  {" C", 0, "Unknown"}};
    for (const Row& r : rows) {
        EXPECT_EQ(GetFieldTypeIndex(r.text), r.index) << "'" << r.text << "'";
        EXPECT_EQ(GetFieldTypeName(r.text), r.name) << "'" << r.text << "'";
    }
}

TEST(AttributeFields, DatesTypedByTheUser)
{
    struct Row {
        const char* text;
        bool isDate;
        int y = 0, m = 0, d = 0;
    };
    // A short year is judged by its value, not its digits: 98 and 0098 both give 2098, while 08
    // and 8 are refused. 29 February fails in 1900, no leap year, and passes in 2000. Month and
    // day may carry leading zeros (001), and a letter behind the day is ignored.
    const Row rows[] = {
        {"2008/02/29", true, 2008, 2, 29}, {"2009/2/29", false}, {"2009/2/28", true, 2009, 2, 28},
        {"1900/2/29", false},              {"2000/2/29", true, 2000, 2, 29},
        {"98-3-7", true, 2098, 3, 7},      {"08-3-7", false},  {"008-3-7", false},  {"8-3-7", false},
        {"0098-3-7", true, 2098, 3, 7},    {" 2010 / 12 / 31 ", true, 2010, 12, 31},
        {"2010.1.2", true, 2010, 1, 2},    {"2010/13/1", false}, {"2010/0/1", false}, {"2010/1/32", false},
        {"2010/001/02", true, 2010, 1, 2}, {"2010/1/", false},   {"2010", false},     {"", false},
        {"20100/1/1", false},              {"2010/1/1x", true, 2010, 1, 1}, {"2010//1/1", false},
        {"x2010/1/1", false},              {"2010/100/1", false},
    };
    for (const Row& r : rows) {
        // A value no row expects, so a refused text that still writes the date shows.
        double date = -12345;
        EXPECT_EQ(ParseFieldDate(r.text, date), r.isDate) << "'" << r.text << "'";
        if (r.isDate)
            EXPECT_EQ(date, EncodeDate(r.y, r.m, r.d)) << "'" << r.text << "'";
        else
            EXPECT_EQ(date, -12345) << "a text that is no date leaves the date: '" << r.text << "'";
    }
}

class FieldValues : public DecimalSeparatorTest {};

TEST_P(FieldValues, ValidatedAndNormalisedByType)
{
    DateSeparatorGuard dates('-');
    struct Row {
        std::string value;
        const char* type;
        const char* length;
        bool ok;
        std::string normalised;
        const char* error;
    };
    const auto U = platform::Utf8ToCp1252;
    // Thirty macron letters fill a field of length 30 exactly; one more is the first that must be
    // cut.
    std::string macrons30;
    for (int i = 0; i < 30; ++i) macrons30 += U("ā");
    // The rows keep only a pointer into this string, so it has to outlive them.
    const std::string boolError = "Illegal boolean value (Yes/No, True/False, 1/0 allowed)";
    const Row rows[] = {
        // text: "|" removed before the length test, cut to the length
        {"a|b", "C", "2", true, "ab", ""},
        {"a|bc", "C", "2", false, "ab", "Value exceeds maximum field length [2]"},
        {"  x ", "C", "4", true, "  x ", ""},
        {"xy", "C", "wide", false, "x", "Value exceeds maximum field length [1]"},
        {"|||", "C", "2", true, "", ""},
        // text: measured and cut in letters, a macron letter being one
        {U("Te Whare Wānanga o Ōtaki ā ē"), "C", "30", true, U("Te Whare Wānanga o Ōtaki ā ē"), ""},
        {macrons30, "C", "30", true, macrons30, ""},
        {macrons30 + U("ō"), "C", "30", false, macrons30, "Value exceeds maximum field length [30]"},
        {U("āēīōū"), "C", "3", false, U("āēī"), "Value exceeds maximum field length [3]"},
        {U("Ō|taki"), "C", "5", true, U("Ōtaki"), ""},
        // logical
        {"yes", "L", "1", true, "Yes", ""},
        {" true", "L", "1", true, "Yes", ""},
        {"1", "L", "1", true, "Yes", ""},
        {"n", "L", "1", true, "No", ""},
        {"False", "L", "1", true, "No", ""},
        {"0", "L", "1", true, "No", ""},
        {"maybe", "L", "1", false, "No", boolError.c_str()},
        {"   ", "L", "1", true, "", ""},
        // dates in the user's date separator
        {"2008/2/29", "D", "8", true, "2008-02-29", ""},
        {"98-3-7", "D", "8", true, "2098-03-07", ""},
        {"2009/2/29", "D", "8", false, "", "Illegal date"},
        // integers: blanks between the digits go
        {"1 234", "N", "10", true, "1234", ""},
        {" -42 ", "N", "10", true, "-42", ""},
        {"4.5", "N", "10", false, "", "Illegal integer value"},
        {"99999999999", "N", "12", false, "", "Illegal integer value"},
        // floats in the user's decimal separator
        {"3.25", "F", "10", true, "3.25", ""},
        {"- 1.5", "F", "10", true, "-1.5", ""},
        {"1e3", "F", "10", true, "1e3", ""},
        {"abc", "F", "10", false, "", "Illegal float value"},
        // unknown types take nothing but blanks
        {"x", "U", "1", false, "", ""},
        {"x", "Q", "1", false, "", ""},
        {" ", "Q", "1", true, "", ""},
    };
    for (const Row& r : rows) {
        // Only float rows depend on the decimal separator, so only their value and expected result
        // go through L; the rest is compared as written.
        const std::string value = r.type[0] == 'F' ? L(r.value) : r.value;
        const std::string expected = r.type[0] == 'F' ? L(r.normalised) : r.normalised;
        // Stale contents, so an output that should become empty but is not written shows.
        std::string normalised = "old", error = "old";
        EXPECT_EQ(ValidateFieldValue(value, normalised, r.type, r.length, error), r.ok)
            << "'" << value << "' as " << r.type;
        EXPECT_EQ(normalised, expected) << "'" << value << "' as " << r.type;
        EXPECT_EQ(error, r.error) << "'" << value << "' as " << r.type;
        // The check without a normalised result must agree in verdict and message.
        std::string error2;
        EXPECT_EQ(IsFieldValueValid(value, r.type, r.length, error2), r.ok);
        EXPECT_EQ(error2, error);
        EXPECT_EQ(normalised.find('|'), std::string::npos) << "a normalised value never holds '|'";
    }
    // The other separator is no decimal separator.
    std::string n, e;
    EXPECT_FALSE(ValidateFieldValue(CommaLocale() ? "1.5" : "1,5", n, "F", "10", e));
}

INSTANTIATE_DECIMAL_SEPARATORS(FieldValues);

TEST(AttributeFields, ValueListsAndDefinitions)
{
    TQStringList list;
    // A positive count fixes the list's size: missing values become empty and surplus ones go.
    // With -1 the text decides, and 'a||c|' gives four values, the last empty.
    SplitFieldValues("a|b", list, 4);
    EXPECT_EQ(list, (TQStringList{"a", "b", "", ""}));
    SplitFieldValues("a|b|c|d", list, 2);
    EXPECT_EQ(list, (TQStringList{"a", "b"}));
    SplitFieldValues("a||c|", list, -1);
    EXPECT_EQ(list, (TQStringList{"a", "", "c", ""}));
    SplitFieldValues("", list, 2);
    EXPECT_EQ(list, (TQStringList{"", ""}));

    std::string text = "old";
    // Joining stops at the count or at the end of the list, whichever comes first; unlike
    // splitting it adds no empty values.
    JoinFieldValues({"a", "b", "c"}, 2, text);
    EXPECT_EQ(text, "a|b");
    JoinFieldValues({"a", "b"}, 5, text);
    EXPECT_EQ(text, "a|b");
    JoinFieldValues({"a"}, 0, text);
    EXPECT_EQ(text, "");

    int32_t count = -1;
    // The shortest list sets the number of fields: 3 names, 2 shown names, 3 types and 3 lengths
    // give 2.
    BuildFieldSpec({"NAME", "AGE", "X"}, {"Name", "Age"}, {"C", "N", "F"}, {"20", "3", "8"}, count, text);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text, "NAME%Name%C%20|AGE%Age%N%3");
    BuildFieldSpec({}, {"a"}, {"C"}, {"1"}, count, text);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(text, "");

    TQStringList names{"stale"}, shown, types, lengths;
    // Only items of exactly four parts count: 'bad%item' has two and 'A%B%C%D%E' five, so both are
    // dropped, while 'E%e%L%' has an empty fourth part and stays.
    ParseFieldSpec("NAME%Name%C%20 |bad%item|AGE%Age%N%3|A%B%C%D%E|E%e%L%", names, shown, types, lengths);
    EXPECT_EQ(names, (TQStringList{"NAME", "AGE", "E"}));
    EXPECT_EQ(shown, (TQStringList{"Name", "Age", "e"}));
    EXPECT_EQ(types, (TQStringList{"C", "N", "L"}));
    EXPECT_EQ(lengths, (TQStringList{"20", "3", ""})) << "each item's last part is right-trimmed";

    EXPECT_EQ(JoinFieldSetText("  Survey ", "A%a%C%5"), "Survey|A%a%C%5");
    EXPECT_EQ(GetFieldSetName("Survey|A%a%C%5|B%b%N%2"), "Survey");
    EXPECT_EQ(GetFieldSetSpec("Survey|A%a%C%5|B%b%N%2"), "A%a%C%5|B%b%N%2");
    // With no set name in front, the whole text is the definition and the name reads Default; an
    // empty name before '|' stays empty.
    EXPECT_EQ(GetFieldSetName("A%a%C%5"), "Default");
    EXPECT_EQ(GetFieldSetSpec("A%a%C%5"), "A%a%C%5");
    EXPECT_EQ(GetFieldSetName("|x"), "");
}

} // namespace
