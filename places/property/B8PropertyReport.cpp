/*
 * Turns a parcel number or a title number into one HTML page, reading fourteen table files whose
 * readers stay open from one build to the next. Build is the usual way in: it has Init open the
 * set when it is incomplete, lets a local TB8ParcelPropInfo gather the rows through FTables, and
 * picks the report or a failure line by the result code. FReaders owns the readers and FTables
 * holds bare pointers to the same objects under the same numbers, so Close empties both. ErrorText
 * carries the reason of a failed opening to the pages that report it.
 */
#include "places/property/B8PropertyReport.h"

#include <cmath>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "places/tables/QCrsBinReader.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"

namespace {

// The position of a row is its table number, under which Init stores the reader, so moving a row
// would put a reader in another table's slot. Row 0 is a blank that answers numbers out of range.
const TB8PropTableName kTables[cPropTableCount + 1] = {
    {"", ""},
    {"TMPAR1", "ID"},
    {"TMPAR9", "ID"},
    {"TMAPP1", "PAR_ID"},
    {"TMLGP", "PAR_ID,LGD_ID"},
    {"TMLGD1", "ID,TTL_TITLE_NO"},
    {"TMETT", "LGD_ID,TTL_TITLE_NO"},
    {"TMETS", "ETT_ID"},
    {"TMPRP", "ETS_ID"},
    {"TMTTE", "TTL_TITLE_NO"},
    {"TMENS", "ENC_ID"},
    {"TMTIN", "ID"},
    {"TMENE", "ENS_ID"},
    {"TMTTL", "TITLE_NO"},
    {"TMTLH", "AUDIT_ID2"},
};

// Leaves the body and the outer table open. WriteReport adds its rows to that table and closes
// both in its last element.
const char* const kHead =
    "<html>\n<head>\n<style type=\"text/css\">\n"
    "body { font-family: \"Tahoma\", Arial, Helvetica, sans-serif; font-size: 12px; margin: 0px; }\n"
    "strong { font-size: 14px; }\n"
    ".subheading { font-size: 18px; font-weight: bold; }\n"
    ".frame { border: #000 1px solid; padding: 5px; background-color: #CCC; }\n"
    ".tableframe { border: #000 1px solid; padding: 5px; }\n"
    ".heading { font-size: 20px; font-style: italic; font-weight: bold; }\n"
    ".mainheading { font-size: 36px; font-weight: bold; }\n"
    ".disclaimer { font-size: smaller; font-style: italic; text-align: center; }\n"
    "</style>\n</head>\n<body>\n"
    "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"8\">\n"
    "<tr><td><span class=\"mainheading\">Property Report</span><br>"
    "<strong>Data Extract from the public property register</strong><br> Maintained by LINZ</td></tr>";

// These pieces go out unescaped, one to a line of the page source, so an ampersand or angle
// bracket put here would act as markup.
const char* const kDisclaimer[] = {
    " Data provided via the Brakon Property Report is based on a monthly data extract from the Land Information "
    "New Zealand (LINZ) Public",
    " Register of Property Information. LINZ property records in this extract may not be complete and can also "
    "contain replicates",
    " ",
    " implied for the accuracy or completeness of data supplied in the Brakon Property Report. (Note, a range of "
    "current and historical",
    " documents may be searched and obtained directly from LINZ offices in main New Zealand centres.) Enquiries, "
    "disputes, and ammendments",
    " should be directed to LINZ.",
};

std::string Attributes(bool nowrap, int width)
{
    // Each part brings its own leading blank, so the result goes straight after the tag name; a
    // width of 0 or less adds nothing.
    std::string a;
    if (nowrap) a += " nowrap";
    if (width > 0) a += " width=\"" + std::to_string(width) + "\"";
    return a;
}

// A row of the parcel table: the label as a sub-heading, the value in strong.
std::string SubHeadingRow(const std::string& label, const std::string& value, bool nowrap = false, int width = 0)
{
    // Label and value are inserted as they come; text from the tables has to be escaped by the
    // caller.
    return "<tr><td" + Attributes(nowrap, width) + " class=\"subheading\">" + label + ":</td><td><strong>" + value +
           "</strong></td></tr>";
}

// A row of a title's table: the label in strong, then the value.
std::string FieldRow(const std::string& label, const std::string& value, bool nowrap = false, int width = 0)
{
    return "<tr><td" + Attributes(nowrap, width) + "><strong>" + label + ":</strong></td><td>" + value +
           "</td></tr>";
}

// A row of a legal description's table: the label as given.
std::string LegalRow(const std::string& label, const std::string& value, bool nowrap = false, int width = 0,
                     const std::string& afterLabel = std::string())
{
    // Unlike the other two row helpers this adds no colon, so the label must bring its own;
    // afterLabel lands outside the strong text.
    return "<tr><td" + Attributes(nowrap, width) + "><strong>" + label + "</strong>" + afterLabel + "</td><td>" +
           value + "</td></tr>";
}

// The result already contains an HTML entity for the superscript two, as in 612.3m&sup2;, so
// passing it through HtmlEscape would spoil it.
std::string AreaText(double area) { return FloatToStrDigits(1, ffFixed, 15, area) + "m&sup2;"; }

std::string IssuedText(double date)
{
    // The negated comparison also catches NaN, for which a plain "date < 0.0" would be false.
    // Rejected values give an empty text and never reach DecodeDate; 0 itself is accepted.
    if (!(date >= 0.0) || date > 2958465.0) return {};
    int y, m, d;
    DecodeDate(date, y, m, d);
    const char sep = platform::DateSeparator();
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    // Day, month, year: 5 March 2004 with the separator "/" gives 05/03/2004. The leading string
    // makes each + append the separator as a character.
    return two(d) + sep + two(m) + sep + std::to_string(y);
}

} // namespace

