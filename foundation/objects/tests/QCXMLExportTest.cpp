/*
 * Checks the XML written for items, both as exact text and through xmllint, an outside parser that
 * shows whether it is well formed and reads values back. The text goes to a temporary file, a
 * shell command runs over it, and its output and status return to the test. Later tests feed in
 * what XML finds hard: section ends, control characters, non-characters, odd tag names and very
 * deep nesting. Tests that need xmllint fail with a hint when it is not installed.
 */
#include "foundation/objects/QCXMLExport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/base/tests/support/DecimalSeparator.h"
#include "foundation/objects/tests/support/FixtureItems.h"
#include "platform/core/CodePage.h"

namespace {

namespace fs = std::filesystem;

// Runs xmllint over the text; its output and exit status.
struct Lint {
    int status = -1;
    std::string output;
};

// Collects the standard output of a shell command. status gets the value of pclose(), which is a
// wait status and not the bare exit code: an exit with 1 reads as 256 on Linux, so callers compare
// it with 0.
std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
    return out;
}

// Keeps the text in a file for as long as the object lives. The process id and a counter make up
// the name, so several files in one run, or test programs running side by side, do not overwrite
// each other.
class XmlFile {
public:
    explicit XmlFile(const std::string& text) {
        path_ = fs::temp_directory_path() / ("brakon_xml_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(counter_++) + ".xml");
        // The unnamed stream is closed at the end of this statement, so the text is complete on
        // disk before a command reads it. Binary mode keeps line breaks as given.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~XmlFile() { fs::remove(path_); }
    const fs::path& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

bool HaveXmllint() {
    int status = 0;
    RunCommand("command -v xmllint >/dev/null 2>&1", status);
    return status == 0;
}

// A macro and not a function, because ASSERT_TRUE returns from the function it stands in, and that
// must be the test itself.
#define REQUIRE_XMLLINT()                                                                                 \
    ASSERT_TRUE(HaveXmllint()) << "xmllint is needed to check the XML export: install libxml2-utils " \
                                  "(scripts/install-deps.sh)"

Lint XmlLint(const std::string& text) {
    XmlFile file(text);
    Lint r;
    r.output = RunCommand("xmllint --noout '" + file.Path().string() + "' 2>&1", r.status);
    return r;
}

// The string value of an XPath expression over the text, as xmllint reads it.
std::string XPath(const std::string& text, const std::string& expression) {
    XmlFile file(text);
    int status = 0;
    std::string out =
        RunCommand("xmllint --xpath '" + expression + "' '" + file.Path().string() + "' 2>/dev/null", status);
    if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends its answer with a line break
    return out;
}

TEST(XmlExport, APlainItemOnOneLine) {
    auto item = NewItem<TQCItem>(nullptr, 5, "Home");
    EXPECT_EQ(item->ExportXML(false, ""),
              "<TQCItem Name=\"Collection Item\" ClassID=\"0\">"
              "<U PropertyName=\"Unique ID\">5</U>"
              "<D PropertyName=\"Display Name\"><![CDATA[Home]]></D>"
              "</TQCItem>");
    EXPECT_EQ(item->ExportXML(true, "<?xml version=\"1.0\"?>"),
              "<?xml version=\"1.0\"?>" + item->ExportXML(false, ""));
}

TEST(XmlExport, ChildrenInsideTheirParentInOrder) {
    auto root = NewItem<TFxRoot>(nullptr, 1, "R");
    auto* a = static_cast<TFxFolder*>(root->AddChildOfClass(&TFxFolder::StaticClass()));
    a->SetDisplayName("A");
    static_cast<TFxLeaf*>(a->AddChildOfClass(&TFxLeaf::StaticClass()))->SetDisplayName("A1");
    root->AddChildOfClass(&TFxLeaf::StaticClass())->SetDisplayName("B");

    const std::string flat = root->ExportXML(false, "");
    // The number of children is a property of the root, so it is written even when the children
    // are left out.
    EXPECT_NE(flat.find("<I PropertyName=\"Items\">2</I>"), std::string::npos) << flat;
    EXPECT_EQ(flat.find("<TFxFolder"), std::string::npos);

    const std::string whole = root->ExportXML(true, "");
    const size_t folder = whole.find("<TFxFolder Name=\"Fixture Folder\" ClassID=\"300\">");
    const size_t a1 = whole.find("<![CDATA[A1]]>");
    const size_t folderEnd = whole.find("</TFxFolder>");
    const size_t b = whole.find("<![CDATA[B]]>");
    ASSERT_NE(folder, std::string::npos) << whole;
    // The positions must rise in this order. A piece that is not found gives npos, the largest
    // value, so a missing A1, folder end or B breaks the chain too.
    EXPECT_TRUE(folder < a1 && a1 < folderEnd && folderEnd < b && b < whole.rfind("</TFxRoot>")) << whole;
    EXPECT_EQ(whole.find('\n'), std::string::npos);

    REQUIRE_XMLLINT();
    const Lint lint = XmlLint(whole);
    EXPECT_EQ(lint.status, 0) << lint.output << "\n" << whole;
    EXPECT_EQ(XPath(whole, "count(/TFxRoot/TFxFolder/TFxLeaf)"), "1");
    EXPECT_EQ(XPath(whole, "string(/TFxRoot/TFxLeaf/D)"), "B");
}

class XmlExportLocale : public DecimalSeparatorTest {};
INSTANTIATE_DECIMAL_SEPARATORS(XmlExportLocale);

TEST_P(XmlExportLocale, EveryPropertyAndItsKind) {
    auto leaf = NewItem<TFxLeaf>(nullptr, 7, "L");
    leaf->V = 2.5;
    leaf->Label = "lab";
    leaf->Flag = true;
    leaf->Notes = {"one", "two"};
    leaf->Kind = &TFxFolder::StaticClass();
    leaf->Choice = 3;
    const std::string xml = leaf->ExportXML(false, "");
    // The pieces are looked for one by one, so their order is not checked. Just the number goes
    // through L(); the other texts are the same in every instance of the test. Both lines of Notes
    // end in CR LF, the last one too, and a choice is written in brackets, which is why its
    // section closes with three.
    for (const std::string& part : {
             std::string("<V PropertyName=\"Value\">") + L("2.5") + "</V>",
             std::string("<S PropertyName=\"Label\"><![CDATA[lab]]></S>"),
             std::string("<B PropertyName=\"Flag\"><![CDATA[Yes]]></B>"),
             std::string("<TF PropertyName=\"Switch\"><![CDATA[False]]></TF>"),
             std::string("<T PropertyName=\"Notes\"><![CDATA[one\r\ntwo\r\n]]></T>"),
             std::string("<K PropertyName=\"Kind\"><![CDATA[Fixture Folder]]></K>"),
             std::string("<LI PropertyName=\"Choice\"><![CDATA[[List entry 3]]]></LI>"),
         })
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST(XmlExport, HostileNamesAndValuesStayWellFormed) {
    REQUIRE_XMLLINT();
    // Holds a section end in the middle, markup characters, bytes above 127 and two control
    // characters. It finishes with "]]", which lands directly before the closing "]]>" of its own
    // section.
    const std::string nasty = "a]]>b \"q\" 'a' <tag> & \xE9\x80\x81\x9F \x01\x1F end]]";
    auto root = NewItem<TFxHostile>(nullptr, 1, nasty);
    root->Quote = "x\"<&>\"y]]>]]>z";
    root->Lines = {"line <1> & ]]>", "\xFF\xA0"};
    auto* child = static_cast<TFxHostile*>(root->AddChildOfClass(&TFxHostile::StaticClass()));
    child->SetDisplayName("]]>");
    auto* folder = NewItem<TFxFolder>(root.get(), 2, "\t\r\n").release();
    root->AdoptChild(std::unique_ptr<TQCItem>(folder));
    folder->Note = "]]]]>>";

    const std::string xml = root->ExportXML(true, "");
    const Lint lint = XmlLint(xml);
    ASSERT_EQ(lint.status, 0) << lint.output << "\n" << xml;

    // The values come back as written (in UTF-8; the control characters XML
    // cannot hold as "?").
    const std::string expected = platform::Cp1252ToUtf8("a]]>b \"q\" 'a' <tag> & \xE9\x80\x81\x9F ?? end]]");
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/D)"), expected);
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/Q)"), "x\"<&>\"y]]>]]>z");
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/@Name)"), platform::Cp1252ToUtf8("Odd \"<&>\" 'Caption' \xE9\x80"));
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/Q/@PropertyName)"), "Quote \"name\" <&>");
    // An XML name cannot begin with a digit, hence the underscore in front.
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/_9Lives)"), "1.5");
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/L_N/@PropertyName)"), "Lines");
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/TFxHostile/D)"), "]]>");
    EXPECT_EQ(XPath(xml, "string(/TFxHostile/TFxFolder/FN)"), "]]]]>>");
}

