#include "display/painters/B8PaintersInstall.h"

#include <gtest/gtest.h>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/styles/B8ControlerScheme.h"

// The concrete renderers win also over a base instance made before the
// install; the map-style controller exists afterwards.
TEST(PaintersInstall, InstallsTheConcreteRenderers) {
    TQControlerRenderVectorBase::Instance();
    InstallRenderers();
    EXPECT_NE(dynamic_cast<TQControlerRenderVector*>(TQControlerRenderVectorBase::AccessInstance(0)), nullptr);
    EXPECT_NE(dynamic_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::AccessInstance(0)), nullptr);
    EXPECT_NE(TB8ControlerScheme::AccessInstance(0), nullptr);
    TB8ControlerScheme::ReleaseInstance();
    TB8ControlerRenderIconBase::ReleaseInstance();
    TQControlerRenderVectorBase::ReleaseInstance();
}
