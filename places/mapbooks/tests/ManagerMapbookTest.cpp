// The map-book page manager in a real QTextBrowser (offscreen).
#include "places/mapbooks/B8ManagerMapbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QFontMetricsF>
#include <QUrl>

#include <zlib.h>

#include "display/layers/B8RenderElementMapbook.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "platform/gfx/Bitmap32.h"
#include "display/render/QBitMapImageGrid.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/QMapBook.h"
#include "places/mapbooks/tests/support/MapbookFixture.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QSError.h"
#include "platform/core/tests/support/TempDir.h"

// Book entries are written {name, data}: the builder's optional fields stay unset.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using booktest::BookEntry;
using booktest::BookSpec;

// Keeps the command texts in the order the manager passes them on, so a test can check both what
// arrived and how many. Run reports Answer, which stays true unless a test changes it.
struct Recorder : TB8MapbookCommandRunner {
    std::vector<std::string> Seen;
    bool Answer = true;
    bool Run(const std::string& text) override
    {
        Seen.push_back(text);
        return Answer;
    }
};

// Gives a test a temporary folder, a viewer and a manager that has not been given the viewer yet;
// most tests call SetViewer themselves, since a manager without one is a case of its own. The
// manager is declared after the viewer and is therefore destroyed first, while the viewer it
// points to still exists.
class ManagerFixture : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QTextBrowser viewer;
    TB8ManagerMapbook manager;
    std::vector<std::string> events;

    void SetUp() override
    {
        // A fixed size makes page layouts comparable: the pixel counts and the number of pictures
        // on the first screen depend on it.
        viewer.resize(400, 300);
        // The callbacks write into one shared list, so the tests can check the order across
        // different events and not just that each one fired. The text also tells whether a module
        // or a stream came along with the event.
        manager.OnBookOpened = [this](void*, const std::string& name) { events.push_back("opened " + name); };
        manager.OnPageShown = [this](void*, const std::string& name) { events.push_back("page " + name); };
        manager.OnBookClosed = [this](void*, TQCItem* m) { events.push_back(m ? "closed module" : "closed"); };
        manager.OnHistoryChanged = [this](void*) { events.push_back("history"); };
        manager.OnBookmarksLoaded = [this](void*, TQCItem*, void* stream) {
            events.push_back(stream ? "bookmarks" : "bookmarks without stream");
        };
    }

    // Returns the full path, ready for OpenBook. The folder belongs to the fixture, so two books
    // written in one test lie beside each other, which relative links between books rely on.
    std::string Book(const std::string& name, BookSpec spec)
    {
        const std::string path = dir / name;
        mbtest::WriteBook(path, spec);
        return path;
    }

    // A two-page book with a data section, an icon sheet and bookmarks.
    std::string FullBook(const std::string& name, bool stored = true, const std::string& marks = "")
    {
        // The order of the entries matters because the book header refers to them by number,
        // counted from 1: start.htm is page 1. Tests whose book has no data section set
        // BookDataEntry to 0 instead.
        BookSpec spec;
        spec.Stored = stored;
        spec.Entries = {
            {"start.htm", "<p>Start <a href=\"page2.htm\">next</a></p>"},
            {"data.dat", mbtest::DataSection(0x0000FF, {"Huts"}, {"Tracks"})},
            {"page2.htm", "<p>Second</p>"},
            {"MapBookIcons.imi", mbtest::IconSheet(2)},
            {"BookBrowseTree.dat", marks.empty() ? mbtest::BookmarkFile({{"Second", "page2.htm"}}) : marks},
        };
        return Book(name, spec);
    }

    // The text the reader sees, without markup: the start page of FullBook gives "Start next", the
    // link's words included. Trimming drops blank space at both ends that layout or markup may
    // leave.
    std::string Text() const { return viewer.toPlainText().trimmed().toStdString(); }
};

TEST_F(ManagerFixture, OpeningRunsInOrder)
{
    // Without a viewer the open is refused before the file counts for anything: the book written
    // here is a good one, and the error is still about the viewer.
    std::string error;
    TB8ManagerMapbook lone;
    EXPECT_FALSE(lone.OpenBook(FullBook("a.bmb"), nullptr, error));
    EXPECT_EQ(error, "Viewer not assigned.");

    manager.SetViewer(&viewer);
    EXPECT_FALSE(manager.OpenBook(dir / "missing.bmb", nullptr, error));
    EXPECT_EQ(error, "Unable to open map book (missing.bmb) in the folder \"" + dir.Path() + "\": the file does not exist.");
    EXPECT_EQ(manager.GetBookName(), "");

    // The module outlives both rounds of the loop, and the first book is not closed in between.
    // The second round therefore opens a book over one that is still open, and the manager has to
    // close the old one itself.
    auto module = NewItem<TB8MapbookModule>(nullptr, -1, "Guide");
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        // Drops what the refused opens or the previous round recorded, so the list below starts
        // with this open.
        events.clear();
        const std::string path = FullBook(stored ? "Guide.bmb" : "Packed.bmb", stored);
        ASSERT_TRUE(manager.OpenBook(path, module.get(), error));
        EXPECT_EQ(error, "");
        EXPECT_TRUE(module->GetOpened());
        EXPECT_EQ(manager.GetModule(), module.get());
        // The close of whatever was open comes first.
        std::vector<std::string> expected = {"history", "bookmarks", "opened " + manager.GetBookName(),
                                             "page start.htm", "history"};
        // The leading "history" comes from the close that runs before an open, even with no book
        // there. In the second round Guide.bmb is still open, so "closed module" follows at index
        // 1, right after that "history" and before the new book's bookmarks.
        if (!stored)
            expected.insert(expected.begin() + 1, "closed module");
        EXPECT_EQ(events, expected);
        // Opening resets the history and then adds the start page as its single link. The position
        // counts from 1, so 1 means the first link, not the second.
        EXPECT_EQ(manager.GetHistory(), TQStringList{"start.htm"});
        EXPECT_EQ(manager.GetHistoryPosition(), 1);
        EXPECT_EQ(manager.GetCurrentPage(), 1);
        EXPECT_EQ(Text(), "Start next");
        // Links in the book's text colour (0x00BBGGRR red).
        EXPECT_NE(viewer.document()->defaultStyleSheet().toStdString().find("#FF0000"), std::string::npos)
            << viewer.document()->defaultStyleSheet().toStdString();
        // The data tree, the bookmarks and the icon sheet with magenta transparent.
        EXPECT_EQ(manager.GetData()->GetUserIcons()->GetChildCount(), 1);
        EXPECT_EQ(manager.GetData()->GetMapObjects()->GetChildCount(), 1);
        ASSERT_EQ(manager.GetBookmarks()->GetChildCount(), 1);
        EXPECT_EQ(manager.GetBookmarks()->GetChild(0)->GetPropertyString(3), "page2.htm");
        ASSERT_EQ(manager.GetIcons()->GetCount(), 2);
        const platform::TBitmap32* sheet = manager.GetIcons()->Sheet();
        ASSERT_NE(sheet, nullptr);
        // The top byte of a pixel is its alpha. The background at (1,1) must have become fully
        // transparent (0), while the drawn pixel at (16,16) stays fully opaque (0xFF).
        EXPECT_EQ(sheet->Pixel(1, 1) >> 24, 0u);
        EXPECT_EQ(sheet->Pixel(16, 16) >> 24, 0xFFu);
    }

    // A book whose bookmark tree is empty fires no bookmarks event.
    events.clear();
    ASSERT_TRUE(manager.OpenBook(FullBook("Empty.bmb", true, mbtest::BookmarkFile({})), nullptr, error));
    EXPECT_EQ(std::count(events.begin(), events.end(), "bookmarks"), 0);
}

