/*
 * Composes the names of the demo data's container and members, and adds the demo module with one
 * item per table row. The layers go through the vector catalogue's AddLayer, so they become the
 * same kind of item as those of the installed modules.
 */
#include "mapdata/modules/B8DemoCatalogue.h"

#include "foundation/objects/QCContainer.h"
#include "mapdata/modules/B8ModuleCatalogue.h"
#include "mapdata/modules/QCMapModules.h"

std::string DemoContainerName(const std::string& filePrefix) { return filePrefix + "BNDemo.cme"; }

std::string DemoLayerFileName(const std::string& filePrefix, const std::string& area, const std::string& baseName) {
    return filePrefix + area + "Demo" + baseName + ".dmx";
}

TQStringList DemoLayerFileNames(const std::string& filePrefix, const std::string& baseName) {
    TQStringList names;
    for (const char* area : cB8DemoAreas) names.push_back(DemoLayerFileName(filePrefix, area, baseName));
    return names;
}

void FillDemoModule(TQC* folder, const TQCItemClass* moduleClass, const std::string& filePrefix) {
    auto* module = static_cast<TQCMapModule*>(folder->CreateChild(moduleClass->GetClassCode(), -1, true));
    module->SetDisplayName(cB8DemoModuleCaption);
    module->SetModuleID(cB8DemoModuleID);
    module->SetModuleCode(-1);
    TB8VectorCatalogue c(filePrefix, false);
    for (const TB8DemoLayer& row : cB8DemoLayers) {
        // Presetting the counter makes AddLayer hand out the table's own id: Land gets 600001,
        // Lakes 600002.
        c.Counter = row.UniqueID;
        c.AddLayer(module, {row.Caption, row.LayerID, row.Flags}, DemoLayerFileNames(filePrefix, row.BaseName));
    }
}
