#include "output/B8OutputInstall.h"

#include "output/animation/B8AnimationActions.h"
#include "output/print/B8ControlerPrinting.h"
#include "output/profile/B8Controler2DProfile.h"
#include "shell/mainwindow/B8GuiMainFm.h"

void InstallOutputServices() {
    InstallPrintingFeature();
    InstallProfileFeature();
    MainFormSubsystemSteps().InstallActionEffects["output.animation"] = InstallAnimationActionEffects;
}