// ToggleBook opens a book that is not open and closes the one that is. The test goes through both
// halves and then checks what a close clears and what it leaves.
TEST_F(ManagerFixture, ClosingAndToggling)
{
    manager.SetViewer(&viewer);
    auto module = NewItem<TB8MapbookModule>(nullptr, -1, "Guide");
    const std::string path = FullBook("Guide.bmb");
    // Starts with old text to show that a successful toggle empties the error instead of leaving
    // an earlier message in place.
    std::string error = "old";
    manager.ToggleBook(path, module.get(), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(manager.GetBookName(), "Guide.bmb");
    events.clear();
    // The same file in another letter case closes it.
    manager.ToggleBook(dir / "GUIDE.BMB", module.get(), error);
    EXPECT_EQ(events, (std::vector<std::string>{"history", "closed module"}));
    EXPECT_EQ(manager.GetBookName(), "");
    EXPECT_FALSE(module->GetOpened());
    EXPECT_EQ(manager.GetModule(), nullptr);
    EXPECT_TRUE(manager.GetHistory().empty());
    EXPECT_EQ(manager.GetData()->GetUserIcons()->GetChildCount(), 0);
    EXPECT_EQ(manager.GetIcons()->GetCount(), 0);
    // Bookmarks stay until the next book brings its own.
    EXPECT_EQ(manager.GetBookmarks()->GetChildCount(), 1);
    // Closing puts the prompt page back in the manager's colour. Comparing with BlankPageHtml
    // keeps this check independent of the prompt's wording, which the next test covers.
    EXPECT_EQ(manager.GetLoadedHtml(), TB8ManagerMapbook::BlankPageHtml(manager.PageColor));
    events.clear();
    // The close still resets the history and reports that, which is why one "history" remains. The
    // return value and the missing closed event are what tell a caller that no book was open.
    EXPECT_FALSE(manager.CloseBook()); // nothing open: no closed event
    EXPECT_EQ(events, std::vector<std::string>{"history"});
}

TEST_F(ManagerFixture, BlankPage)
{
    manager.PageColor = 0x00C0FFEE & 0xFFFFFF; // 0x00BBGGRR
    // The lowest byte is red, so the order turns round for HTML: 0x332211 holds red 0x11, green
    // 0x22 and blue 0x33 and is written #112233.
    EXPECT_EQ(TB8ManagerMapbook::BlankPageHtml(0x00332211),
              "<body bgcolor=\"#112233\"><div align=\"center\"><font face=\"Arial, Helvetica, sans-serif\" "
              "color=\"#000000\">Select a book from the list above</font></div></body>");
    manager.SetViewer(&viewer);
    EXPECT_EQ(Text(), "Select a book from the list above");
    // The note is read in the viewer's own size, not in a tiny one.
    const QTextBlock block = viewer.document()->firstBlock();
    // A block has lines once it has been laid out. These are asserts because lineAt(0) and the
    // first fragment below must not be asked for on an empty or unlaid block.
    ASSERT_TRUE(block.isValid() && block.layout() && block.layout()->lineCount() > 0);
    // One pixel of slack covers rounding between the line's height and the font's. A page set in a
    // reduced HTML font size would fall well below that.
    EXPECT_GE(block.layout()->lineAt(0).height(), QFontMetricsF(viewer.font()).height() - 1);
    // Qt stores HTML font sizes as steps away from the default in this property; 0 means the text
    // is not scaled up or down.
    EXPECT_EQ(block.begin().fragment().charFormat().intProperty(QTextFormat::FontSizeAdjustment), 0);
    // Without a viewer nothing is loaded.
    TB8ManagerMapbook lone;
    lone.ShowBlankPage();
    EXPECT_EQ(lone.GetLoadedHtml(), "");
}

// A book whose start entry names no page opens, and the viewer says that
// it has no start page (not the prompt to choose a book).
TEST_F(ManagerFixture, ABookWithoutAStartPageSaysSo)
{
    manager.SetViewer(&viewer);
    // Entries count from 1 and this book has two, so 0 and -1 lie below the range and 9 above it.
    // None of them is an error for OpenBook: the book opens under its name and the viewer shows
    // the message instead of a page.
    for (int32_t start : {0, -1, 9}) {
        SCOPED_TRACE(start);
        BookSpec spec;
        spec.StartEntry = start;
        spec.Entries = {{"start.htm", "<p>Start</p>"}, {"data.dat", mbtest::DataSection(0, {}, {})}};
        std::string error;
        ASSERT_TRUE(manager.OpenBook(Book("Nostart.bmb", spec), nullptr, error));
        EXPECT_EQ(Text(), "The map book \"Nostart.bmb\" has no start page.");
        EXPECT_EQ(manager.GetBookName(), "Nostart.bmb");
        manager.CloseBook();
        EXPECT_EQ(Text(), "Select a book from the list above");
    }
}

// Covers the two macros a page line may hold: ITF puts in the text of a book entry, RES picks one
// of two texts by whether listed render elements are shown. ExpandPageMacros rewrites the lines in
// place and returns a weight, here 1 for an ITF, 2 for a RES and 0 for anything else between the
// marks.
TEST_F(ManagerFixture, PageMacros)
{
    // Element 12 is shown, inside a hidden folder; 13 is hidden.
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Queue");
    // Ownership goes to the queue on the next line, but the raw pointer is still needed to add the
    // two elements and to hide the folder.
    auto* folder = NewItem<TB8BaseRenderElementFolder>(nullptr, -1, "Folder").release();
    queue->AdoptChild(std::unique_ptr<TQCItem>(folder));
    ASSERT_NE(folder, nullptr);
    auto shown = NewItem<TB8RenderElementMapbook>(nullptr, -1, "shown");
    shown->SetRenderElementID(12);
    auto hidden = NewItem<TB8RenderElementMapbook>(nullptr, -1, "hidden");
    hidden->SetRenderElementID(13);
    hidden->SetShow(false);
    folder->AdoptChild(std::move(shown));
    folder->AdoptChild(std::move(hidden));
    // With its folder hidden, element 12 is not visible on the map, yet its own flag is still set.
    // The RES cases below expect "Hide it" for it, so the element's own flag decides and not its
    // parents'.
    folder->SetShow(false);
    // The render controller is one shared object that gets a plain pointer here. It is set back to
    // null at the end of the test, because the queue dies with this scope.
    TB8ControlerRenderData::Instance()->RenderQueue = queue.get();

    BookSpec spec;
    spec.BookDataEntry = 0;
    spec.Entries = {{"start.htm", "x"}, {"a.txt", "AAA"}, {"b.txt", "B\nB"}, {"c.txt", "<<@ITF a.txt@>>"}};
    manager.SetViewer(&viewer);
    std::string error;
    ASSERT_TRUE(manager.OpenBook(Book("m.bmb", spec), nullptr, error));

    struct Case {
        const char* line;
        const char* expanded;
        int weight;
    };
    // In RES the first text is used when a listed element is shown, the second when none is. For
    // [12,13] element 12 is shown, which gives "Hide it"; for [13] and [x,13] the result is the
    // second text, x matching no element. The macro must have exactly four words, a quoted text
    // counting as one: "[12, 13]" splits in two and makes five, and leaving out the second text
    // makes three, so both give an empty string. The weight stays 2 even then.
    const Case cases[] = {
        {"one <<@ITF a.txt@>> two <<@ITF b.txt@>> three", "one AAA two B\nB three", 2},
        {"<<@ITF a.txt@>><<@ITF a.txt@>>", "AAAAAA", 2},
        {"<<@ ITF a.txt @>>", "AAA", 1},
        {"<<@ITF a.txt", "<<@ITF a.txt", 0},
        {"mail@ITF a.txt@>>", "mail@ITF a.txt@>>", 0},
        {"<<@Hello world@>>!", "Hello!", 0},
        {"[<<@@>>]", "[]", 0},
        {"<<@ITF missing.txt@>>", "File not found.", 1},
        {"<<@ITF a.txt b.txt@>>", "File not found.", 1},
        {"<<@itf a.txt@>>", "AAA", 1},
        {"<<@RES [12,13] \"Hide it\" \"Show it\"@>>", "Hide it", 2},
        {"<<@RES [13] \"Hide it\" \"Show it\"@>>", "Show it", 2},
        {"<<@RES [x,13] Hide Show@>>", "Show", 2},
        {"<<@RES [12, 13] Hide Show@>>", "", 2}, // five words
        {"<<@RES [12] Hide@>>", "", 2},
        // An expansion is not scanned again.
        {"<<@ITF c.txt@>>", "<<@ITF a.txt@>>", 1},
    };
    for (const Case& c : cases) {
        // The line is passed as a list of one, and the result stays one list item even when the
        // included text has a line break, as b.txt has.
        TQStringList lines{c.line};
        EXPECT_EQ(manager.ExpandPageMacros(lines), c.weight) << c.line;
        EXPECT_EQ(lines[0], c.expanded) << c.line;
    }
    TB8ControlerRenderData::Instance()->RenderQueue = nullptr;
}

// A book of a few KB whose page names one large entry in many macros: each
// entry is read once per page, the expanded page stays within the entry
// limit (includes that would pass it are left out, later small ones still
// go in) and the text around the macros stays.
TEST_F(ManagerFixture, IncludedEntriesAreReadOnceAndThePageIsBounded)
{
    // That is 1048576 - 4096 = 1044480 bytes of one repeated letter, which packs down to almost
    // nothing. It lets a very small file ask for a very large page.
    const size_t bigSize = (size_t(1) << 20) - 4096; // within the entry floor
    struct Case {
        int lines, perLine;
    };
    // Two shapes of the same load: 40 macros on a single line, and 3000 spread over 300 lines. The
    // limit has to hold for the page as a whole, not line by line.
    for (const Case& c : {Case{1, 40}, Case{300, 10}}) {
        const int macros = c.lines * c.perLine;
        SCOPED_TRACE(macros);
        TQStringList page;
        for (int l = 0; l < c.lines; ++l) {
            std::string line = "[";
            for (int k = 0; k < c.perLine; ++k)
                line += "<<@ITF big.txt@>>";
            page.push_back(line + "]");
        }
        // A small include and plain text after the large ones, to show that expansion goes on once
        // a large entry no longer fits.
        page.back() += "<<@ITF a.txt@>>end";
        BookSpec spec;
        spec.Stored = false;
        spec.BookDataEntry = 0;
        spec.Entries = {{"start.htm", "<p>x</p>"}, {"a.txt", "AAA"}, {"big.txt", std::string(bigSize, 'x')}};
        std::string text;
        for (const std::string& line : page)
            text += line + "\n";
        spec.Entries.push_back({"page.htm", text});
        const std::string path = Book("hostile" + std::to_string(macros) + ".bmb", spec);
        // Confirms the premise of the test: the whole book, with an entry of about a megabyte in
        // it, takes less than 4 KB on disk.
        EXPECT_LT(platform::FileSize(path), 4096);
        manager.SetViewer(&viewer);
        std::string error;
        ASSERT_TRUE(manager.OpenBook(path, nullptr, error)) << error;
        // The size of the page as written, macros included, with one byte per line for the line
        // break. The room left for includes is measured from this figure.
        uint64_t pageBytes = 0;
        for (const std::string& line : page)
            pageBytes += line.size() + 1;

        // Works on a copy, because the expansion changes the list it is given and the page is the
        // yardstick for the checks below.
        TQStringList lines = page;
        // The weight counts macros met, not texts put in: includes left out for lack of room still
        // add 1 each, and the extra 1 is a.txt. For 40 macros the result is 41.
        EXPECT_EQ(manager.ExpandPageMacros(lines), macros + 1);
        EXPECT_EQ(manager.GetIncludeReads(), 2); // big.txt and a.txt, once each
        uint64_t total = 0, copies = 0;
        for (const std::string& line : lines) {
            total += line.size() + 1;
            copies += std::count(line.begin(), line.end(), 'x');
            EXPECT_EQ(line.front(), '[');
        }
        // Counting the letter x and dividing by the entry's length gives the number of complete
        // copies. A stray x elsewhere disappears in the integer division.
        copies /= bigSize;
        EXPECT_LE(total, kMapBookEntryLimit);
        // The expected count is the smaller of what the page asks for and what fits: the limit
        // less the page's own bytes, divided by the entry size and rounded down.
        EXPECT_EQ(copies, std::min<uint64_t>(macros, (kMapBookEntryLimit - pageBytes) / bigSize));
        const std::string& last = lines.back();
        EXPECT_EQ(last.substr(last.size() - 7), "]AAAend");
        manager.CloseBook();
    }
}

// The program's log, as the Log page lists it.
class LoggingApp : public TQAppControl {
public:
    void GetAppInfo(TQAppInfo& info) override
    {
        info.productId = 8446;
        info.name = "Brakon";
        info.version = "8.42";
    }
};

// Collects the log lines written during its lifetime. It takes the application object that exists
// or creates one, and leaves things as it found them: an instance that was there before is kept,
// one made here is released.
class LogScope {
public:
    LogScope()
    {
        // Has to be asked before the call to Instance, which creates the object; afterwards the
        // answer would be the same in both cases.
        own = TQAppControl::AccessInstance(0) == nullptr;
        app = TQAppControl::Instance([]() -> TQAppControl* { return new LoggingApp; });
        app->OnLogText = [this](int, const std::string& text) { Lines.push_back(text); };
    }
    ~LogScope()
    {
        // The callback holds this scope's address, so it must go before the scope does, also when
        // the application object lives on.
        app->OnLogText = nullptr;
        if (own)
            TQAppControl::ReleaseInstance();
    }
    std::vector<std::string> Lines;

private:
    TQAppControl* app = nullptr;
    bool own = false;
};

// A book that does not open, and a page link that leads nowhere, say which
// book, in which folder, and what is wrong, and leave a line in the log.
TEST_F(ManagerFixture, FailuresNameTheBookItsFolderAndTheFault)
{
    LogScope log;
    manager.SetViewer(&viewer);
    const std::string folder = dir.Path();
    {
        // The stream is a temporary that is destroyed at once, which leaves a file of zero bytes.
        std::ofstream(dir / "empty.bmb", std::ios::binary);
        std::ofstream(dir / "text.bmb", std::ios::binary) << "not a map book at all";
        BookSpec cut;
        cut.Entries = {{"start.htm", "<p>Start</p>"}};
        std::string bytes = booktest::BuildMapBook(cut);
        // Forty bytes keep enough of the beginning for the file to be recognised as a map book.
        // That is why the expected fault is "damaged" and not "no map book", as for text.bmb.
        std::ofstream(dir / "cut.bmb", std::ios::binary) << bytes.substr(0, 40);
    }
    const struct {
        const char* file;
        const char* problem;
    } opens[] = {
        {"missing.bmb", "the file does not exist."},
        {"empty.bmb", "the file is empty."},
        {"text.bmb", "the file is no map book."},
        {"cut.bmb", "the file is damaged."},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(o.file);
        std::string error;
        log.Lines.clear();
        EXPECT_FALSE(manager.OpenBook(dir / o.file, nullptr, error));
        const std::string expected =
            std::string("Unable to open map book (") + o.file + ") in the folder \"" + folder + "\": " + o.problem;
        EXPECT_EQ(error, expected);
        // Exactly one line, with the same words the caller got in error: a failed open must not be
        // logged twice on its way up.
        EXPECT_EQ(log.Lines, std::vector<std::string>{expected});
    }

    BookSpec other;
    other.BookDataEntry = 0;
    other.Entries = {{"front.htm", "<p>Front</p>"}};
    Book("Other.bmb", other);
    BookSpec main;
    main.BookDataEntry = 0;
    main.Stored = false;
    main.Entries = {{"start.htm", "<p>Start</p>"}, {"broken.htm", "<p>Broken</p>"}};
    // The layout tells where the builder put each entry, as offset and bytes. Index 1 is
    // broken.htm, counted from 0 here. Its bytes from the tenth on are overwritten in place, so
    // the file keeps its length, the directory stays right and the book opens; the fault shows up
    // when that page is unpacked.
    booktest::BookLayout layout;
    std::string bytes = booktest::BuildMapBook(main, &layout);
    // The second page's packed bytes are spoilt.
    for (size_t k = 10; k < layout.Placed[1].second.size(); ++k)
        bytes[layout.Placed[1].first + k] = char(0x55);
    std::ofstream(dir / "Guide.bmb", std::ios::binary) << bytes;
    std::string error;
    ASSERT_TRUE(manager.OpenBook(dir / "Guide.bmb", nullptr, error)) << error;
    std::vector<std::string> shown;
    manager.OnLinkError = [&shown](const std::string& text) { shown.push_back(text); };
    const struct {
        std::string link, expected;
    } links[] = {
        {"nothere.htm", "Unable to show the page \"nothere.htm\" of the map book \"Guide.bmb\" in the folder \"" +
                            folder + "\": the book has no such page."},
        {"broken.htm", "Unable to show the page \"broken.htm\" of the map book \"Guide.bmb\" in the folder \"" +
                           folder + "\": the page cannot be read; the book is damaged."},
        {"@Other.bmb>back.htm", "Unable to show the page \"back.htm\" of the map book \"Other.bmb\" in the folder \"" +
                                    folder + "\": the book has no such page."},
        {"@" + folder + "text.bmb>front.htm", "Unable to show the page \"front.htm\" of the map book \"text.bmb\" in the "
                                              "folder \"" + folder + "\": the file is no map book."},
    };
    // Four ways to fail: no such page, a page that cannot be unpacked, a page missing from another
    // book, and another file that is no map book. The message names the book the link led to, not
    // the one in view.
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        shown.clear();
        log.Lines.clear();
        bool handled = false;
        manager.HotSpotClick(&viewer, l.link, handled);
        // A failed page link still counts as handled, so the viewer does not go on to follow the
        // address by itself.
        EXPECT_TRUE(handled);
        EXPECT_EQ(Text(), "Start"); // the page in view stays
        EXPECT_EQ(shown, std::vector<std::string>{l.expected});
        EXPECT_EQ(log.Lines, std::vector<std::string>{l.expected});
    }
    // A page that shows says nothing.
    shown.clear();
    bool handled = false;
    manager.HotSpotClick(&viewer, "@Other.bmb>front.htm", handled);
    EXPECT_EQ(Text(), "Front");
    EXPECT_TRUE(shown.empty());
}

