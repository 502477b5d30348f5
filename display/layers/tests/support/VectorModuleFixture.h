#pragma once
// A small installed vector module for drawing tests: one container
// ("TMBNNIDyn.cme") written by the program's own writer, a modules tree
// with one vector module whose layers name the container's members, the
// shared render data bound to it, the concrete vector renderer, and a
// product render queue built through the element factory. Header-only so
// that the benchmarks can use it as well.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/modules/tests/support/DMOFixtures.h"
#include "mapdata/modules/tests/support/ModulesTestApp.h"
#include "platform/core/tests/support/TempDir.h"

namespace testsupport {

struct FixtureLayer {
    std::string Member;                  // container member name
    int32_t UniqueID = 0;
    std::unique_ptr<TDMOProxyRoot> Root; // the data set written as the member
    std::string ExtendedText;            // a label field makes the layer labelled
    int32_t Flags = 0;
};

class VectorModuleFixture {
public:
    TempDir Dir;
    ModulesTestApp* App = nullptr;
    TQControlerCME* Controler = nullptr;
    std::unique_ptr<TB8ModuleFolder> VectorModules = NewItem<TB8ModuleFolder>(nullptr, -1, "Vector Modules");
    TB8VectorModule* Module = nullptr;
    std::unique_ptr<TB8RenderQueue> Queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");

    VectorModuleFixture() {
        App = ModulesTestApp::Install(Dir.Path());
        platform::ForceDirectories(Dir / "user/CME");
        // A container controller of its own, as every other service here:
        // one left installed (the product's finds its containers through
        // the product's locator) would not find the fixture's container.
        TQCompiledFileControler::ReleaseInstance();
        Controler = TQControlerCME::Instance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        VectorModules->AdoptChild(NewItem<TB8VectorModule>(nullptr, -1, "Fixture Module"));
        Module = static_cast<TB8VectorModule*>(VectorModules->GetChild(0));
        Queue->SetSuspended(false);
        Queue->SetBackgroundColor(clWhite);
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderData::Instance()->Initialize(Queue.get(), VectorModules.get(), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr);
    }
    ~VectorModuleFixture() {
        Queue.reset();
        TB8ControlerRenderData::ReleaseInstance();
        VectorModules.reset();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQCompiledFileControler::ReleaseInstance();
        TQAppControl::ReleaseInstance();
    }

    // Whether the services the fixture installed are still the installed
    // ones, for programs that keep a fixture while other code installs its
    // own (the benchmarks). Told by what they hold, not by address alone: a
    // service made since may sit where one of these was freed.
    bool StillInstalled() const {
        TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
        if (!data || data->VectorModules != VectorModules.get() || data->RenderQueue != Queue.get()) return false;
        if (!dynamic_cast<TQControlerRenderVector*>(TQControlerRenderVectorBase::AccessInstance(0))) return false;
        auto* app = dynamic_cast<ModulesTestApp*>(TQAppControl::AccessInstance(0));
        if (!app || app != App || app->Root != Dir.Path()) return false;
        TQCompiledFileControler* files = TQCompiledFileControler::AccessInstance(0);
        if (!files || files != Controler || typeid(*files) != typeid(TQControlerCME)) return false;
        TDMXCompiledFileRef* ref = Controler->FindRef("TMBNNIDyn.cme");
        return ref && ref->GetPath().rfind(Dir.Path(), 0) == 0;
    }

    // Writes the container of the layers' members and adds the layers to the module.
    void Install(std::vector<FixtureLayer>& layers) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
        for (FixtureLayer& l : layers) {
            members.emplace_back(l.Member, BuildDataSetMember(l.Root.get(), TDMOCellTableForm::Chin));
            auto layer = NewItem<TDMOLayerProxy>(nullptr, -1, l.Member);
            layer->SetFileNames({l.Member});
            layer->SetUniqueLayerID(l.UniqueID);
            layer->SetLayerID(l.UniqueID);
            layer->SetExtendedText(l.ExtendedText);
            layer->SetPropertyFlags(l.Flags);
            Module->AdoptChild(std::move(layer));
        }
        WriteContainerFile(Dir / "user/CME/TMBNNIDyn.cme", members);
        Controler->Clear();
        Controler->AddFile("TMBNNIDyn.cme", kDMXSupportedVersion);
        Controler->OpenAll(false);
    }

    // A factory-made folder of the queue, and a factory-made element in it.
    TB8RenderElementFolder* AddFolder(const std::string& name) {
        auto* f = static_cast<TB8RenderElementFolder*>(Queue->AddChildByClassIndex(0));
        f->SetDisplayName(name);
        return f;
    }
    static TB8RenderElementDMOVectorLayer* AddLayerElement(TQC* folder, int32_t uniqueID, const std::string& name) {
        auto* e = static_cast<TB8RenderElementDMOVectorLayer*>(folder->AddChildByClassIndex(1));
        e->SetDisplayName(name);
        e->SetLayerID(uniqueID);
        return e;
    }
};

// A data set of one root (no cells) whose block is given, in its encoding.
inline std::unique_ptr<TDMOProxyRoot> SingleBlockDataSet(const TRect& bounds, const TQMOBlock& block,
                                                          uint8_t encoding = 0) {
    return BuildGridDataSet(bounds, {}, encoding, [&](int, const TRect&) { return block; });
}

// A world rectangle from its left, bottom, width and height (top above bottom).
inline TRect World(int32_t l, int32_t b, int32_t w, int32_t h) { return TRect{l, b + h, l + w, b}; }

} // namespace testsupport