const TB8PropTableName& PropTableName(int table)
{
    // A number outside 1 to cPropTableCount gets the blank row, so the reference is valid for
    // every argument and callers need no null check.
    return kTables[table >= 1 && table <= cPropTableCount ? table : 0];
}

B8PropertyReportBuilder::B8PropertyReportBuilder()
{
    // The file controller is fetched when a table is looked for, not here, so a builder that is
    // given another FindTable first does not touch it.
    FindTable = [](const std::string& fileName) { return TQControlerIO::Instance()->FindQdbFile(fileName); };
}

B8PropertyReportBuilder::~B8PropertyReportBuilder()
{
    // Defined here because the header only forward-declares TQCrsBinReader, and deleting a reader
    // needs the complete type.
    for (auto& reader : FReaders) reader.reset();
}

void B8PropertyReportBuilder::AddLog(const std::string& line)
{
    if (Log) Log->push_back(line);
}

bool B8PropertyReportBuilder::IsReady() const
{
    // Slot 0 is never filled, so counting starts at 1.
    for (int t = 1; t <= cPropTableCount; ++t)
        if (!FReaders[static_cast<size_t>(t)]) return false;
    return true;
}

std::unique_ptr<TQCrsBinReader> B8PropertyReportBuilder::OpenTable(const std::string& path,
                                                                   const std::string& tableName,
                                                                   const std::string& indexColumns)
{
    // The checks run from file to opening to indexes, and the first that fails sets ErrorText and
    // returns null; the local reader is then destroyed with its pointer. Success leaves ErrorText
    // as it was.
    if (!platform::FileExists(path)) {
        ErrorText = "Database table (" + tableName + ") does not exist (" + path + ")";
        return nullptr;
    }
    auto reader = std::make_unique<TQCrsBinReader>();
    reader->KeepOpen = true;
    if (!reader->Open(path)) {
        ErrorText = "Unable to open database table (" + path + ")";
        return nullptr;
    }
    TQStringList columns;
    SplitText(indexColumns, columns, ',');
    // "PAR_ID,LGD_ID" is checked as two columns. An absent column and one without an index give
    // the same message, so the text does not tell them apart.
    for (const std::string& column : columns) {
        const TQCrsBinReaderField* field = reader->FieldByName(column);
        if (!field || !field->HasIndex()) {
            ErrorText = "Missing database table index  " + column + " (" + path + ")";
            return nullptr;
        }
    }
    return reader;
}

std::vector<std::string> B8PropertyReportBuilder::MissingTableFiles(std::string& folder) const
{
    std::vector<std::string> missing;
    folder.clear();
    // Only the presence of the files is tested. A file that is there but cannot be opened or lacks
    // an index is not listed; that shows up in OpenTable.
    for (int t = 1; t <= cPropTableCount; ++t) {
        const std::string file = std::string(PropTableName(t).Name) + ".qdb";
        const std::string path = FindTable ? FindTable(file) : std::string();
        if (!path.empty() && platform::FileExists(path)) continue;
        // Tried again for each missing file while folder is still empty, so a first file without a
        // path does not settle it.
        if (folder.empty()) folder = ExtractFilePath(path);
        missing.push_back(file);
    }
    return missing;
}