// A link is a page name of the open book, "@book>page" for a page of another book, or "&command"
// for the command runner. The test follows each form, with the blank space that surrounds some of
// them, and then the fallback for a book that is not there.
TEST_F(ManagerFixture, LinksInTheirThreeForms)
{
    BookSpec other;
    other.BookDataEntry = 0;
    other.Entries = {{"front.htm", "<p>Front</p>"}, {"far.htm", "<p>Far away</p>"}};
    const std::string otherPath = Book("Other.bmb", other);
    manager.SetViewer(&viewer);
    Recorder processor;
    manager.CommandProcessor = &processor;
    BookSpec main;
    main.BookDataEntry = 0;
    main.Entries = {{"start.htm", "<p>Start</p>"}, {"page2.htm", "<p>Second</p>"},
                    {"@gone.bmb>far.htm", "<p>Fallback</p>"}};
    std::string error;
    ASSERT_TRUE(manager.OpenBook(Book("Guide.bmb", main), nullptr, error));
    events.clear();

    bool handled = false;
    manager.HotSpotClick(&viewer, " page2.htm ", handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Text(), "Second");
    // The lookup ignores the spaces round the name, but the history keeps the link exactly as it
    // was clicked.
    EXPECT_EQ(manager.GetHistory(), (TQStringList{"start.htm", " page2.htm "}));

    handled = false;
    manager.HotSpotClick(&viewer, "@" + otherPath + ">far.htm", handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Text(), "Far away");
    EXPECT_EQ(manager.GetCurrentPage(), 2);
    // Beside the open book, by a relative name.
    manager.HotSpotClick(&viewer, "@Other.bmb> front.htm", handled);
    EXPECT_EQ(Text(), "Front");

    // A missing file: the link is taken as an entry name of the open book.
    EXPECT_FALSE(manager.NavigateTo("@" + dir.Path() + "nothing.bmb>far.htm", true));
    EXPECT_EQ(Text(), "Front");
    // Guide.bmb alone has an entry with this odd name. That it is found here shows that showing
    // pages of Other.bmb has not replaced Guide.bmb as the book in which names are looked up.
    EXPECT_TRUE(manager.NavigateTo("@gone.bmb>far.htm", true));
    EXPECT_EQ(Text(), "Fallback");
    EXPECT_FALSE(manager.NavigateTo("unknown.htm", true));
    EXPECT_EQ(Text(), "Fallback");

    handled = false;
    manager.HotSpotClick(&viewer, "  &ZoomMapTo [1,2,3,4] ", handled);
    // Unlike page links, a command leaves handled as it was. The runner gets the text with the
    // outer spaces removed and the leading & kept.
    EXPECT_FALSE(handled);
    EXPECT_EQ(processor.Seen, TQStringList{"&ZoomMapTo [1,2,3,4]"});
    // A link of blanks is neither a page nor a command: the runner's count stays at one.
    manager.HotSpotClick(&viewer, "   ", handled);
    EXPECT_EQ(processor.Seen.size(), 1u);
    // The viewer's own click goes the same way.
    emit viewer.anchorClicked(QUrl(QStringLiteral("&ToggleMapNode Huts and Tracks")));
    ASSERT_EQ(processor.Seen.size(), 2u);
    EXPECT_EQ(processor.Seen[1], "&ToggleMapNode Huts and Tracks");
}

