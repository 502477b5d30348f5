/*
 * Tests the property report from the builder up to the window and the feature that opens it, on
 * made-up tables in a temporary folder. The fixture writes a full set before each test, and Locate
 * points a builder at it in place of the default file locator. The first tests compare the
 * builder's output with expected pages; the later ones work the form through its buttons and read
 * back the viewer, the audit memo, the clipboard and a PDF. Hooks such as CloseSearchIndex and the
 * event error handler are shared and outlive a test, so the test that sets one clears it again.
 * The programs xmllint and pdftotext must be installed.
 */
#include "places/property/B8PropertyReport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/app/B8ControlerMsg.h"
#include "places/property/B8ControlerPropertyReport.h"
#include "places/property/B8GuiPropertyReportFm.h"
#include "places/property/tests/support/PropertyTables.h"
#include "places/tables/QCrsBinReader.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "platform/core/Locale.h"
#include "platform/gui/EventErrors.h"
#include "foundation/base/QSError.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

// The expected page lies in the source tree, whose path the build has to supply as
// BRAKON_SOURCE_DIR.
const std::string kGolden = std::string(BRAKON_SOURCE_DIR) + "/places/property/tests/data/PropertyReport100.html";

std::string Joined(const std::vector<std::string>& lines)
{
    std::string page;
    // Each element ends with a newline, the last one too, and the golden file has to have the same
    // form.
    for (const std::string& line : lines) page += line + "\n";
    return page;
}

// The output of a command and its exit code.
std::string RunCommand(const std::string& command, int& code)
{
    std::string out;
    // Error output is merged into the normal output, so a warning of the command becomes part of
    // the returned text.
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // pclose answers a wait status rather than the plain exit code, so only the comparison
        // with 0 is meaningful to callers.
        code = ::pclose(pipe);
    } else {
        // The command could not be started at all; -1 makes a check for 0 fail.
        code = -1;
    }
    return out;
}

class PropertyReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The separators are program-wide settings that the dates and areas on the page depend on,
        // so they are fixed before anything is built.
        platform::SetDateSeparator('/');
        platform::SetDecimalSeparator('.');
        Write(proptest::PropertyTables());
    }
    void Write(const std::vector<std::pair<std::string, qdbtest::Table>>& tables)
    {
        platform::ForceDirectories(dir / "Qdb");
        // Files already in the folder stay unless they are overwritten. A test that needs a table
        // to be absent has to delete the folder first.
        proptest::WritePropertyTables(dir / "Qdb/", tables);
    }
    void Locate(B8PropertyReportBuilder& builder)
    {
        // The path is put together at each lookup, so tables may be replaced after this call. The
        // lambda refers to the fixture and must not be used after it.
        builder.FindTable = [this](const std::string& name) { return dir / ("Qdb/" + name); };
    }
    TempDir dir;
};

} // namespace

TEST_F(PropertyReport, PageOfAParcelEqualsTheGoldenPageAndParses)
{
    B8PropertyReportBuilder builder;
    Locate(builder);
    std::vector<std::string> lines;
    // The parcel number is positive, so the title text "100" plays no part.
    ASSERT_EQ(builder.Build(100, "100", lines), ppiTitlesLoaded);
    const std::string page = Joined(lines);
    // With the variable set, the golden file is overwritten before it is read, so the comparison
    // below passes whatever the page holds; the changed file itself then has to be looked at.
    if (std::getenv("BRAKON_WRITE_GOLDEN")) testsupport::WriteFile(kGolden, page);
    EXPECT_EQ(page, testsupport::ReadFile(kGolden));
    testsupport::WriteFile(dir / "page.html", page);
    int code = 0;
    const std::string out = RunCommand("xmllint --html --noout " + dir / "page.html", code);
    EXPECT_EQ(code, 0) << out;
    // Because error output is merged in, this also fails on a mere parser warning that leaves the
    // exit code at 0.
    EXPECT_EQ(out, "");
    // Table values are escaped, the fixed markup is not.
    EXPECT_NE(page.find("John Smith &amp; &lt;Sons&gt;"), std::string::npos);
    EXPECT_NE(page.find("Lot 1 &amp; &lt;Pt&gt; DP 1234"), std::string::npos);
    EXPECT_NE(page.find("612.3m&sup2;"), std::string::npos);
    // A title report never shows the parcel.
    ASSERT_EQ(builder.Build(-1, "NA1/1", lines), ppiTitlesLoaded);
    // The same builder and the same list are used again, so this also shows that nothing of the
    // parcel's page is left in lines.
    EXPECT_EQ(Joined(lines).find("LINZ ID"), std::string::npos);
    EXPECT_NE(Joined(lines).find("Title - NA1/1"), std::string::npos);
}