void B8PropertyReportBuilder::WriteNotInstalled(std::vector<std::string>& lines,
                                                const std::vector<std::string>& files, const std::string& folder)
{
    // Expects at least one file, as the wording and the number of tables present are both worked
    // out from the length of the list: 2 files missing of 14 leave 12 there.
    std::string list;
    for (const std::string& file : files) list += (list.empty() ? "" : ", ") + HtmlEscape(file);
    // The files named are the missing ones: when some tables are there,
    // the page says so rather than that the report reads only these.
    const int missing = int(files.size()), there = cPropTableCount - missing;
    const std::string where =
        " the data folder \"Qdb\"" + (folder.empty() ? std::string() : " (" + HtmlEscape(folder) + ")");
    std::string text = std::string("<p>") + (missing == 1 ? "The table " : "The tables ") + list +
                       (missing == 1 ? " is" : " are") + " missing from" + where + ".";
    // With all fourteen missing the count is 0 and this sentence is left out.
    if (there > 0)
        text += " The other " + std::to_string(there) + (there == 1 ? " table is" : " tables are") +
                " there; the property report reads all " + std::to_string(cPropTableCount) + ".";
    text += std::string(" Install the missing ") + (missing == 1 ? "table" : "tables") +
            " there, then show the report again.</p></body></html>";
    lines.clear();
    lines.push_back(std::string("<html><body><p><strong>The property data is ") +
                    (there > 0 ? "not completely installed" : "not installed") + ".</strong></p>");
    lines.push_back(text);
}

void B8PropertyReportBuilder::WriteUnusable(std::vector<std::string>& lines)
{
    lines.clear();
    lines.push_back("<html><body><p><strong>The property data cannot be used.</strong></p>");
    // ErrorText can hold a file path and is escaped for that reason; when it is empty a general
    // text takes its place.
    lines.push_back("<p>" + HtmlEscape(ErrorText.empty() ? std::string("Error initializing database") : ErrorText) +
                    "</p><p>Install complete property tables in the data folder \"Qdb\", then show the report "
                    "again.</p></body></html>");
}

void B8PropertyReportBuilder::Close()
{
    // The bare pointers in FTables would dangle once the readers are gone, so they are blanked in
    // the same call.
    for (auto& reader : FReaders) reader.reset();
    FTables = TB8PropTables{};
    AddLog("Report Builder DeInitialized.");
}

bool B8PropertyReportBuilder::Init(bool force)
{
    // A complete set is reused unless the caller forces it, which spares reopening the tables for
    // each build.
    if (force || !IsReady()) {
        Close();
        try {
            for (int t = 1; t <= cPropTableCount; ++t) {
                const TB8PropTableName& name = PropTableName(t);
                const std::string path = FindTable(std::string(name.Name) + ".qdb");
                std::unique_ptr<TQCrsBinReader> reader = OpenTable(path, name.Name, name.IndexColumns);
                // Stopping at the first bad table keeps its message in ErrorText, and the gap it
                // leaves makes IsReady false below.
                if (!reader) break;
                AddLog("Report Builder Linked " + path);
                // The bare pointer has to be taken before the move, which leaves reader empty.
                FTables.Tables[static_cast<size_t>(t)] = reader.get();
                FReaders[static_cast<size_t>(t)] = std::move(reader);
            }
        } catch (...) {
            // Also reached when FindTable holds no function, since calling it then throws.
            ErrorText = "Unknown error initializing property database";
        }
    }
    if (IsReady()) {
        AddLog("Report Builder Initialized.");
        return true;
    }
    // All or nothing: tables opened before the failing one are released too.
    Close();
    return false;
}

int B8PropertyReportBuilder::Build(int32_t parcelID, const std::string& titleText, std::vector<std::string>& lines)
{
    // WriteFailure appends ErrorText, so a reason left from an earlier build would otherwise turn
    // up on this page. The log is emptied before Init so that the lines Init adds are kept.
    ErrorText.clear();
    if (Log) Log->clear();
    lines.clear();
    int code = 0;
    TB8ParcelPropInfo info;
    if (Init(false))
        code = parcelID <= 0 ? info.BuildForTitle(titleText, FTables) : info.BuildForParcel(parcelID, FTables, Log);
    else
        code = 2;
    // The plain numbers 1 and 2 share one range with the ppi codes, so a ppi code given either
    // value would be a duplicate case and not compile.
    switch (code) {
    case ppiTitlesLoaded: WriteReport(lines, info, parcelID); break;
    case 1: WriteFailure(lines, "General exception"); break;
    case 2: WriteFailure(lines, "Error initializing database"); break;
    case ppiParcelWithAppellation:
    case ppiParcelOnly: WriteFailure(lines, "No legal information available"); break;
    case ppiNoParcel:
    case ppiNoTitle: WriteFailure(lines, "Failed to find matching records"); break;
    default: WriteFailure(lines, "General failure"); break;
    }
    return code;
}

