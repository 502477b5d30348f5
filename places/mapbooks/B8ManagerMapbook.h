#pragma once
// The map-book page manager: keeps one open map book and shows its pages in
// an HTML viewer (a QTextBrowser). It loads the book's data tree, bookmark
// tree and icon sheet, expands the macros written into the pages, answers
// the viewer's picture requests from the book, follows links (pages of the
// book, pages of another book file, command links given to a command
// processor) and keeps a page history.
//
// Derived page builders add macro keywords through GetMacroKind and
// ExpandMacro, deferring the rest to these.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "foundation/base/QStrUtils.h"
#include "platform/core/Types.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"

class QTextBrowser;
class QTextDocument;
class TQBitMapImageGrid32;
class TQFileZip;
class TQMapBook;
class TB8MapbookData;
class TB8MapbookBookmarkFolder;

// Runs the command links ("&" + command) of a book's pages.
class TB8MapbookCommandRunner {
public:
    virtual ~TB8MapbookCommandRunner() = default;
    // Whether the command was recognised and ran.
    virtual bool Run(const std::string& text) = 0;
};

// The history never holds more than this many links.
inline constexpr int kMapbookHistoryLimit = 51;
// Pictures of earlier pages kept decoded per viewer (the page in view keeps
// all of its own); emptied on every open.
inline constexpr int kMapbookImageCache = 25;

class TB8ManagerMapbook : public TB8ManagerMapbookBase {
public:
    using TNotifyEvent = std::function<void(void* sender)>;
    using TPageShownEvent = std::function<void(void* sender, const std::string& pageName)>;
    using TBookOpenedEvent = std::function<void(void* sender, const std::string& bookName)>;

    TB8ManagerMapbook();
    ~TB8ManagerMapbook() override;
    TB8ManagerMapbook(const TB8ManagerMapbook&) = delete;
    TB8ManagerMapbook& operator=(const TB8ManagerMapbook&) = delete;

    // ---- the shell's face
    bool OpenBook(const std::string& fileName, TQCItem* module, std::string& errorText) override;
    bool CloseBook() override;
    void SetViewer(QTextBrowser* viewer) override;
    std::string GetBookName() const override { return BookName; }

    void ToggleBook(const std::string& fileName, TQCItem* module, std::string& errorText);
    bool ShowPage(const std::string& link) { return NavigateTo(link, false); }
    bool NavigateTo(const std::string& link, bool firePageEvent);
    bool ShowPageByIndex(int index, bool firePageEvent);
    bool ShowExternalPage(const std::string& fileName, const std::string& entryName, bool firePageEvent);
    void FollowLink(QTextBrowser* viewer, const std::string& link, bool addToHistory, bool& handled);
    void HotSpotClick(QTextBrowser* viewer, const std::string& link, bool& handled)
    {
        FollowLink(viewer, link, true, handled);
    }
    // Why a page link that NavigateTo could not follow shows nothing: the
    // page, the book, its folder and what is wrong.
    std::string LinkErrorText(const std::string& link);
    // A link that cannot be followed is said: logged, and shown through
    // this (unset: the application's error box, when there is one).
    std::function<void(const std::string& text)> OnLinkError;
    // The picture named Source from the open book, or null (pictures that
    // are not in the book are not found). The bytes stay in ImageStream.
    const std::string* ImageRequest(const std::string& source);
    bool ExecuteCommand(const std::string& text);
    void AddHistory(const std::string& link);
    // Replaces the bookmark tree with the item file in Stream (none: empty).
    bool LoadBookmarks(const std::string* stream);
    void ShowBlankPage();
    bool ReadBookText(const std::string& entryName, std::string& text);
    // Expands the macros of the page's lines in place; the macro weight.
    // The expanded page holds at most kMapBookEntryLimit bytes: an
    // expansion that would pass it is left out (and logged).
    int ExpandPageMacros(TQStringList& lines);

    // ---- macros (derived page builders add their own kinds)
    virtual bool ExpandResMacro(int kind, const TQStringList& words, std::string& text);
    virtual int GetMacroKind(const std::string& keyword);
    virtual void GetDefaultMacroText(int kind, const TQStringList& words, std::string& text);
    virtual bool ExpandMacro(int kind, const TQStringList& words, std::string& text);
    bool ExpandItfMacro(int kind, const TQStringList& words, std::string& text);
    // One macro's text ("<<@" ... "@>>") to its expansion; adds its weight.
    std::string ExpandMacroText(const std::string& macro, int& weight);

