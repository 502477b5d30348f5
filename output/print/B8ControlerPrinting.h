#pragma once
// The printing feature: the "Print..." command at the top of the File menu
// (Ctrl+P), the "Print" dialog, and on OK a copy of the render queue printed
// through the print engine at the options chosen.
#include <functional>
#include <memory>

#include "platform/core/Types.h"
#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TB8ManagerMapPrint;
class TB8MapPrintForm;
class TB8RenderSurfacePrint;
class TQMOBaseMapper;

class TB8ControlerPrinting : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget it; any other
    // request raises EQSError.
    static TB8ControlerPrinting* AccessInstance(int request);
    static TB8ControlerPrinting* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8ControlerPrinting();
    ~TB8ControlerPrinting() override;

    void Install() override { InstallActions(); }
    void Remove() override { RemoveActions(); }
    void InstallActions();
    void RemoveActions();

    // The dialog's result: 1 OK, 2 Cancel.
    int ShowPrintDialog(const TRect& viewRect);
    void ExecutePrint();

    TB8ManagerMapPrint* Manager();
    TB8MapPrintForm* Dialog() const { return dialog_.get(); }
    TB8RenderSurfacePrint* Surface() const { return surface_.get(); }
    QAction* PrintAction() const { return action_; }

    // The main map (the GUI controller's by default) and the modal run of
    // the dialog (exec by default): tests answer them.
    std::function<TQMOBaseMapper*()> MainMap;
    std::function<int(TB8MapPrintForm&)> RunDialog;

private:
    std::unique_ptr<TB8ManagerMapPrint> manager_;
    std::unique_ptr<TB8MapPrintForm> dialog_;
    std::unique_ptr<TB8RenderSurfacePrint> surface_;
    QAction* action_ = nullptr;
};

// Sets the printing feature's access function (at start-up, before the main
// window is made).
void InstallPrintingFeature();
