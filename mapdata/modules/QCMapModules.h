#pragma once
// The modules tree: the installed data the program can draw, rebuilt (never
// stored) from the built-in catalogues and the map-book list. Its root holds
// a folder of vector modules, one of image modules and one of map books.
#include <cstdint>
#include <string>

#include "foundation/objects/QCVTV.h"

class TQCMapModule : public TQCVTVFolder {
    QC_DECLARE_CLASS(TQCMapModule)
public:
    enum { piModuleID = TQC::PropertyCountOfTQC, piModuleCode, PropertyCountOfTQCMapModule };
    using TQCVTVFolder::TQCVTVFolder;

    int32_t GetModuleID() const { return ModuleID; }
    void SetModuleID(int32_t value);
    int32_t GetModuleCode() const { return ModuleCode; }
    void SetModuleCode(int32_t value);
    bool HasModuleCode() const { return ModuleCode > 0; }
    bool GetDataMissing() const { return DataMissing; }
    void SetDataMissing(bool value) { DataMissing = value; }
    virtual bool IsDisabled() { return DataMissing; }

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t ModuleID = -1;
    int32_t ModuleCode = -1;
    bool DataMissing = false;
};

// A map book: one archive file, found as named or through the locator.
class TQCMapModuleMapbook : public TQCVTVStoredTexts<TQCMapModule> {
    QC_DECLARE_CLASS(TQCMapModuleMapbook)
public:
    enum {
        // Index 5 is kept free (listed, never stored) so that the file name
        // keeps its index 6.
        piReserved = PropertyCountOfTQCMapModule,
        piFileName,
        PropertyCountOfTQCMapModuleMapbook
    };
    using TQCVTVStoredTexts<TQCMapModule>::TQCVTVStoredTexts;

    const std::string& GetFileName() const { return FileName; }
    void SetFileName(const std::string& name);
    // Where a book file of that name lies; the base knows of none.
    virtual void ResolveBookFile(const std::string& fileName, std::string& path) { path.clear(); }
    // Computed once: the file as named, else the resolved path (which then
    // replaces the name silently).
    bool IsBookFound();
    // First call: the module code from the book's header, the data-missing
    // mark from "not found"; the answer is kept.
    bool IsDisabled() override;
    bool IsDisabledCached() { return IsDisabled(); }
    bool GetOpened() const { return Opened; }
    // The info text follows: "Open" while set, empty otherwise.
    void SetOpened(bool value);

    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    std::string FileName;
    bool Opened = false;
    int8_t FoundCache = -1;    // -1 not asked yet
    int8_t DisabledCache = -1; // -1 not asked yet
};

class TQCMapModulesFolder : public TQCMapModule {
    QC_DECLARE_CLASS(TQCMapModulesFolder)
public:
    using TQCMapModule::TQCMapModule;
};

class TQCMapModulesRoot : public TQCVTVRoot {
    QC_DECLARE_CLASS(TQCMapModulesRoot)
public:
    using TQCVTVRoot::TQCVTVRoot;
    // Rebuilds the tree for the projection's data-file prefix; Offshore is
    // set when rendering in Web Mercator.
    virtual void Refresh(const std::string& filePrefix, bool offshore) {}
};
