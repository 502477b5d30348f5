/*
 * Shows a web page in a Qt WebEngine view inside a frame and lets the program drive it through
 * TWebBrowser. Navigate decides whether the page gets the web channel; text the page then writes
 * to the bridge passes an address check, is converted to code page 1252 and reaches OnPageMessage.
 * Statements and styles go the other way, from 1252 to Unicode. The Qt objects belong to the frame
 * and can vanish with its parent while the browser object lives on, so methods test their pointers
 * before using them.
 */
#include "platform/webengine/WebEngineBrowser.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QMenu>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/core/CodePage.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/WebBrowser.h"

namespace platform {

namespace {

// The one object the program's own page sees: a write-only message slot.
class TPageBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Msg READ Msg WRITE SetMsg)
public:
    explicit TPageBridge(std::function<void(const QString&)> sink) : Sink(std::move(sink)) {}
    // Reads as empty whatever was written, so a page cannot get earlier messages back.
    QString Msg() const { return {}; }
    // The channel calls this when the page assigns Msg. Nothing is stored to compare with, so the
    // same text written twice reaches the sink twice.
    void SetMsg(const QString& text)
    {
        if (Sink)
            Sink(text);
    }

private:
    std::function<void(const QString&)> Sink;
};

// The page and view, kept apart from the browser object so that the view
// can go with its parent while the browser object lives on.
class TWebEngineBrowser : public TWebBrowser {
public:
    explicit TWebEngineBrowser(QWidget* parent)
    {
        Frame = new QFrame(parent);
        auto* layout = new QVBoxLayout(Frame);
        layout->setContentsMargins(0, 0, 0, 0);
        View = new QWebEngineView(Frame);
        layout->addWidget(View);
        // Qt deletes children in the order they were added: the view goes first and takes its page
        // along, then the profile. A profile deleted before its page would break WebEngine's rule.
        Profile = new QWebEngineProfile(Frame); // off the record; outlives the page (made after the view)
        Profile->setHttpUserAgent(QStringLiteral("Brakon/%1 (online map)").arg(QCoreApplication::applicationVersion()));
        Page = new QWebEnginePage(Profile, View);
        View->setPage(Page);
        // Our page is a local file whose tiles come from the web.
        Page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        Bridge = new TPageBridge([this](const QString& text) {
            // Only our own page may speak, and only while it is shown: a page
            // that our page's view went on to reaches this with the channel.
            if (BridgeUrl.isEmpty() || Page->url().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) != BridgeUrl)
                return;
            if (OnPageMessage)
                RunReportingErrors([&] { OnPageMessage(Utf8ToCp1252(text.toStdString())); });
        });
        Bridge->setParent(View);
        Channel = new QWebChannel(View);
        Channel->registerObject(QStringLiteral("brakon"), Bridge);
        QObject::connect(Page, &QWebEnginePage::loadFinished, View, [this](bool ok) {
            if (OnLoadFinished)
                RunReportingErrors([&] { OnLoadFinished(ok); });
        });
        QObject::connect(Page, &QWebEnginePage::loadProgress, View, [this](int progress) {
            if (OnProgress)
                RunReportingErrors([&] { OnProgress(progress, 100); });
        });
        // A page our page leaves for (a link followed on the map) keeps the
        // channel until the next Navigate: taking it from a page that is
        // changing documents crashes Qt WebEngine. The bridge refuses it.
    }
    ~TWebEngineBrowser() override
    {
        // Done while the callbacks still exist: the view, page, channel and bridge go with the
        // frame, and with them the lambdas that hold this object. If the parent has already
        // deleted the frame, the pointer is null and nothing is deleted twice.
        if (Frame)
            delete Frame.data();
    }

    QWidget* Widget() override { return Frame; }
    void Navigate(const std::string& url, bool bridge) override
    {
        if (!Page)
            return;
        const QUrl address(QString::fromStdString(url));
        // Query and fragment are dropped here and in the bridge's check, so map.html?z=3 still
        // matches once the page has moved on to map.html#here. Without the bridge the address is
        // empty, which refuses every message.
        BridgeUrl = bridge ? address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) : QUrl();
        // Set before the load, so that the new document starts with the channel it is meant to
        // have, or with none.
        Page->setWebChannel(bridge ? Channel.data() : nullptr);
        Page->load(address);
    }
    std::string Url() const override { return Page ? Page->url().toString().toStdString() : std::string(); }
    bool RunStatement(const std::string& statement) override
    {
        if (!Page)
            return false;
        // Returns at once with no callback for the result: true from this method means the
        // statement was handed over, not that it ran or succeeded.
        Page->runJavaScript(QString::fromStdString(Cp1252ToUtf8(statement)));
        return true;
    }
    int ViewWidth() const override { return View ? View->width() : 0; }
    void ApplyHostOptions(const TWebHostOptions& options) override
    {
        if (!View)
            return;
        Frame->setFrameStyle(options.Show3DBorder ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
        Page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, options.AllowScrollbars);
        std::string css = options.HostCSS;
        if (!options.AllowTextSelection)
            css += "\n* { -webkit-user-select: none; user-select: none; }";
        // Scripts are found by name and removed first, so a second call replaces the style instead
        // of adding another. With no CSS left to set, this alone clears the old one. A page
        // already loaded keeps the style it has until the next load.
        QWebEngineScriptCollection& scripts = Page->scripts();
        for (const QWebEngineScript& s : scripts.find(QStringLiteral("brakon-host-style")))
            scripts.remove(s);
        if (!css.empty()) {
            QWebEngineScript script;
            script.setName(QStringLiteral("brakon-host-style"));
            script.setInjectionPoint(QWebEngineScript::DocumentReady);
            // A script world of its own keeps this code apart from the page's variables; the
            // document is shared, so the style still applies.
            script.setWorldId(QWebEngineScript::ApplicationWorld);
            script.setSourceCode(QStringLiteral("(function(){var s=document.createElement('style');s.textContent=%1;"
                                                "document.head.appendChild(s);})();")
                                     .arg(JsLiteral(QString::fromStdString(Cp1252ToUtf8(css)))));
            scripts.insert(script);
        }
        // The control's own menu when it has one, else none at all.
        View->setContextMenuPolicy(options.UseCustomContextMenu ? (View->actions().isEmpty() ? Qt::NoContextMenu
                                                                                              : Qt::ActionsContextMenu)
                                                                : Qt::DefaultContextMenu);
    }
    // The three dialogs work on the same Printer member, so what is chosen in the page setup holds
    // for a later print or preview.
    void Print(TWebPrintKind kind) override
    {
        if (!View)
            return;
        switch (kind) {
        case TWebPrintKind::Print: {
            QPrintDialog dialog(&Printer, View);
            if (dialog.exec() == QDialog::Accepted)
                PrintTo(Printer);
            break;
        }
        case TWebPrintKind::Preview: {
            QPrintPreviewDialog preview(&Printer, View);
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, View,
                             [this](QPrinter* printer) { PrintTo(*printer); });
            preview.exec();
            break;
        }
        case TWebPrintKind::PageSetup: {
            QPageSetupDialog dialog(&Printer, View);
            dialog.exec();
            break;
        }
        }
    }
    bool Grab(QImage& image) override
    {
        // On every false return the caller's image is left as it was.
        if (!View || View->width() <= 0 || View->height() <= 0)
            return false;
        const QImage grabbed = View->grab().toImage();
        if (grabbed.isNull())
            return false;
        image = grabbed;
        return true;
    }
    // Polls done every 10 ms in a nested event loop until it holds or the time is up. It is called
    // repeatedly, so it must bear that, and once more at the end, so the result tells the state
    // then and not which timer stopped the loop.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs) override
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer poll, limit;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(10);
        limit.setSingleShot(true);
        limit.start(timeoutMs);
        // Keys and clicks are held back until the wait is over, but timers, page loading and the
        // browser's callbacks go on, so handlers can run during this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return done();
    }

