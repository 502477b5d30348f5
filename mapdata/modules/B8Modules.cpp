/*
 * Defines the classes of the data modules tree and rebuilds its contents on request. The class
 * records state which classes may sit under which, from the root through folders down to modules
 * and their layer or image proxies. Refresh on the root keeps three fixed folders and has the
 * catalogue functions refill them. Map-book modules also work out where their book file lies and
 * pick an icon that shows whether it was found.
 */
#include "mapdata/modules/B8Modules.h"

#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/B8ModuleCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "platform/core/Files.h"

// Has no code, caption or icon of its own: it is the common parent of the vector and image
// modules, while map-book modules descend from a separate branch. The records below name classes
// by function address, without calling it, which lets TB8ModuleFolder list itself as a child.
QC_DEFINE_CLASS(TB8Module, {.Name = "TB8Module", .Parent = &TQCMapModule::StaticClass})

QC_DEFINE_CLASS(TB8VectorModule, {
    .Name = "TB8VectorModule",
    .Parent = &TB8Module::StaticClass,
    .Code = 21282,
    .Caption = "Vector Module",
    .ImageIndex = 88,
    .ChildClasses = std::vector<TQCClassRef>{&TDMOLayerProxy::StaticClass, &TDMOLayerFolderProxy::StaticClass},
})

QC_DEFINE_CLASS(TB8ImageModule, {
    .Name = "TB8ImageModule",
    .Parent = &TB8Module::StaticClass,
    .Code = 21283,
    .Caption = "Image Module",
    .ImageIndex = 89,
    .ChildClasses = std::vector<TQCClassRef>{&TQMOGeoImageProxy::StaticClass, &TQGeoImageProxyFolder::StaticClass},
})

QC_DEFINE_CLASS(TB8MapModuleMapbook, {.Name = "TB8MapModuleMapbook", .Parent = &TQCMapModuleMapbook::StaticClass})

QC_DEFINE_CLASS(TB8MapbookModule, {
    .Name = "TB8MapbookModule",
    .Parent = &TB8MapModuleMapbook::StaticClass,
    .Code = 21284,
    .Caption = "Mapbook Module",
    .ImageIndex = 90,
    .ChildClasses = std::vector<TQCClassRef>{},
})

QC_DEFINE_CLASS(TB8ModuleFolder, {
    .Name = "TB8ModuleFolder",
    .Parent = &TQCMapModulesFolder::StaticClass,
    .Code = 21281,
    .Caption = "Data Module Folder",
    .ImageIndex = 87,
    .ChildClasses = std::vector<TQCClassRef>{&TB8ModuleFolder::StaticClass, &TB8VectorModule::StaticClass,
                                             &TB8ImageModule::StaticClass, &TB8MapbookModule::StaticClass},
})

QC_DEFINE_CLASS(TB8ModulesRoot, {
    .Name = "TB8ModulesRoot",
    .Parent = &TQCMapModulesRoot::StaticClass,
    .Code = 21280,
    .Caption = "Data Modules",
    .ImageIndex = 86,
    .ChildClasses = std::vector<TQCClassRef>{&TB8ModuleFolder::StaticClass},
})

void TB8MapbookModule::ResolveBookFile(const std::string& fileName, std::string& path) {
    // An existing file is taken as given. Otherwise the folder part is dropped and only the bare
    // name is searched for, so a book moved to another folder can still be found. An empty name
    // goes to the search too, and path is overwritten either way.
    if (!fileName.empty() && platform::FileExists(fileName)) {
        path = fileName;
        return;
    }
    path = TQControlerIO::Instance()->FindMapBookFile(ExtractFileName(fileName));
}

int32_t TB8MapbookModule::GetImageIndex() const {
    auto* self = const_cast<TB8MapbookModule*>(this);
    // A missing book takes precedence over a module code: with both, the icon is 125, not 123. The
    // 90 repeats the class's own ImageIndex.
    if (!self->IsBookFound()) return 125;
    return HasModuleCode() ? 123 : 90;
}

void TB8ModulesRoot::Refresh(const std::string& filePrefix, bool offshore) {
    // The folder pointers are kept between calls, so this branch relies on the folders still being
    // children of the root. Only their contents are emptied; the folder items themselves stay.
    if (VectorFolder && ImageFolder && MapbookFolder) {
        for (TB8ModuleFolder* folder : {VectorFolder, ImageFolder, MapbookFolder}) folder->ClearChildren();
    } else {
        // If even one folder is missing, everything under the root goes and all three are made
        // anew, so none can appear twice.
        ClearChildren();
        auto add = [this](const char* caption) {
            auto* folder = static_cast<TB8ModuleFolder*>(AddChildOfClass(&TB8ModuleFolder::StaticClass()));
            folder->SetDisplayName(caption);
            return folder;
        };
        VectorFolder = add("Vector Modules");
        ImageFolder = add("Image Modules");
        MapbookFolder = add("Mapbooks");
    }
    FillVectorModules(VectorFolder, &TB8VectorModule::StaticClass(), filePrefix, offshore);
    // The demo map of New Zealand, installed with the program.
    FillDemoModule(VectorFolder, &TB8VectorModule::StaticClass(), filePrefix);
    FillImageModules(ImageFolder, &TB8ModuleFolder::StaticClass(), &TB8ImageModule::StaticClass(), filePrefix);
    FillMapBooks(MapbookFolder, filePrefix);
}
