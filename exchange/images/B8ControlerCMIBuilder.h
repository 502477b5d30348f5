#pragma once
// The image builder feature: "Build CMI..." and "Import Aerial Photos..."
// at the end of the Tools menu, each opening its dialog modally.
#include <memory>

#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TB8GuiBuildCMIForm;
class TB8GuiImportAerialPhotosForm;

class TB8ControlerCMIBuilder : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget (the caller
    // frees it); others raise "Illegal request %d in AccessInstance".
    static TB8ControlerCMIBuilder* AccessInstance(int request);
    static TB8ControlerCMIBuilder* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request) { return AccessInstance(request); }

    TB8ControlerCMIBuilder();
    ~TB8ControlerCMIBuilder() override;

    void Install() override;
    void Remove() override;

    TB8GuiBuildCMIForm& BuildForm();
    TB8GuiImportAerialPhotosForm& ImportForm();
    QAction* BuildAction() const { return Actions[0]; }
    QAction* ImportAction() const { return Actions[1]; }

private:
    std::unique_ptr<TB8GuiBuildCMIForm> Build;
    std::unique_ptr<TB8GuiImportAerialPhotosForm> Import;
    QAction* Actions[2] = {};
};

// Sets the feature's access function (the program's start-up).
void InstallCMIBuilderFeature();