// A command link that fails is reported through the program's error path,
// not thrown out of the viewer's click signal.
TEST_F(ManagerFixture, FailingCommandLinkIsReported)
{
    struct FailingRunner : TB8MapbookCommandRunner {
        bool Run(const std::string& text) override { throw EQSError("cannot run " + text); }
    } runner;
    std::vector<std::string> reported;
    // The handler is set for the whole program and refers to a local list, so it is taken away
    // again at the end of the test.
    platform::SetEventErrorHandler([&](const std::string& text) { reported.push_back(text); });
    manager.SetViewer(&viewer);
    manager.CommandProcessor = &runner;
    // The signal runs its receivers before emit returns, so the report is already there on the
    // next line. An exception must not leave a slot, since Qt does not support throwing through
    // its signal code.
    EXPECT_NO_THROW(emit viewer.anchorClicked(QUrl(QStringLiteral("&ZoomMapTo [1,2,3,4]"))));
    EXPECT_EQ(reported, std::vector<std::string>{"cannot run &ZoomMapTo [1,2,3,4]"});
    manager.CommandProcessor = nullptr;
    platform::SetEventErrorHandler({});
}

// The links go straight into the history, with no viewer and no book needed. The 52nd pushes out
// the oldest, p1, so p2 to p52 remain, which is 51 links.
TEST_F(ManagerFixture, HistoryKeepsFiftyOneLinks)
{
    for (int k = 1; k <= 52; ++k)
        manager.AddHistory("p" + std::to_string(k));
    ASSERT_EQ(manager.GetHistory().size(), 51u);
    EXPECT_EQ(manager.GetHistory().front(), "p2");
    EXPECT_EQ(manager.GetHistory().back(), "p52");
}