TEST_F(PropertyReport, FailurePages)
{
    struct Case {
        const char* What;
        int32_t Parcel;
        const char* Title;
        int Missing; // a table number not written, 0 none
        int Code;
        std::string Page;
    };
    // The codes are written as plain numbers on purpose of the check: renumbering a ppi constant
    // makes a case fail, which comparing with its name would not.
    const Case cases[] = {
        {"parcel with appellation", 101, "101", 0, 5, "Report build failed: No legal information available"},
        {"parcel without appellation", 900, "900", 0, 6, "Report build failed: No legal information available"},
        {"no such parcel", 555, "555", 0, 3, "Report build failed: Failed to find matching records"},
        {"no such title", -1, "NA7/7", 0, 7, "Report build failed: Failed to find matching records"},
        {"missing table", 100, "100", ptTitleHierarchy, 2,
         "Report build failed: Error initializing database (Database table (TMTLH) does not exist (" +
             dir / "Qdb/TMTLH.qdb" + "))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto tables = proptest::PropertyTables();
        // An empty name keeps the table from being written.
        if (c.Missing) tables[static_cast<size_t>(c.Missing)].first.clear();
        // SetUp has already written the full set, so without this the table meant to be absent
        // would still be there.
        platform::DeleteTree(dir / "Qdb");
        Write(tables);
        B8PropertyReportBuilder builder;
        Locate(builder);
        std::vector<std::string> lines;
        EXPECT_EQ(builder.Build(c.Parcel, c.Title, lines), c.Code);
        EXPECT_EQ(lines, std::vector<std::string>{c.Page});
        // Finding no data leaves the tables open for the next build, whereas one absent table
        // makes Init close the thirteen that did open.
        EXPECT_EQ(builder.IsReady(), c.Missing == 0);
    }
    B8PropertyReportBuilder builder;
    std::vector<std::string> lines;
    // This builder has no tables behind it: WriteFailure only uses its argument and ErrorText. An
    // empty reason also drops the colon.
    builder.WriteFailure(lines, "");
    EXPECT_EQ(lines, std::vector<std::string>{"Report build failed"});
    builder.ErrorText = "why";
    builder.WriteFailure(lines, "General exception");
    EXPECT_EQ(lines, std::vector<std::string>{"Report build failed: General exception (why)"});
}

TEST_F(PropertyReport, WindowShowsPrintsCopiesAndAudits)
{
    TB8GuiPropertyReportForm form;
    Locate(*form.Builder());
    int closed = 0;
    // The hook holds a reference to the local counter and is shared by the program, so it is
    // cleared below before the counter goes out of scope.
    PropertyReportSteps().CloseSearchIndex = [&closed] { ++closed; };
    form.SetReportType(true);
    form.SetTarget("100");
    form.ShowReport();
    // Exactly one call for one report shown.
    EXPECT_EQ(closed, 1);
    PropertyReportSteps().CloseSearchIndex = nullptr;
    const std::string text = form.HTMLViewer->toPlainText().toStdString();
    // The viewer's plain text has the entities resolved, so the name is looked for unescaped.
    EXPECT_NE(text.find("John Smith & <Sons>"), std::string::npos);
    EXPECT_NE(text.find("Title - NA2/2"), std::string::npos);
    form.PMISelectAll->trigger();
    form.PMICopySelected->trigger();
    EXPECT_NE(QApplication::clipboard()->text().toStdString().find("Lot 1 & <Pt> DP 1234"), std::string::npos);

    // The audit lines: the window's initialization first, then the build's.
    EXPECT_FALSE(form.MemoReport->isVisibleTo(&form));
    // isVisibleTo asks whether the memo would show if the form did, which works although the form
    // was never shown.
    form.ActionShowAuditInfo->trigger();
    EXPECT_TRUE(form.MemoReport->isVisibleTo(&form));
    const QStringList audit = form.MemoReport->toPlainText().split('\n');
    // Guards the fixed positions read next. The last line checked further down is the proprietor
    // of the second title, so the log is seen to run to its end.
    ASSERT_GE(audit.size(), 3);
    EXPECT_EQ(audit[0].toStdString(), "Report Builder Initialized.");
    EXPECT_EQ(audit[1].toStdString(), "Located 5 LGP entries for Parcel ID 100");
    EXPECT_EQ(audit.back().toStdString(), "Located PRP entry for ETS_ID=32; PRP_ID=43; Name=||Crown");

    // Printing to PDF holds the title numbers.
    form.ExecutePrintDialog = [this](QPrinter& printer) {
        // Takes the place of the print dialog: the output is turned into a PDF file, and true lets
        // the printing go on.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir / "report.pdf"));
        return true;
    };
    form.BPrint->click();
    int code = 0;
    // The final dash makes pdftotext write to standard output, where RunCommand picks the text up.
    const std::string pdf = RunCommand("pdftotext " + dir / "report.pdf" + " -", code);
    EXPECT_EQ(code, 0) << pdf;
    EXPECT_NE(pdf.find("NA1/1"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("NA2/2"), std::string::npos);

    // "LinzID" with a target that is no integer: a title report.
    form.SetTarget("NA3/3");
    form.BtnGo->click();
    EXPECT_NE(form.HTMLViewer->toPlainText().toStdString().find("Title - NA3/3"), std::string::npos);
    // The form showed a parcel before, so this also checks that the parcel block did not stay
    // behind.
    EXPECT_EQ(form.HTMLViewer->toPlainText().toStdString().find("LINZ ID"), std::string::npos);
}

// Tables that are there but lack what the report reads: the page (not
// only the hidden memo) and the audit list say why. The next "Show Report"
// looks again, whatever the page said before.
TEST_F(PropertyReport, UnusableTablesAreNamedOnThePageAndLookedForAgain)
{
    TB8GuiPropertyReportForm form;
    Locate(*form.Builder());
    form.SetTarget("NA1/1");
    // Reads the viewer anew at each call, so the same lambda serves every click below.
    const auto page = [&form] { return form.HTMLViewer->toPlainText().toStdString(); };

    // Nothing installed yet.
    platform::DeleteTree(dir / "Qdb");
    form.BtnGo->click();
    EXPECT_NE(page().find("The property data is not installed."), std::string::npos) << page();

    // Installed while the program runs, but without a column the report reads
    // (and, the next time, without that column's index).
    const std::string why = "Missing database table index  ETS_ID (" + dir / "Qdb/TMPRP.qdb" + ")";
    // One message covers both faults, because OpenTable treats a column that is not found and a
    // column without an index alike.
    for (const char* fault : {"no column", "no index"}) {
        SCOPED_TRACE(fault);
        auto tables = proptest::PropertyTables();
        // Field 0 of the proprietor table is ETS_ID, the column whose index the report requires;
        // renaming it makes the lookup by name fail.
        if (std::string(fault) == "no column") tables[ptProprietors].second.Fields[0].Name = "ETS";
        else tables[ptProprietors].second.Fields[0].Indexed = false;
        platform::DeleteTree(dir / "Qdb");
        Write(tables);
        form.BtnGo->click();
        EXPECT_EQ(page().find("not installed"), std::string::npos) << page();
        // All the files are present in this case, so none may be listed as missing.
        EXPECT_EQ(page().find("TMPAR1.qdb"), std::string::npos) << page();
        EXPECT_NE(page().find("The property data cannot be used."), std::string::npos) << page();
        // The page's text runs the engine's two blanks into one.
        EXPECT_NE(page().find("Missing database table index ETS_ID (" + dir / "Qdb/TMPRP.qdb" + ")"),
                  std::string::npos)
            << page();
        // The comparison is with the whole memo, so a line left from the round before would make
        // it fail. The memo keeps both blanks of the message, unlike the page.
        EXPECT_EQ(form.MemoReport->toPlainText().toStdString(), "Initialization failed: " + why);
        form.ShowAuditInfo();
        EXPECT_NE(form.MemoReport->toPlainText().toStdString().find("Initialization failed: " + why),
                  std::string::npos);
    }

    // Good tables now: the report.
    platform::DeleteTree(dir / "Qdb");
    // The same form has failed three times by now; it must recover without being created again.
    Write(proptest::PropertyTables());
    form.BtnGo->click();
    EXPECT_NE(page().find("Title - NA1/1"), std::string::npos) << page();
}

// Tables that are not installed: the report page (not only the hidden
// memo) names the missing files, says they are the missing ones and names
// the data folder they belong in.
TEST_F(PropertyReport, MissingTablesAreNamedOnThePage)
{
    struct Case {
        std::vector<std::string> removed; // none: the whole folder is empty
        const char* heading;
        std::string sentence; // after the folder
        std::vector<std::string> named, notNamed;
    };
    const Case cases[] = {
        {{}, "The property data is not installed.", ". Install the missing tables there",
         {"TMPAR1.qdb", "TMPAR9.qdb", "TMPRP.qdb", "TMTTL.qdb", "TMTLH.qdb"}, {}},
        {{"TMPRP.qdb"}, "The property data is not completely installed.",
         ". The other 13 tables are there; the property report reads all 14. Install the missing table there",
         {"The table TMPRP.qdb is missing from the data folder \"Qdb\" ("}, {"TMPAR1.qdb", "TMTLH.qdb"}},
        {{"TMPAR9.qdb", "TMETT.qdb"}, "The property data is not completely installed.",
         ". The other 12 tables are there; the property report reads all 14. Install the missing tables there",
         {"The tables TMPAR9.qdb, TMETT.qdb are missing from the data folder \"Qdb\" ("},
         {"TMPAR1.qdb", "TMPRP.qdb", "reads the tables"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed.empty() ? std::string("none installed") : c.removed.front());
        TempDir empty;
        // A case that removes nothing by name looks in a fresh folder where no table was ever
        // written; the others thin out the fixture's own folder.
        const std::string folder = !c.removed.empty() ? dir / "Qdb/" : empty / "Qdb/";
        for (const std::string& file : c.removed) std::remove((folder + file).c_str());
        TB8GuiPropertyReportForm form;
        // Answers a path whether or not the file exists, which is how the page can name the folder
        // even when it is empty.
        form.Builder()->FindTable = [folder](const std::string& name) { return folder + name; };
        form.SetReportType(true);
        form.SetTarget("100");
        form.ShowReport();
        const std::string page = form.HTMLViewer->toPlainText().toStdString();
        // A search backwards from position 0 can match only at the start, so the page has to begin
        // with the heading.
        EXPECT_EQ(page.rfind(c.heading, 0), 0u) << page;
        // The counts come from 14 less the files removed: 13 others for one, 12 for two.
        EXPECT_NE(page.find("data folder \"Qdb\" (" + folder + ")" + c.sentence), std::string::npos) << page;
        for (const std::string& file : c.named) EXPECT_NE(page.find(file), std::string::npos) << file;
        for (const std::string& file : c.notNamed) EXPECT_EQ(page.find(file), std::string::npos) << file;
        // The memo keeps its line.
        EXPECT_EQ(form.MemoReport->toPlainText().toStdString().rfind("Initialization failed: Database table (", 0), 0u);
        // Put back what this case took away.
        if (!c.removed.empty()) Write(proptest::PropertyTables());
    }
}

// A report that fails outside the builder (here the name search's table
// cannot be let go) is reported through the program's error path; the
// button's signal gets no exception and the busy cursor goes.
TEST_F(PropertyReport, FailingShowIsReported)
{
    std::vector<std::string> reported;
    // The handler refers to the local list, so it has to be replaced before the test ends.
    platform::SetEventErrorHandler([&](const std::string& text) { reported.push_back(text); });
    TB8GuiPropertyReportForm form;
    Locate(*form.Builder());
    // Throws before the report can be built, which puts the failure outside the builder.
    PropertyReportSteps().CloseSearchIndex = [] { throw EQSError("search table busy"); };
    form.SetTarget("NA1/1");
    EXPECT_NO_THROW(form.BtnGo->click());
    PropertyReportSteps().CloseSearchIndex = nullptr;
    EXPECT_EQ(reported, std::vector<std::string>{"search table busy"});
    // No override cursor may remain: one left on Qt's cursor stack would keep the whole program
    // looking busy.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    form.BtnGo->click(); // and the next one shows
    EXPECT_NE(form.HTMLViewer->toPlainText().toStdString().find("Title - NA1/1"), std::string::npos);
    platform::SetEventErrorHandler({});
}

TEST_F(PropertyReport, ParcelMessageOpensTheWindowOnTheParcel)
{
    TB8ControlerPropertyReport* controler = TB8ControlerPropertyReport::Instance();
    std::vector<std::string> shown;
    // Replaces the modal run, which would otherwise wait for a user. It notes what the message put
    // into the form, then whether a report came up.
    controler->ShowModal = [&](TB8GuiPropertyReportForm& form) {
        Locate(*form.Builder());
        shown.push_back(form.CBReportType->currentText().toStdString() + " " + form.Target());
        form.show(); // showing builds the report
        shown.push_back(form.HTMLViewer->toPlainText().contains("Title - NA1/1") ? "report" : "no report");
        form.hide();
    };
    controler->Install();
    TB8ControlerMsg::Instance()->PostInt(nullptr, 100, TB8MsgSet{msgShowPropertyReport});
    TB8ControlerMsg::Instance()->PostInt(nullptr, 101, TB8MsgSet{msgShowPropertyReport});
    controler->Remove();
    // Sent after Remove, so it must add nothing; the expected list below has entries for two
    // messages only.
    TB8ControlerMsg::Instance()->PostInt(nullptr, 100, TB8MsgSet{msgShowPropertyReport});
    // Parcel 101 has no title, so its window opens but shows no report.
    EXPECT_EQ(shown, (std::vector<std::string>{"LinzID 100", "report", "LinzID 101", "no report"}));
    EXPECT_EQ(controler->Action(), nullptr); // no action list: no action
    TB8ControlerPropertyReport::ReleaseInstance();
    // After the release, access 0 answers null instead of making a new instance, and the
    // unsupported 3 is met with an exception.
    EXPECT_EQ(TB8ControlerPropertyReport::AccessInstance(0), nullptr);
    EXPECT_THROW(TB8ControlerPropertyReport::AccessInstance(3), std::exception);
}

namespace {
// The action table without the map's own actions.
class BareActions : public TB8ControlerActionBase {
protected:
    // Left empty so that the table starts without actions and the one found later can only come
    // from the feature.
    void BuildActions(TQActionList&) override {}
};
} // namespace

TEST_F(PropertyReport, ActionComesAndGoesWithTheFeature)
{
    TQActionControler controler;
    // The action table has to exist and be installed before the feature is, since the feature's
    // action is looked up in it.
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<BareActions>(); });
    actions->Install(controler, controler.Actions());
    TB8ControlerPropertyReport* feature = dynamic_cast<TB8ControlerPropertyReport*>(
        TB8ControlerPropertyReport::FeatureAccess(1));
    ASSERT_NE(feature, nullptr);
    int shown = 0;
    feature->ShowModal = [&](TB8GuiPropertyReportForm&) { ++shown; };
    // The second round shows that Install works again after Remove. The count must grow by one per
    // round; an old connection still alive would raise it by more.
    for (int round = 0; round < 2; ++round) {
        feature->Install();
        QAction* action = actions->FindByCaption("Property Report...");
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action, feature->Action());
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        action->trigger();
        EXPECT_EQ(shown, round + 1);
        feature->Remove();
        EXPECT_EQ(actions->FindByCaption("Property Report..."), nullptr);
    }
    // Both are program-wide instances and are released here so that later tests start without
    // them.
    TB8ControlerPropertyReport::ReleaseInstance();
    TB8ControlerActionBase::ReleaseInstance();
}
