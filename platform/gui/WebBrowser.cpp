/*
 * Keeps the process-wide browser maker and the reason shown when there is none, and packs host
 * options into a flag word.
 */
#include "platform/gui/WebBrowser.h"

namespace platform {

namespace {
// A static inside a function is built on first use, so a maker can be installed during start-up of
// other static objects.
TWebBrowserMaker& Maker()
{
    static TWebBrowserMaker maker;
    return maker;
}
} // namespace

unsigned WebHostInfoFlags(const TWebHostOptions& options, bool themesAvailable, bool themesEnabled)
{
    unsigned flags = 0;
    if (!options.Show3DBorder)
        flags |= 8;
    if (!options.AllowScrollbars)
        flags |= 4;
    if (!options.AllowTextSelection)
        flags |= 1;
    // Enabled wins over available: no border and no scroll bars with themes available but off give
    // 8 + 4 + 0x80000 = 0x8000C.
    if (themesEnabled)
        flags |= 0x40000;
    else if (themesAvailable)
        flags |= 0x80000;
    return flags;
}

void SetWebBrowserMaker(TWebBrowserMaker maker) { Maker() = std::move(maker); }

namespace {
std::string& Reason()
{
    static std::string reason;
    return reason;
}
} // namespace

void SetNoWebBrowserReason(const std::string& reason) { Reason() = reason; }
std::string NoWebBrowserReason() { return Reason(); }

std::unique_ptr<TWebBrowser> MakeWebBrowser(QWidget* parent)
{
    return Maker() ? Maker()(parent) : nullptr;
}

} // namespace platform