void B8PropertyReportBuilder::WriteFailure(std::vector<std::string>& lines, const std::string& reason)
{
    // The result is one line without a page around it. reason goes in unescaped and is expected to
    // be fixed text, while ErrorText is escaped.
    std::string line = "Report build failed";
    if (!reason.empty()) line += ": " + reason;
    if (!ErrorText.empty()) line += " (" + HtmlEscape(ErrorText) + ")";
    lines.assign(1, line);
}

void B8PropertyReportBuilder::WriteReport(std::vector<std::string>& lines, const TB8ParcelPropInfo& info,
                                          int32_t parcelID)
{
    lines.clear();
    lines.push_back(kHead);
    // The parcel block is dropped for a negative number and also when FindParcel finds nothing.
    if (parcelID >= 0)
        if (const TB8PropInfoParcel* parcel = info.FindParcel(parcelID))
            lines.push_back(
                "<tr><td valign=\"middle\"><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">\n" +
                SubHeadingRow("LINZ ID", std::to_string(parcelID), false, 160) + "\n" +
                SubHeadingRow("Land District", HtmlEscape(parcel->LandDistrict), true) + "\n" +
                SubHeadingRow("Recorded Area", AreaText(parcel->Area)) + "\n" +
                SubHeadingRow("Calculated Area", AreaText(parcel->CalculatedArea)) + "\n</table></td></tr>");
    for (int i = 0; i < info.TitleCount(); ++i) {
        const TB8PropInfoTitle& title = *info.Titles(i);
        // Opens a row and a cell that stay open until the title's legal descriptions are written.
        // The results of PriorTitlesText and EncumbrancesText go in as finished markup; escaping
        // them again would show the entities as text.
        lines.push_back("<tr><td colspan=\"2\" valign=\"bottom\"><p class=\"heading\">Title - " +
                        HtmlEscape(title.TitleNo) +
                        "</p>\n<table width=\"100%\" border=\"0\" cellpadding=\"3\" cellspacing=\"0\">\n" +
                        FieldRow("Reference", std::to_string(title.AUDIT_ID), false, 160) + "\n" +
                        FieldRow("Issued", IssuedText(title.IssueDate)) + "\n" +
                        FieldRow("Status", HtmlEscape(title.StatusText)) + "\n" +
                        FieldRow("Type", HtmlEscape(title.TypeText)) + "\n" +
                        FieldRow("Prior Title References", PriorTitlesText(title, "None"), true) + "\n" +
                        FieldRow("Encumbrances", EncumbrancesText(title, "None")) + "\n</table>");
        lines.push_back("<blockquote><p class=\"heading\">Legal Description(s)</p>");
        // A title without legal descriptions still gets the heading and the closing tags around
        // this loop, so the markup stays balanced.
        for (const auto& desc : title.LegalDescs)
            lines.push_back("<table width=\"100%\" border=\"0\" cellpadding=\"3\" cellspacing=\"0\">\n" +
                            LegalRow("Parcel ID(s):", ParcelIdsText(*desc, ""), false, 160) + "\n" +
                            LegalRow("Legal Description:", HtmlEscape(desc->LegalDescription)) + "\n" +
                            LegalRow("Legal Description Type:", HtmlEscape(desc->TypeText)) + "\n" +
                            LegalRow("Estate Type: ", EstateTypesText(*desc, "Not recorded"), true) + "\n" +
                            LegalRow("Purpose:", PurposesText(*desc, "Not recorded")) + "\n" +
                            LegalRow("Legal Description Status:", HtmlEscape(desc->StatusText), true, 0, " ") +
                            "\n" + LegalRow("Proprietors:", ProprietorsText(*desc, "")) + "\n</table><br><br>");
        // The title's cell and row close with its legal descriptions.
        lines.push_back("</blockquote></td></tr>");
    }
    // Closes what kHead opened. The outer table ends before the disclaimer, which therefore stands
    // below it.
    std::string end = "</table>\n<div class=\"disclaimer\">";
    for (const char* line : kDisclaimer) end += std::string("\n") + line;
    end += "\n<p></p></div>\n</body>\n</html>";
    lines.push_back(end);
}
