/*
 * Expands the update window's macros into page text from the file catalogue, the package list, the
 * log and the folders on disk. GetMacroKind turns a keyword into a kind and ExpandMacro picks the
 * matching builder; whatever they don't know goes to the base class. Tables are written through
 * TPage, which emits either HTML or tab-separated text, so the installation summary has one
 * builder for both the page and the clipboard. Links in the pages name commands, and
 * TB8UpdateCommandProcessor decides which of these may run. Text from outside has to be escaped
 * before it joins the HTML.
 */
#include "extensions/update/window/B8ManagerMapbookUpdate.h"

#include <cstdio>
#include <vector>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/B8UpdatePackages.h"
#include "extensions/update/B8UpdateState.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/files/QControlerIO.h"
#include "places/property/B8PropInfo.h"
#include "platform/core/Files.h"

namespace {

// The page pieces, each as HTML or as plain text. Headings and tables
// carry classes for the book's style sheet (".mainheading", ".subheading",
// ".tablestyle"): a page holds several of each, and an id names one element.
class TPage {
public:
    explicit TPage(bool html) : Html(html) {}
    // Each piece is given in both forms and the mode picks one. Nothing is escaped here, so
    // callers must pass finished HTML.
    void Raw(const std::string& html, const std::string& plain) { Out += Html ? html : plain; }
    void Heading(const std::string& text) { Raw("<p class=\"mainheading\">" + Text(text) + "</p>", text + "\r\n"); }
    void SubHeading(const std::string& text) { Raw("<p class=\"subheading\">" + Text(text) + "</p>", text + "\r\n"); }
    void TableStart() { Raw("<table class=\"tablestyle\">", ""); }
    void TableEnd() { Raw("</table>", "\r\n"); }
    void BodyStart() { Raw("<tbody>", ""); }
    void BodyEnd() { Raw("</tbody>", ""); }
    // Cells are given as HTML (already escaped where they hold outside text)
    // and as plain text.
    struct Cell {
        std::string Html, Plain;
    };
    // The usual way to make a cell from outside text: escaped for the page, unchanged for the
    // clipboard.
    static Cell Of(const std::string& text) { return {HtmlEscape(text), text}; }
    void HeaderRow(const std::vector<std::string>& columns) { Row(columns, true); }
    void Row(const std::vector<Cell>& cells)
    {
        std::string html = "<tr>";
        for (const Cell& c : cells) html += "<td>" + c.Html + "</td>";
        Raw(html + "</tr>", Plain(cells));
    }
    // Only the HTML spans columns; in plain text the cell comes first and three empty columns
    // follow. The alignment is written into the style unescaped, so it must be a fixed word.
    void SpanRow(int columns, const Cell& cell, const std::string& alignment = {})
    {
        std::string html = "<tr";
        if (!alignment.empty()) html += " style=\"text-align:" + alignment + "\"";
        html += "><td colspan=\"" + std::to_string(columns) + "\">" + cell.Html + "</td></tr>";
        Raw(html, Plain({cell}));
    }
    std::string Out;

private:
    std::string Text(const std::string& text) const { return Html ? HtmlEscape(text) : text; }
    void Row(const std::vector<std::string>& columns, bool header)
    {
        std::string html = header ? "<thead><tr>" : "<tr>";
        std::vector<Cell> cells;
        for (const std::string& c : columns) {
            html += "<th scope=\"col\">" + HtmlEscape(c) + "</th>";
            cells.push_back(Of(c));
        }
        Raw(html + "</tr></thead>", Plain(cells));
    }
    // Always four columns, tab-separated; a missing one is empty.
    static std::string Plain(const std::vector<Cell>& cells)
    {
        // Three cells "a", "1.00" and "Install/" give two separating tabs and a third at the end;
        // cells after the fourth are dropped.
        std::string line;
        for (size_t k = 0; k < 4; ++k) {
            if (k) line += '\t';
            if (k < cells.size()) line += cells[k].Plain;
        }
        return line + "\r\n";
    }
    bool Html;
};

std::string Version2(int32_t version)
{
    char text[32];
    // Versions are whole numbers in hundredths: 812 becomes "8.12" and 800 becomes "8.00".
    std::snprintf(text, sizeof text, "%.2f", version / 100.0);
    return text;
}

std::string WithDelimiter(std::string path)
{
    // An empty path stays empty; adding a slash would turn it into the root folder.
    if (!path.empty() && !platform::IsPathDelimiter(path.back())) path += '/';
    return path;
}

// The files of a folder, then its sub-folders in listing order, each a row
// of name, path relative to the listed folder and size.
void FolderRows(TPage& page, const std::string& folder, const std::string& relative, int depth)
{
    std::vector<platform::DirEntry> entries;
    // The depth limit ends the recursion even if folders link back to themselves. The top folder
    // has depth 0, so levels 0 to 32 are listed. A folder that can't be listed adds no rows, and
    // the rest of the table goes on.
    if (depth > 32 || !platform::ListDirectory(folder, entries))
        return;
    for (const platform::DirEntry& e : entries)
        if (!e.isDir && platform::MatchesMask(e.name, "*.*"))
            page.Row({TPage::Of(e.name), TPage::Of(relative), TPage::Of(FormatUpdateFileSize(e.size))});
    // A second pass over the same listing keeps a folder's files together, ahead of its
    // sub-folders. The relative path grows with the descent: files at the top have "", those two
    // levels down something like "Maps/Old/".
    for (const platform::DirEntry& e : entries)
        if (e.isDir && e.name != "." && e.name != "..")
            FolderRows(page, WithDelimiter(folder) + e.name + "/", relative + e.name + "/", depth + 1);
}

void FolderTable(TPage& page, const std::string& heading, const std::string& folder)
{
    page.Heading(heading);
    page.SubHeading("[" + folder + "]");
    page.TableStart();
    page.HeaderRow({"File", "Location", "Size"});
    page.BodyStart();
    // Without a folder the table keeps its headings and has no rows; an empty path is never
    // listed.
    if (!folder.empty())
        FolderRows(page, folder, "", 0);
    page.BodyEnd();
    page.TableEnd();
}

void CatalogueRow(TPage& page, TB8FileVersionsEntry* entry)
{
    std::string relative, full;
    entry->GetTargetPath(false, relative, full);
    // The file name is appended directly, so the full path has to end in a delimiter.
    const bool installed = platform::FileExists(full + entry->FileName);
    TPage::Cell location = TPage::Of(installed ? "Install/" + relative : "NOT INSTALLED");
    // Only the HTML form is made bold; the plain form keeps the bare words for the clipboard.
    if (!installed)
        location.Html = "<b>" + location.Html + "</b>";
    page.Row({TPage::Of(entry->FileName), TPage::Of(Version2(entry->GetVersion())), location});
}

// Shows the hourglass for the length of a scope, and takes it back on an exception too. Pushed
// records whether this object changed the cursor, so it never pops an entry it didn't push, and
// the manager is looked up again at the end in case it has gone.
class THourglass {
public:
    THourglass()
    {
        if (TQCursorManager* c = TQCursorManager::AccessInstance(0)) {
            c->PushCursor(crHourGlass);
            Pushed = true;
        }
    }
    ~THourglass()
    {
        if (Pushed)
            if (TQCursorManager* c = TQCursorManager::AccessInstance(0))
                c->PopCursor();
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    bool Pushed = false;
};

} // namespace

std::string FormatUpdateFileSize(int64_t bytes)
{
    // Sizes are worked out in units of 1048576 bytes, and KB and GB are steps of 1000 from there.
    // So 524288 bytes are 0.5, shown as "500KB", and 1073741824 bytes are 1024, shown as "1.02GB".
    // Zero gives "0.00KB".
    double value = static_cast<double>(bytes) / 1048576.0;
    const char* unit = "MB";
    if (value < 1) {
        value *= 1000;
        unit = "KB";
    } else if (value >= 1000) {
        value *= 0.001;
        unit = "GB";
    }
    char text[48];
    // The number of decimals is chosen before rounding, so 9.996 is still printed with two, as
    // "10.00MB".
    std::snprintf(text, sizeof text, value < 10 ? "%.2f%s" : value < 100 ? "%.1f%s" : "%.0f%s", value, unit);
    return text;
}

bool TB8UpdateCommandProcessor::Run(const std::string& text)
{
    // This is a list of what is allowed: a command not named here returns false without reaching
    // the base class. A new command link in the pages needs its case here as well.
    switch (FindMapbookCommand(text)) {
    case mbcCopyInstallInfo:
    case mbcCopyUpdateLog:
    case mbcResumeUpdate:
    case mbcUpdateFilePackage:
        return TB8MapbookCommandStrProcessor::Run(text);
    default:
        return false;
    }
}

TB8ControlerUpdate* TB8ManagerMapbookUpdate::Update() const
{
    return Controler ? Controler : TB8ControlerUpdate::Instance();
}

int TB8ManagerMapbookUpdate::GetMacroKind(const std::string& keyword)
{
    // A new macro needs a line here and a case in ExpandMacro; with only the first, its kind would
    // fall through to the base class.
    if (SameTextAscii(keyword, "IINF"))
        return mkInstallInfo;
    if (SameTextAscii(keyword, "UINF"))
        return mkUpdateInfo;
    if (SameTextAscii(keyword, "ULOG"))
        return mkUpdateLog;
    return TB8ManagerMapbook::GetMacroKind(keyword);
}

void TB8ManagerMapbookUpdate::GetDefaultMacroText(int, const TQStringList& words, std::string& text)
{
    text = "Update feature not supported in this version";
    // The keyword comes from the book, so it is escaped. An unknown macro "XYZ" ends the text with
    // " (XYZ)".
    if (!words.empty())
        text += " (" + HtmlEscape(words[0]) + ")";
}

bool TB8ManagerMapbookUpdate::ExpandMacro(int kind, const TQStringList& words, std::string& text)
{
    switch (kind) {
    case mkInstallInfo: text = ExpandInstallInfo(); return true;
    case mkUpdateInfo: text = ExpandUpdateInfo(); return true;
    case mkUpdateLog: text = ExpandUpdateLog(); return true;
    default: return TB8ManagerMapbook::ExpandMacro(kind, words, text);
    }
}

std::string TB8ManagerMapbookUpdate::ExpandInstallInfo()
{
    THourglass busy;
    return BuildInstallationSummary(true);
}

std::string TB8ManagerMapbookUpdate::BuildInstallationSummary(bool html)
{
    TPage page(html);
    // The link makes sense only on the page, so the plain form is empty. Within the attribute,
    // "&amp;" stands for "&", and the target reads "&CopyInstallInfo".
    page.Raw("<a href=\"&amp;CopyInstallInfo\">Copy Installation Information to the Clipboard</a><br>", "");
    page.Heading("Brakon 8 installation summary:");
    page.TableStart();
    page.HeaderRow({"File", "Version", "Location"});
    page.BodyStart();
    TB8ControlerFileVersions* catalogue = TB8ControlerFileVersions::Instance();
    for (int g = 0; g < catalogue->GroupCount(); ++g) {
        TB8FileVersionsGroup* group = catalogue->Group(g);
        page.Raw("<tr><td colspan=\"3\"><br><b><big>" + HtmlEscape(group->Name) + "</big></b><br><small>" +
                     HtmlEscape(group->Description) + "</small></td></tr>",
                 group->Name + "\r\n");
        for (int e = 0; e < group->EntryCount(); ++e) {
            TB8FileVersionsEntry* entry = group->Entry(e);
            if (entry->IsFolder) {
                // A folder entry gets no row of its own: its children are listed first and then
                // written one by one. Reading ChildCount before this call would miss what it
                // finds.
                entry->ListFolderEntries(false);
                for (int c = 0; c < entry->ChildCount(); ++c)
                    CatalogueRow(page, entry->Child(c));
            } else {
                CatalogueRow(page, entry);
            }
        }
    }
    page.BodyEnd();
    page.TableEnd();
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    page.Raw("<br>", "\r\n");
    // With no locator the folder name is empty, and both file lists come out as bare headings.
    FolderTable(page, "Brakon 8 Install Directory File List:", io ? io->GetAppDataFolder() : std::string());
    page.Raw("<br>", "\r\n");
    FolderTable(page, "Brakon 8 User Directory File List:", io ? io->GetUserDataFolder() : std::string());
    return page.Out;
}

std::string TB8ManagerMapbookUpdate::ExpandUpdateInfo()
{
    // The macro belongs to a page of the open book, so without a book there is nothing sensible to
    // expand.
    if (!IsBookOpen())
        return "Internal update configuration error.";
    TB8ControlerUpdate* update = Update();
    TPage page(true);
    page.Raw("<br>", "");
    page.Heading("Available updates:");
    page.TableStart();
    page.HeaderRow({"Module", "Description", "Version", ""});
    page.BodyStart();
    // The window fetched the package information with the book, off the GUI
    // thread: the page shows what came and never waits for the server.
    const bool parsed = update->PackageListParsed();
    // Counted so that the empty table can tell its two cases apart below.
    int rows = 0;
    if (parsed) {
        TB8UpdatePackages& list = update->Packages();
        for (int k = 0; k < list.Count(); ++k) {
            const TB8UpdatePackage* p = list.Package(k);
            std::string status;
            switch (p->GetState()) {
            case 0:
                // The link carries the id and version as the command's arguments: package 12 at
                // version 812 gives "&UpdateFilePackage 12 812".
                status = "<a href=\"&amp;UpdateFilePackage " + std::to_string(p->Id) + " " +
                         std::to_string(p->Version) +
                         "\"><img src=\"buttonupdatenow.png\" border=\"0\"></a>";
                break;
            case 1:
                // Resuming is offered only while the downloader is idle. During a refresh after a
                // log change the package counts as queued, whatever IsDownloaderRunning says.
                status = update->IsDownloaderRunning() || Refreshing
                             ? "Queued for downloading"
                             : "<a href=\"&amp;ResumeUpdate \"><img src=\"buttonresume.png\" border=\"0\"></a>";
                break;
            case 2:
                // For id 1000 the version is compared with that of the running program: if they
                // match, no restart is needed. Other packages in state 2 always ask for one.
                status = p->Id == 1000 && p->Version == ProgramVersion ? "Installed"
                                                                      : "Downloaded<br><small>Restart required</small>";
                break;
            default: status = "Installed"; break;
            }
            // The status is markup built above, so it goes in as it is; passing it through Of
            // would show the tags as text. Its plain form stays empty because this page is made
            // only as HTML.
            page.Row({TPage::Of(p->DisplayName), TPage::Of(p->Description), TPage::Of(Version2(p->Version)),
                      {status, ""}});
            ++rows;
        }
    }
    // No rows means one of two things: the list was read and holds no packages, or it was not read
    // at all. The text must not claim that files are up to date in the second case.
    if (rows == 0)
        page.SpanRow(4, TPage::Of(parsed ? "All Brakon files are up to date" : "Update information not available"));
    page.BodyEnd();
    page.TableEnd();
    page.Raw("<br>", "");
    page.Heading("Module summary:");
    page.TableStart();
    page.HeaderRow({"Module", "Description", "Version"});
    page.BodyStart();
    // This table comes from the local catalogue, so it is filled even when the package list did
    // not arrive.
    TB8ControlerFileVersions* catalogue = TB8ControlerFileVersions::Instance();
    for (int g = 0; g < catalogue->GroupCount(); ++g) {
        const TB8FileVersionsGroup* group = catalogue->Group(g);
        page.Row({TPage::Of(group->Name), TPage::Of(group->Description), TPage::Of(Version2(group->Version))});
    }
    page.BodyEnd();
    page.TableEnd();
    return page.Out;
}

std::string TB8ManagerMapbookUpdate::ExpandUpdateLog()
{
    std::vector<std::string> lines;
    std::string error;
    // A failure becomes the text of the page; the error is escaped like any other outside text.
    if (!Update()->ReadLog(this, lines, error))
        return "Error loading log: " + HtmlEscape(error);
    std::string text = "<a href=\"&amp;CopyUpdateLog\">Copy Log to the Clipboard</a><br><br>";
    // Walks backwards so that the last line of the log stands on top: "a", "b" become
    // "b<br>a<br>".
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        text += HtmlEscape(*line) + "<br>";
    return text;
}
