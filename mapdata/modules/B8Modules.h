#pragma once
// The product's modules tree: vector modules holding the layers of the
// compiled containers, image modules, map-book modules, their folders and
// the root that rebuilds all of it from the catalogues.
#include <string>

#include "mapdata/modules/QCMapModules.h"

class TB8Module : public TQCMapModule {
    QC_DECLARE_CLASS(TB8Module)
public:
    using TQCMapModule::TQCMapModule;
};

class TB8VectorModule : public TB8Module {
    QC_DECLARE_CLASS(TB8VectorModule)
public:
    using TB8Module::TB8Module;
};

class TB8ImageModule : public TB8Module {
    QC_DECLARE_CLASS(TB8ImageModule)
public:
    using TB8Module::TB8Module;
};

class TB8MapModuleMapbook : public TQCMapModuleMapbook {
    QC_DECLARE_CLASS(TB8MapModuleMapbook)
public:
    using TQCMapModuleMapbook::TQCMapModuleMapbook;
};

class TB8MapbookModule : public TB8MapModuleMapbook {
    QC_DECLARE_CLASS(TB8MapbookModule)
public:
    using TB8MapModuleMapbook::TB8MapModuleMapbook;
    // The name when that file exists, else the locator's map-book search
    // for the bare name.
    void ResolveBookFile(const std::string& fileName, std::string& path) override;
    // 125 not found, 123 with a module code, else 90.
    int32_t GetImageIndex() const override;
};

class TB8ModuleFolder : public TQCVTVStoredTexts<TQCMapModulesFolder> {
    QC_DECLARE_CLASS(TB8ModuleFolder)
public:
    using TQCVTVStoredTexts<TQCMapModulesFolder>::TQCVTVStoredTexts;
};

class TB8ModulesRoot : public TQCMapModulesRoot {
    QC_DECLARE_CLASS(TB8ModulesRoot)
public:
    using TQCMapModulesRoot::TQCMapModulesRoot;
    // Empties the three folders (made on first need) and fills them from the
    // vector catalogue, the image catalogue and the map-book list.
    void Refresh(const std::string& filePrefix, bool offshore) override;

    TB8ModuleFolder* GetVectorFolder() const { return VectorFolder; }
    TB8ModuleFolder* GetImageFolder() const { return ImageFolder; }
    TB8ModuleFolder* GetMapbookFolder() const { return MapbookFolder; }

private:
    TB8ModuleFolder* VectorFolder = nullptr;
    TB8ModuleFolder* ImageFolder = nullptr;
    TB8ModuleFolder* MapbookFolder = nullptr;
};
