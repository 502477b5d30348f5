#pragma once
// A stand-in browser for tests: it records the statements it is asked to run
// and the addresses it loads, and lets a test answer statements with page
// messages (as the page would, through its bridge) or inject them at will.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/WebBrowser.h"

namespace testsupport {

class FakeWebBrowser : public platform::TWebBrowser {
public:
    explicit FakeWebBrowser(QWidget* parent) : View(new QWidget(parent)) {}

    QWidget* Widget() override { return View; }
    void Navigate(const std::string& url, bool bridge) override
    {
        Address = url;
        Bridged = bridge;
        Navigations.push_back(url);
    }
    std::string Url() const override { return Address; }
    bool RunStatement(const std::string& statement) override
    {
        Statements.push_back(statement);
        if (Responder)
            Responder(statement);
        return true;
    }
    int ViewWidth() const override { return Width; }
    void ApplyHostOptions(const platform::TWebHostOptions& options) override { Options = options; }
    void Print(platform::TWebPrintKind kind) override { Prints.push_back(static_cast<int>(kind)); }
    bool Grab(QImage& image) override
    {
        if (!GrabWorks)
            return false;
        image = QImage(Width, 40, QImage::Format_ARGB32);
        image.fill(0xFF336699);
        return true;
    }
    bool WaitUntil(const std::function<bool()>& done, int) override { return done(); }

    // The page sends a message.
    void Send(const std::string& text)
    {
        if (OnPageMessage)
            OnPageMessage(text);
    }
    void FinishLoading()
    {
        if (OnLoadFinished)
            OnLoadFinished(true);
    }

    QWidget* View;
    std::string Address;
    bool Bridged = false;
    int Width = 1024;
    bool GrabWorks = true;
    platform::TWebHostOptions Options;
    std::vector<std::string> Navigations;
    std::vector<std::string> Statements;
    std::vector<int> Prints;
    // Called with every statement run; may Send answers.
    std::function<void(const std::string&)> Responder;
};

// Installs a maker of fake browsers; the last one made is kept in `made`.
inline void InstallFakeWebBrowser(FakeWebBrowser** made)
{
    platform::SetWebBrowserMaker([made](QWidget* parent) {
        auto browser = std::make_unique<FakeWebBrowser>(parent);
        if (made)
            *made = browser.get();
        return std::unique_ptr<platform::TWebBrowser>(std::move(browser));
    });
}

} // namespace testsupport
