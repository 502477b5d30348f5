#pragma once
// The update window's pages: a map-book manager that also expands the
// installation summary ("IINF"), the available updates with the module
// summary ("UINF") and the update log ("ULOG"). The information book comes
// from the update server, and package texts, log lines and file names are
// written into the pages escaped: a page shows them and never runs them.
#include <cstdint>
#include <string>

#include "places/mapbooks/B8ManagerMapbook.h"
#include "places/mapbooks/B8MapbookCommands.h"

class TB8ControlerUpdate;

// Runs only the update window's own commands: copying the installation
// summary and the log, resuming the downloader and queueing a package.
// Any other command a page names (opening files, folders, documents,
// changing the map) does nothing here.
class TB8UpdateCommandProcessor : public TB8MapbookCommandStrProcessor {
public:
    bool Run(const std::string& text) override;
};

class TB8ManagerMapbookUpdate : public TB8ManagerMapbook {
public:
    // The macro kinds are the page's macro weights: a page with any of them
    // is shown again after a command link that ran.
    enum { mkInstallInfo = 3, mkUpdateInfo = 4, mkUpdateLog = 5 };

    int GetMacroKind(const std::string& keyword) override;
    void GetDefaultMacroText(int kind, const TQStringList& words, std::string& text) override;
    bool ExpandMacro(int kind, const TQStringList& words, std::string& text) override;

    // The installation summary as HTML (the page) or as plain text (the clipboard).
    std::string BuildInstallationSummary(bool html);
    std::string ExpandInstallInfo();
    std::string ExpandUpdateInfo();
    std::string ExpandUpdateLog();

    // Set by the window while it shows the page again after the log changed.
    bool Refreshing = false;
    // The controller the pages read; none: the program's.
    TB8ControlerUpdate* Controler = nullptr;

private:
    TB8ControlerUpdate* Update() const;
};

// A byte count as the summary shows it (1048576 bytes: "1.00MB"), the unit after the
// number without a blank (KB below 1 MB, GB from 1000 MB; two decimals
// below 10, one below 100, none from 100).
std::string FormatUpdateFileSize(int64_t bytes);
