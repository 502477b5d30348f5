#pragma once
// The command links of map-book pages ("&" + keyword + argument): the map
// view, the open book's icons and map objects, documents and folders, image
// and render layers, and requests to the update controller on the bus.
//
// Pages come from downloads and the update server, so nothing a page names
// is opened unchecked: web addresses (http, https, mailto) go to the
// desktop's browser, files to the GUI controller's document opener with its
// rule (no programs, launchers or scripts), and the document and folder
// commands stay inside the program's, the user's and the "Docs" folders.
#include <functional>
#include <memory>
#include <string>

#include "foundation/objects/B8Types.h"
#include "places/mapbooks/B8ManagerMapbook.h"

class TB8GuiListOptionForm;
class TQC;

enum TB8MapbookCommand {
    mbcNone = 0,
    mbcZoomMapTo,
    mbcChangeIconsColor,
    mbcChangeIconsColorByFolder,
    mbcChangeIconSize,
    mbcChangeIconSizeByFolder,
    mbcChangeIconTextFont,
    mbcLaunchFile,
    mbcExclusiveShowBookObjsFolder,
    mbcOpenBNDoc,
    mbcToggleCMI,
    mbcToggleMapNode,
    mbcToggleRenderLayer,
    mbcOpenBNDir,
    mbcUpdateFilePackage,
    mbcResumeUpdate,
    mbcClearUpdateLog,
    mbcCopyUpdateLog,
    mbcCopyInstallInfo,
    mbcCount
};

// The keyword of a command number ("" for 0 and outside the table).
const char* MapbookCommandKeyword(int command);
// The command number of a link text ("&" + keyword, alone or followed by a
// blank), 0 when none.
int FindMapbookCommand(const std::string& text);
// The text after the command's keyword, trimmed.
std::string MapbookCommandArgument(const std::string& text, int command);

// Icon sizes and choosing levels as the commands limit them.
int MapbookIconSize(const std::string& word);
void MapbookLevelAndSize(const std::string& argument, int& level, int& size);

class TB8MapbookCommandStrProcessor : public TB8CommandStrProcessor, public TB8MapbookCommandRunner {
public:
    TB8MapbookCommandStrProcessor();
    ~TB8MapbookCommandStrProcessor() override;

    // Finds the command and runs it; whether a page with macros is to be
    // shown again (false for an unknown command).
    bool Run(const std::string& text) override;
    void Execute(const std::string& text) override { Run(text); }

    // The open book's nodes (they live as long as the map-book controller);
    // a processor without them does nothing for the icon and folder commands.
    TQC* IconsNode = nullptr;
    TQC* MapObjectsNode = nullptr;
    TQC* DataRoot = nullptr;

    // ---- seams (defaults: the real dialogs, the desktop, message boxes)
    std::function<bool(TB8GuiListOptionForm& form)> RunListDialog;
    std::function<bool(TColor& colour)> RunColorDialog;
    // The font dialog's colour (the icon text colour).
    std::function<bool(TColor& colour)> RunFontDialog;
    std::function<bool(const std::string& url)> OpenUrl;
    std::function<void(const std::string& text)> OnError;

    TB8GuiListOptionForm* GetListForm();
    // Fills the list with the nodes `level` levels below the icons node and
    // lets the user choose; the chosen container, or none.
    TQC* ChooseNode(const std::string& caption, int level);

    // Runs the work with notifications of the node off, then switches them
    // on again and lets the maps re-render, also when the work throws (the
    // exception goes on to the caller).
    void Walk(TQC* node, const std::function<void()>& work);

    // Whether a page may open the name: a web address, or a file that the
    // document opener will check; Reason says why not.
    static bool IsWebAddress(const std::string& text);
    // The name resolved under one of the allowed folders ("" when outside).
    static std::string ContainedPath(const std::string& path, const std::vector<std::string>& roots);

private:
    bool ZoomMapTo(const std::string& argument);
    bool Recolour(TQC* target);
    void Resize(TQC* target, int size);
    bool LaunchFile(const std::string& argument);
    bool ExclusiveShowFolder(const std::string& argument);
    bool OpenDocument(const std::string& argument);
    bool ToggleCMI(const std::string& argument);
    bool ToggleMapNode(const std::string& argument);
    bool ToggleRenderLayer(const std::string& text);
    bool OpenFolder(const std::string& argument);
    bool UpdateFilePackage(const std::string& text);
    void Error(const std::string& text);

    std::unique_ptr<TB8GuiListOptionForm> ListForm;
    TColor FontColour = 0;
};