    // The one-line blank page for a background colour; its text is
    // "Select a book from the list above" unless another is given.
    static std::string BlankPageHtml(TColor pageColor, const std::string& text = std::string());
    // The blank page's text while it has one to give (the owner's list of
    // books may be empty); the usual text when unset or empty.
    std::function<std::string()> BlankPageText;

    // ---- state
    TQCItem* GetModule() const { return Module; }
    QTextBrowser* GetViewer() const;
    TQMapBook* GetBook() const { return Book.get(); }
    bool IsBookOpen() const;
    TB8MapbookData* GetData() const { return Data.get(); }
    TQBitMapImageGrid32* GetIcons() const { return Icons.get(); }
    TB8MapbookBookmarkFolder* GetBookmarks() const { return Bookmarks.get(); }
    const TQStringList& GetHistory() const { return History; }
    int GetHistoryPosition() const { return HistoryPosition; }
    int GetCurrentPage() const { return CurrentPage; }
    int GetMacroCount() const { return MacroCount; }
    TColor PageColor = 0xFFFFFF;
    TB8MapbookCommandRunner* CommandProcessor = nullptr;

    TNotifyEvent OnHistoryChanged;
    TPageShownEvent OnPageShown;
    TBookOpenedEvent OnBookOpened;
    TB8BookClosedEvent OnBookClosed;
    TB8BookmarksLoadedEvent OnBookmarksLoaded;

    // The HTML the viewer was last given (also without a viewer's redraw).
    const std::string& GetLoadedHtml() const { return LoadedHtml; }
    // Pictures read from the book since it was opened (the viewer keeps the
    // last ones it was given, so a picture is read again only when dropped).
    int GetPictureReads() const { return PictureReads; }
    // Pictures decoded since the book was opened: those drawn (the layout
    // measures a picture by its header).
    int GetPictureDecodes() const { return PictureDecodes; }
    // Entries read from the book for "ITF" macros since it was opened (a
    // page reads each entry it includes once, however often it names it).
    int GetIncludeReads() const { return IncludeReads; }

private:
    TQFileZip* Zipper();
    void LoadHtml(const std::string& html);
    QTextDocument* Document();

    TQCItem* Module = nullptr;
    QPointer<QTextBrowser> Viewer;
    std::string BookName;
    std::unique_ptr<TQMapBook> Book;
    std::unique_ptr<TB8MapbookData> Data;
    std::unique_ptr<TQBitMapImageGrid32> Icons;
    std::unique_ptr<TB8MapbookBookmarkFolder> Bookmarks;
    std::string ImageStream;
    TQStringList History;
    int HistoryPosition = 0;
    int CurrentPage = -1;
    int MacroCount = 0;
    int PictureReads = 0;
    int PictureDecodes = 0;
    int IncludeReads = 0;
    // The page whose macros are being expanded: the room left and the
    // included entries already read.
    struct TPageExpansion;
    TPageExpansion* Expansion = nullptr;
    std::string LoadedHtml;
    std::unique_ptr<TQFileZip> OwnZipper; // when no file locator provides one
    class TDocument;
    class TPictureHandler;
    TDocument* Doc = nullptr; // owned (no Qt parent)
    QMetaObject::Connection AnchorConnection;
};

// "<<@" at or after Start and the first "@>>" after it: the macro's first
// position and length; false when the line holds no complete macro.
bool FindPageMacro(const std::string& line, size_t start, size_t& at, size_t& length);
// "@" + file + ">" + entry, with an existing file: the two parts.
bool ParseExternalPageLink(const std::string& link, std::string& fileName, std::string& entryName);

// What is wrong with a book file that does not open, as a clause ending in
// a full stop ("the file does not exist.", "the file is no map book." ...).
std::string MapBookFileProblem(const std::string& fileName);
// "Unable to open map book (name) in the folder "folder": " + the problem.
std::string MapBookOpenErrorText(const std::string& fileName);
