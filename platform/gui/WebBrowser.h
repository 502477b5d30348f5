#pragma once
// An embedded web browser as the online map drives it: it loads a page, runs
// script statements in it, hands on the text messages the page sends through
// its bridge, prints the page and draws it into an image. The real browser
// (Qt WebEngine) lives in a target of its own that only the program links; it
// installs its maker at start-up. Without a maker no browser is made.
#include <functional>
#include <memory>
#include <string>

class QImage;
class QWidget;

namespace platform {

// How the page is framed, as the host asks the browser for.
struct TWebHostOptions {
    bool UseCustomContextMenu = false; // the control's own pop-up menu (none: no menu at all)
    bool Show3DBorder = true;
    bool AllowScrollbars = true;
    bool AllowTextSelection = true;
    std::string HostCSS; // a user style sheet given to every page
};

// The host-information flag word the options stand for: 8 no border, 4 no
// scroll bars, 1 no text selection, plus 0x40000 when themes are enabled,
// else 0x80000 when they are available but off.
unsigned WebHostInfoFlags(const TWebHostOptions& options, bool themesAvailable, bool themesEnabled);

enum class TWebPrintKind { Print = 0, Preview = 1, PageSetup = 2 };

class TWebBrowser {
public:
    virtual ~TWebBrowser() = default;

    virtual QWidget* Widget() = 0;
    // Loads the address. Only with `bridge` does the page get the channel
    // its messages come through; a page loaded without it cannot speak.
    virtual void Navigate(const std::string& url, bool bridge) = 0;
    virtual std::string Url() const = 0;
    // Runs the statement in the page; false when there is no page to run it.
    virtual bool RunStatement(const std::string& statement) = 0;
    // Width of the page's view in pixels.
    virtual int ViewWidth() const = 0;
    virtual void ApplyHostOptions(const TWebHostOptions& options) = 0;
    // Prints through the printing dialogs.
    virtual void Print(TWebPrintKind kind) = 0;
    // The page as shown; false (image untouched) when it cannot be had.
    virtual bool Grab(QImage& image) = 0;
    // Processes events until `done` answers true or `timeoutMs` passed;
    // answers `done`'s last answer. Messages arrive meanwhile.
    virtual bool WaitUntil(const std::function<bool()>& done, int timeoutMs) = 0;

    // Text the page sent through its bridge (in Windows-1252).
    std::function<void(const std::string& text)> OnPageMessage;
    // The document finished loading (ok false: it failed).
    std::function<void(bool ok)> OnLoadFinished;
    std::function<void(int progress, int maximum)> OnProgress;
};

using TWebBrowserMaker = std::function<std::unique_ptr<TWebBrowser>(QWidget* parent)>;
// The browser target installs its maker; tests install a fake one.
void SetWebBrowserMaker(TWebBrowserMaker maker);
// None without a maker.
std::unique_ptr<TWebBrowser> MakeWebBrowser(QWidget* parent);
// Why no browser can be made here, for the user (Windows-1252), when the
// browser target knows (the root user); empty when it does not.
void SetNoWebBrowserReason(const std::string& reason);
std::string NoWebBrowserReason();

} // namespace platform