// A command may change what a macro expands to, so after one the current page is loaded again, but
// just when its expansion had a weight above 0. Plain pages are left alone and keep their place.
TEST_F(ManagerFixture, CommandLinksReshowOnlyPagesWithMacros)
{
    BookSpec spec;
    spec.BookDataEntry = 0;
    spec.Entries = {{"plain.htm", "<p>plain</p>"}, {"macro.htm", "<p><<@ITF n.txt@>></p>"}, {"n.txt", "1"}};
    const std::string path = Book("c.bmb", spec);
    manager.SetViewer(&viewer);
    struct Changing : TB8MapbookCommandRunner {
        bool Run(const std::string&) override { return true; }
    } processor;
    manager.CommandProcessor = &processor;
    std::string error;
    ASSERT_TRUE(manager.OpenBook(path, nullptr, error));
    for (const char* page : {"plain.htm", "macro.htm"}) {
        ASSERT_TRUE(manager.ShowPage(page));
        manager.ShowBlankPage(); // stands in for whatever changed since
        EXPECT_TRUE(manager.ExecuteCommand("&ResumeUpdate"));
        // The blank page serves as a marker: if it is still the loaded HTML after the command,
        // nothing was shown again. For macro.htm the page itself must have taken its place.
        const bool reshown = manager.GetLoadedHtml() != TB8ManagerMapbook::BlankPageHtml(manager.PageColor);
        EXPECT_EQ(reshown, std::string(page) == "macro.htm") << page;
    }
    manager.CommandProcessor = nullptr;
    // With no runner set the command cannot be carried out, and that is reported as false rather
    // than as an error.
    EXPECT_FALSE(manager.ExecuteCommand("&ResumeUpdate"));
}