private:
    static QString JsLiteral(const QString& text)
    {
        QString out = QStringLiteral("\"");
        for (QChar c : text) {
            if (c == '"' || c == '\\')
                out += '\\', out += c;
            else if (c.unicode() < 0x20 || c == '<' || c == '>')
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
            else
                out += c;
        }
        return out + '"';
    }
    // The page as it is shown, scaled to the printer's page.
    void PrintTo(QPrinter& printer)
    {
        const QImage image = View->grab().toImage();
        QPainter painter;
        if (image.isNull() || !painter.begin(&printer))
            return;
        const QRect page = painter.viewport();
        // An 800 x 600 image on a 1600 x 2000 page becomes 1600 x 1200 and leaves the rest of the
        // page blank. The window set below lets the image be drawn in its own coordinates.
        const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.setViewport(page.x(), page.y(), size.width(), size.height());
        painter.setWindow(image.rect());
        painter.drawImage(0, 0, image);
        painter.end();
    }

    // None of these pointers owns its object: each turns null when Qt deletes it through the
    // parent tree.
    QPointer<QFrame> Frame;
    QPointer<QWebEngineView> View;
    QPointer<QWebEngineProfile> Profile;
    QPointer<QWebEnginePage> Page;
    QPointer<QWebChannel> Channel;
    QPointer<TPageBridge> Bridge;
    QUrl BridgeUrl;
    QPrinter Printer;
};

} // namespace

// The caller owns the browser object, while the widget inside it also belongs to the given parent;
// either may go first.
std::unique_ptr<TWebBrowser> NewWebEngineBrowser(QWidget* parent)
{
    return std::unique_ptr<TWebBrowser>(new TWebEngineBrowser(parent));
}

} // namespace platform

#include "WebEngineBrowser.moc"