// U+FFFE and U+FFFF are held like any letter beyond 1252 (the mark and their
// UTF-8 bytes) but XML 1.0 cannot hold them, no more than the controls: each
// is written as "?", in element text and in attributes alike; the letters
// around them, U+FFFD among them, stay.
TEST(XmlExport, NonCharactersAreWrittenAsQuestionMarks) {
    REQUIRE_XMLLINT();
    const std::string fffe = "\x81\xEF\xBF\xBE", ffff = "\x81\xEF\xBF\xBF", fffd = "\x81\xEF\xBF\xBD";
    const std::string macron = "\x81\xC4\x81";  // ā
    auto root = NewItem<TFxFolder>(nullptr, 1, "Hut" + fffe + "Whang" + macron + "rei" + ffff + "\x02" + fffd);
    root->Note = ffff + ffff + "]]>" + fffe;
    auto* leaf = static_cast<TFxLeaf*>(root->AddChildOfClass(&TFxLeaf::StaticClass()));
    leaf->SetDisplayName(fffe);
    // Joined with + because in a single literal the b would be read as one more digit of the hex
    // escape.
    leaf->Notes = {"a" + ffff, fffe + "b"};

    const std::string xml = root->ExportXML(true, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const Lint lint = XmlLint(xml);
    ASSERT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(XPath(xml, "string(/TFxFolder/D)"), "Hut?Whang\xC4\x81rei??\xEF\xBF\xBD");
    EXPECT_EQ(XPath(xml, "string(/TFxFolder/FN)"), "??]]>?");
    EXPECT_EQ(XPath(xml, "string(/TFxFolder/TFxLeaf/D)"), "?");
    // Looked for in the raw text, because an XML parser turns CR LF into a single LF when it
    // reads.
    EXPECT_NE(xml.find("<![CDATA[a?\r\n?b\r\n]]>"), std::string::npos) << xml;
    // A plain tab in an attribute would be read back as a space; written as a character reference
    // it stays a tab.
    EXPECT_EQ(XMLAttributeValue("x" + fffe + ffff + "\x1F\t" + macron), "x???&#9;\xC4\x81");
    EXPECT_EQ(XMLCData(ffff + "y"), "<![CDATA[?y]]>");
}

// Far deeper than a file may nest: written by a loop, not by recursion.
TEST(XmlExport, ATreeDeeperThanAnyFileIsWrittenWhole) {
    constexpr int kDepth = 3000;
    auto root = NewItem<TFxFolder>(nullptr, 1, "level");
    TFxFolder* parent = root.get();
    for (int i = 0; i < kDepth; ++i)
        parent = static_cast<TFxFolder*>(parent->AddChildOfClass(&TFxFolder::StaticClass()));
    parent->AddChildOfClass(&TFxLeaf::StaticClass())->SetDisplayName("bottom");
    const std::string element = root->ExportXML(false, "");
    const std::string xml = root->ExportXML(true, "");
    size_t opened = 0;
    // Stepping at past the start of a hit keeps the next search from finding it again. The root
    // and the 3000 folders nested in it give 3001.
    for (size_t at = 0; (at = xml.find("<TFxFolder ", at)) != std::string::npos; ++at) ++opened;
    EXPECT_EQ(opened, static_cast<size_t>(kDepth) + 1);
    std::string closing;
    for (int i = 0; i <= kDepth; ++i) closing += "</TFxFolder>";
    const size_t leaf = xml.find("<![CDATA[bottom]]>");
    ASSERT_NE(leaf, std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - closing.size()), closing);
    EXPECT_EQ(xml.find("</TFxLeaf>"), xml.size() - closing.size() - std::string("</TFxLeaf>").size());
    // The root's own properties come first, as without children; the
    // children's text alone is the same walk.
    const std::string end = "</TFxFolder>";
    const std::string head = element.substr(0, element.size() - end.size());
    EXPECT_EQ(xml.compare(0, head.size(), head), 0);
    EXPECT_EQ(root->ExportChildrenXML(), xml.substr(head.size(), xml.size() - head.size() - end.size()));
    // Let go level by level from the bottom, as a deep tree is best freed.
    while (parent != root.get()) {
        // Read before the delete, as the item is gone afterwards. The loop ends at the root, which
        // its unique_ptr frees.
        TQC* up = parent->GetParent();
        delete parent;
        parent = static_cast<TFxFolder*>(up);
    }
}