TEST_F(ManagerFixture, PicturesComeFromTheBookOnly)
{
    // A local picture with an absolute name must not be shown.
    const std::string local = dir / "blue.png";
    std::ofstream(local, std::ios::binary) << mbtest::Picture(40, 40, Qt::blue);
    BookSpec spec;
    spec.BookDataEntry = 0;
    spec.Stored = false;
    // The table puts the two pictures side by side, the book's own on the left. Red near the left
    // edge then shows it stands in its own cell, and any blue would have to come from the file on
    // disk.
    spec.Entries = {{"start.htm", "<table><tr><td><img src=\"red.png\" width=\"40\" height=\"40\"></td>"
                                  "<td><img src=\"" + local + "\" width=\"40\" height=\"40\"></td></tr></table>"},
                    {"red.png", mbtest::Picture(40, 40, Qt::red)}};
    manager.SetViewer(&viewer);
    std::string error;
    ASSERT_TRUE(manager.OpenBook(Book("p.bmb", spec), nullptr, error));
    viewer.show();
    const QImage grab = viewer.grab().toImage();
    // redLeft starts beyond the 400 pixels of the viewer, so it fails the check below if no red is
    // found at all.
    int red = 0, blue = 0, redLeft = 1000;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x) {
            const QColor c = grab.pixelColor(x, y);
            if (c == Qt::red)
                ++red, redLeft = std::min(redLeft, x);
            if (c == Qt::blue)
                ++blue;
        }
    // The picture covers 1600 pixels; 900 leaves room for edges that are cut off or blended.
    EXPECT_GE(red, 30 * 30);
    EXPECT_LT(redLeft, 20); // in the first cell, at the left
    EXPECT_EQ(blue, 0);
    viewer.hide();
}

