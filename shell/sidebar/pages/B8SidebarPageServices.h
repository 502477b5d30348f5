#pragma once
// What the map-books, help, tide and log pages need of features that live
// elsewhere: the map-books controller and its book managers, the tide-view
// controller, and the program-wide log sink. The features install their
// instances; without one a page leaves that part out.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"

class QTextBrowser;
class QWidget;
class TQC;
class TQCItem;

// One book manager: the book open in one viewer.
class TB8ManagerMapbookBase {
public:
    virtual ~TB8ManagerMapbookBase() = default;
    // Module may be none (the help book). Error holds why it failed.
    virtual bool OpenBook(const std::string& path, TQCItem* module, std::string& error) = 0;
    // Whether a book was open.
    virtual bool CloseBook() = 0;
    virtual void SetViewer(QTextBrowser* viewer) = 0;
    // Empty while no book is open.
    virtual std::string GetBookName() const = 0;

    // Makes the managers that pages own (the help page's); none when unset.
    static std::function<std::unique_ptr<TB8ManagerMapbookBase>()>& Factory();
};

using TB8BookmarksLoadedEvent = std::function<void(void* sender, TQCItem* module, void* stream)>;
using TB8BookClosedEvent = std::function<void(void* sender, TQCItem* module)>;

class TB8ControlerMapbooksBase {
public:
    virtual ~TB8ControlerMapbooksBase();
    // The installed controller, or none.
    static TB8ControlerMapbooksBase* Instance();
    static void SetInstance(TB8ControlerMapbooksBase* controller);

    // The bookmark folder of the controller's book manager; it owns it.
    virtual TQC* GetBookmarkFolder() = 0;
    // Opens the book at Path for Module, or closes it when that file is the
    // open book; the events below fire inside the call.
    virtual void ToggleBook(const std::string& path, TQCItem* module, std::string& error) = 0;
    virtual void SetOnBookmarksLoaded(TB8BookmarksLoadedEvent event) = 0;
    virtual void SetOnBookClosed(TB8BookClosedEvent event) = 0;
    virtual void SetPageColour(TColor colour) = 0;
    virtual void SetViewer(QTextBrowser* viewer) = 0;
    // Keeps the help page's manager (none forgets it).
    virtual void SetHelpManager(TB8ManagerMapbookBase* manager) = 0;
};

class TB8ControlerTideViewBase {
public:
    virtual ~TB8ControlerTideViewBase();
    static TB8ControlerTideViewBase* Instance();
    static void SetInstance(TB8ControlerTideViewBase* controller);
    // The panel the port map is made in when the tide viewer first shows;
    // none when the page that held it goes.
    virtual void SetPortMapPanel(QWidget* panel) = 0;
};

// The program-wide log: while a sink is set every text goes to it; the
// texts kept so far are replayed to a sink that attaches later.
using TB8LogSink = std::function<void(const std::string& text)>;
TB8LogSink& LogSink();
// The texts kept, oldest first; at most kLogLinesKept (the oldest go first).
std::deque<std::string>& LogLines();
inline constexpr size_t kLogLinesKept = 10000;
// Keeps the text and hands it to the sink. GUI thread only.
void AddProgramLogText(const std::string& text);