TEST(XmlExport, AMapMarkerWithABlankInItsTag) {
    auto marker = NewItem<TFxMarker>(nullptr, 3, "Pin");
    marker->Text = "Summit & hut";
    const std::string xml = marker->ExportXML(true, "");
    EXPECT_NE(xml.find("<Coordinate_Projection PropertyName=\"MCPR\"><![CDATA[[List entry 2]]]></Coordinate_Projection>"),
              std::string::npos)
        << xml;
    REQUIRE_XMLLINT();
    const Lint lint = XmlLint(xml);
    EXPECT_EQ(lint.status, 0) << lint.output << "\n" << xml;
    EXPECT_EQ(XPath(xml, "string(/TFxMarker/MKRTXT)"), "Summit & hut");
}

TEST(XmlExport, ElementNames) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A character that a name cannot hold turns into an underscore, and one more goes in front
    // when the first character may not start a name. So "-x" gains just one, "<&>" becomes three
    // plus one, and an empty name still gives "_".
    for (const Case& c : {
             Case{"U", "U"}, {"MKR_X1", "MKR_X1"}, {"a.b-c", "a.b-c"}, {"Coordinate Projection", "Coordinate_Projection"},
             {"9Lives", "_9Lives"}, {"", "_"}, {"-x", "_-x"}, {"a:b", "a_b"}, {"caf\xE9", "caf_"}, {"<&>", "____"},
         })
        EXPECT_EQ(XMLElementName(c.in), c.out) << c.in;
    // The section end is split over two sections: the first holds "]]" and the second ">".
    EXPECT_EQ(XMLCData("]]>"), "<![CDATA[]]]]><![CDATA[>]]>");
    EXPECT_EQ(XMLAttributeValue("a\"<&>\tb"), "a&quot;&lt;&amp;&gt;&#9;b");
}

} // namespace