// Pixels of one colour in a grab of the viewer.
int CountColour(const QImage& image, QColor colour)
{
    // Colours must match exactly, so blended edge pixels do not count. That is why callers usually
    // ask for somewhat less than the full area, such as 50 * 50 for a picture of 60 x 60.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Every link target of a document, in order.
std::vector<std::string> Anchors(const QTextDocument& document)
{
    // Goes by text fragments, runs of one format: a link whose text changes format midway would be
    // listed once for each run.
    std::vector<std::string> anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors.push_back(it.fragment().charFormat().anchorHref().toStdString());
    return anchors;
}

// A long page has to appear at once and still end up complete. The test checks the first screen
// before any event runs, then the finished layout, then the end of the page, and counts reads and
// decodes along the way.
TEST_F(ManagerFixture, LongPageShowsWholeAndReadsEachPictureOnce)
{
    // Many screens: a red picture first, 28 grey ones (more than the picture
    // cache keeps) between paragraphs with links and a macro, a green one last.
    BookSpec spec;
    spec.BookDataEntry = 0;
    spec.Stored = false;
    std::string page = "<p><img src=\"first.png\" width=\"60\" height=\"60\"></p>\n";
    // long.htm comes first because the start page is entry 1. Its text is filled in after the
    // loop, which builds the page and adds the pictures it names in one go.
    spec.Entries = {{"long.htm", ""}, {"first.png", mbtest::Picture(60, 60, Qt::red)},
                    {"last.png", mbtest::Picture(60, 60, Qt::green)}, {"n.txt", "macro text"}};
    for (int k = 0; k < 28; ++k) {
        const std::string name = "pic" + std::to_string(k) + ".png";
        // The greys run from 100 to 127 and so never count as the pure red or green looked for
        // below.
        spec.Entries.push_back({name, mbtest::Picture(20, 20, QColor(100 + k, 100 + k, 100 + k))});
        page += "<p>Paragraph " + std::to_string(k) + " goes on and on about the track ahead, the hut and the "
                "river crossing, with <a href=\"p" + std::to_string(k) + ".htm\">a link</a> <<@ITF n.txt@>>"
                "</p>\n<p><img src=\"" + name + "\"></p>\n";
    }
    page += "<p>The end.</p><p><img src=\"last.png\" width=\"60\" height=\"60\"></p>\n";
    spec.Entries[0].Data = page;
    manager.SetViewer(&viewer);
    viewer.show();
    // Lets the shown window settle, so that the width measured next is the one the page will be
    // laid out in.
    QCoreApplication::processEvents();
    const int width = viewer.viewport()->width(); // beside the short blank page
    std::string error;
    ASSERT_TRUE(manager.OpenBook(Book("long.bmb", spec), nullptr, error));
    // The long page does not narrow the text (that would lay it out again).
    EXPECT_EQ(viewer.viewport()->width(), width);

    // The first screen, painted before the event loop runs again.
    EXPECT_GE(CountColour(viewer.viewport()->grab().toImage(), Qt::red), 50 * 50);

    // The text and the links are those of the page as written.
    QTextDocument reference;
    // A bare QTextDocument loads the same HTML in one go. Equal text shows that the manager's way
    // of loading a long page loses nothing and changes no order.
    reference.setHtml(QString::fromStdString(manager.GetLoadedHtml()));
    EXPECT_EQ(viewer.toPlainText().toStdString(), reference.toPlainText().toStdString());
    const std::vector<std::string> anchors = Anchors(*viewer.document());
    ASSERT_EQ(anchors.size(), 28u);
    EXPECT_EQ(anchors.front(), "p0.htm");
    EXPECT_EQ(anchors.back(), "p27.htm");
    EXPECT_EQ(viewer.toPlainText().count(QStringLiteral("macro text")), 28);

    // Scrolled to the end once the layout has caught up: the last picture.
    viewer.document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
    // The whole page is laid out with every picture read that has no size
    // written (the last one has), but only those drawn so far are decoded.
    EXPECT_EQ(manager.GetPictureReads(), 29);
    const int decoded = manager.GetPictureDecodes();
    EXPECT_GE(decoded, 1);
    EXPECT_LE(decoded, 8);
    QScrollBar* bar = viewer.verticalScrollBar();
    // The heights of the grey pictures alone come to 560 pixels, so a smaller range would mean
    // that the layout is not complete.
    EXPECT_GT(bar->maximum(), 28 * 20);
    bar->setValue(bar->maximum());
    const QImage end = viewer.viewport()->grab().toImage();
    EXPECT_GE(CountColour(end, Qt::green), 50 * 50);
    EXPECT_EQ(CountColour(end, Qt::red), 0);
    // Each picture was read from the book once, first screen and last included.
    EXPECT_EQ(manager.GetPictureReads(), 30);
    EXPECT_GT(manager.GetPictureDecodes(), decoded);
    // Scrolling to the end may decode what is on that last screen, but not the pictures that were
    // jumped over.
    EXPECT_LE(manager.GetPictureDecodes(), decoded + 8);

    // Another page starts at its top.
    ASSERT_TRUE(manager.ShowPage("long.htm"));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GE(CountColour(viewer.viewport()->grab().toImage(), Qt::red), 50 * 50);
    viewer.hide();
}

TEST_F(ManagerFixture, PicturesTakeTheSizesQtGivesThem)
{
    // A 40 x 20 red picture, with the sizes a page may write, beside the same
    // page in a plain viewer that holds the picture decoded for Qt's own
    // image handling: the same red area, the one written or kept in shape.
    struct Row {
        const char* Attributes;
        int Area;
    };
    // With one side written the other follows the 2:1 shape: width 80 gives 80 x 40, height 10
    // gives 20 x 10. With both written the picture is stretched to them, so 30 x 30 covers 900
    // pixels.
    const Row rows[] = {{"", 40 * 20},
                        {" width=\"80\"", 80 * 40},
                        {" height=\"10\"", 20 * 10},
                        {" width=\"30\" height=\"30\"", 30 * 30},
                        {" width=\"1\" height=\"1\"", 1}};
    const std::string png = mbtest::Picture(40, 20, Qt::red);
    const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
    manager.SetViewer(&viewer);
    viewer.show();
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Attributes);
        const std::string page = std::string("<p>Hut <img src=\"red.png\"") + row.Attributes + "> track</p>";
        BookSpec spec;
        spec.BookDataEntry = 0;
        spec.Entries = {{"p.htm", page}, {"red.png", png}};
        std::string error;
        ASSERT_TRUE(manager.OpenBook(Book("size" + std::to_string(k++) + ".bmb", spec), nullptr, error));
        const int ours = CountColour(viewer.viewport()->grab().toImage(), Qt::red);

        QTextBrowser plain;
        plain.resize(viewer.size());
        plain.setHtml(QString::fromStdString(page));
        // The plain viewer has already loaded the page without the picture. Adding it changes
        // nothing on its own, so the whole text is marked dirty to have it laid out again with the
        // picture's size.
        plain.document()->addResource(QTextDocument::ImageResource, QUrl("red.png"), picture);
        plain.document()->markContentsDirty(0, plain.document()->characterCount());
        plain.show();
        EXPECT_EQ(ours, CountColour(plain.viewport()->grab().toImage(), Qt::red));
        EXPECT_EQ(ours, row.Area);
        // The expected count is 1 for every row although five books are opened in turn, so the
        // counters start afresh with the page. Layout and painting together cost one read and one
        // decode.
        EXPECT_EQ(manager.GetPictureReads(), 1);
        EXPECT_EQ(manager.GetPictureDecodes(), 1);
    }
    viewer.hide();
}

TEST_F(ManagerFixture, APictureClaimingMorePixelsThanQtDecodesTakesNoRoom)
{
    // A PNG header (with its check sum right) that claims 60000 x 60000
    // pixels over the data of 40 x 20: the page lays out as with a missing
    // picture.
    std::string png = mbtest::Picture(40, 20, Qt::red);
    const size_t ihdr = png.find("IHDR");
    ASSERT_NE(ihdr, std::string::npos);
    // 60000 is 0x0000EA60, hence the four bytes 00 00 EA 60. The position found is that of the
    // type name, which is four bytes long, so the width starts at +4 and the height at +8.
    for (size_t at : {ihdr + 4, ihdr + 8}) { // width, height: big-endian
        png[at] = 0; png[at + 1] = 0; png[at + 2] = char(0xEA); png[at + 3] = char(0x60);
    }
    // A PNG check sum covers the type name and the data, here 4 + 13 = 17 bytes, and is stored
    // right behind them. Without the new sum the header would be rejected as corrupt before its
    // size mattered.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + ihdr), 17);
    for (int i = 0; i < 4; ++i) png[ihdr + 17 + size_t(i)] = char((crc >> (24 - 8 * i)) & 0xFF);
    manager.SetViewer(&viewer);
    viewer.show();
    BookSpec spec;
    spec.BookDataEntry = 0;
    spec.Entries = {{"p.htm", "<p>Hut <img src=\"huge.png\"> track</p>"}, {"huge.png", png}};
    std::string error;
    ASSERT_TRUE(manager.OpenBook(Book("huge.bmb", spec), nullptr, error));
    QCoreApplication::processEvents();
    const QSizeF size = viewer.document()->documentLayout()->documentSize();
    // Taken at its word, the picture would make the page 60000 pixels high and wide. These bounds
    // leave ample room for one line of text with a placeholder.
    EXPECT_LT(size.height(), 200);
    EXPECT_LT(size.width(), 2000);
    EXPECT_EQ(manager.GetPictureReads(), 1);
    viewer.hide();
}

// Damage in the side sections costs the book those sections but not its pages, so it still opens.
// A wrong file mark is refused. In each case the manager must survive being used afterwards.
TEST_F(ManagerFixture, DamagedBooksOpenOrFailQuietly)
{
    manager.SetViewer(&viewer);
    const std::string junk(3000, '\x5A');
    std::string dataBytes = mbtest::DataSection(0x00FF00, {"Huts"});
    struct Case {
        const char* name;
        BookSpec spec;
        int opens; // -1: either, as long as nothing breaks
    };
    std::vector<Case> cases;
    {
        BookSpec s;
        // The junk stands in the data section, the icon sheet, the bookmarks and a picture at the
        // same time, while the start page is sound.
        s.Entries = {{"start.htm", "<p>ok</p>"}, {"data.dat", junk}, {"MapBookIcons.imi", junk},
                     {"BookBrowseTree.dat", junk}, {"pic.png", junk}};
        cases.push_back({"junk sections", s, true});
    }
    {
        BookSpec s;
        // Cut in the middle, so reading starts well and runs out of bytes partway, unlike the junk
        // above, which is wrong from the first byte.
        s.Entries = {{"start.htm", "<p>ok</p>"}, {"data.dat", dataBytes.substr(0, dataBytes.size() / 2)},
                     {"BookBrowseTree.dat", mbtest::BookmarkFile({{"a", "b"}}).substr(0, 50)}};
        cases.push_back({"truncated item files", s, true});
    }
    {
        BookSpec s;
        s.StartEntry = 99;
        s.BookDataEntry = 77;
        s.Entries = {{"start.htm", "<p>ok</p>"}};
        cases.push_back({"entries out of range", s, true});
    }
    {
        BookSpec s;
        s.Entries = {{"start.htm", "<p>ok</p>"}};
        // The entry claims 2147483647 bytes in a file of far fewer. Refusing the book and opening
        // it without the page are both accepted.
        s.Entries[0].Size = 0x7FFFFFFF;
        cases.push_back({"entry past the end", s, -1});
    }
    {
        BookSpec s;
        s.Magic = 0x12345678;
        s.Entries = {{"start.htm", "<p>ok</p>"}};
        cases.push_back({"no map book", s, false});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string path = Book(std::string(c.name) + ".bmb", c.spec);
        const bool opened = manager.OpenBook(path, nullptr, error);
        if (c.opens >= 0) {
            EXPECT_EQ(opened, c.opens == 1);
        }
        // Holds for every case, also where either outcome is allowed: a message exactly when the
        // open failed.
        EXPECT_EQ(error.empty(), opened) << error;
        // The result does not matter. Four of the five books have no such entry, and after a
        // refused open there is no book at all, so this also covers asking for a page in those
        // states.
        manager.ShowPage("pic.png"); // junk shown as a page
        viewer.grab(); // the pictures are asked for while drawing
        manager.CloseBook();
    }
}

} // namespace
