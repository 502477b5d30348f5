#pragma once
// The application controller of programs built on the item framework: over
// the controller base it makes the file database, the file I/O manager, the
// image modules and the data manager that owns the data roots; registers the
// roots' classes and files; loads every registered data file once the main
// window is on screen and saves the modified ones when the program closes.
//
// Made like the base: construction, then Initialize (through AccessInstance),
// which runs the steps that ask the class's virtual answers.
#include "foundation/app/QAppControl.h"
#include "foundation/base/QStrUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQCAbsManager;
class TQCECalculator;
class TQCFileDatabaseManager;
class TQCFileIOManager;
class TQCIntegrityChecker;
class TQCItem;
class TQCItemClass;


class TQCAppControl : public TQAppControl {
public:
    static TQCAppControl* Instance() { return dynamic_cast<TQCAppControl*>(TQAppControl::AccessInstance(0)); }

    TQCAppControl();
    ~TQCAppControl() override;
    void Initialize() override;

    // --- Answers of the class ---
    // The data manager's maker; none in the base.
    virtual TQCAbsManager* CreateDataManager() { return nullptr; }
    // The product's image module; none in the base.
    virtual std::unique_ptr<TQImageModule> CreateProductDataModule() { return nullptr; }
    // The framework's image module (item, tree-view and action images); the
    // window layer's installed forms make it (AppForms).
    virtual std::unique_ptr<TQImageModule> CreateDefDataModule();
    virtual bool UsesFileDatabase() { return true; }
    virtual bool UsesFileIOManager() { return true; }
    int32_t ConfigContainerId() override { return 0x51434E54; } // "QCNT"
    int32_t ConfigContainerCode() override { return 1; }
    std::string ConfigContainerFile() override;
    uint32_t Options() override { return TQAppControl::Options() | 0x1DFF; }
    std::string WorkingDir() override;
    // A TQCConfigManager.
    TQConfigManager* CreateConfigManager() override;
    virtual bool SkipFileRegistration(TQCItem* root) { return false; }

    // --- Steps ---
    // Starts the data manager (once); the controller stops it before it
    // releases it.
    void InitControlers() override;
    void ReadSettings(platform::Registry& key) override;
    void WriteSettings(platform::Registry& key) override;
    void PrepareForAppShow() override;
    void LoadAppData(bool all) override;
    void SaveAppData(bool ask, bool all) override;
    void CloseApp() override;
    void UpdateSaveAction(TQActionRef* action) override;
    virtual void DocumentChanged(bool all);

    // --- Finding items ---
    // The first registered root of that class code, else the first item with
    // that unique ID below the roots, in registration order.
    virtual TQCItem* FindItemById(int32_t id);
    // "0,<root ID>[,<item ID>][,#<index>...]..." (see the source); none on
    // any error.
    virtual TQCItem* FindItemByPath(const std::string& path);

    // --- Hooks of the features that search, calculate and act on items ---
    // The search preset that a criterion on the item takes; none here.
    virtual TQCItem* SearchPresetFor(TQCItem* item) { return nullptr; }
    // What acts for a criterion item; the item itself here.
    virtual TQCItem* CriteriaItemAction(TQCItem* item) { return item; }
    // The calculator window, made by the window layer's installed forms;
    // none without them.
    virtual std::unique_ptr<TQCECalculator> CreateCalculatorForm();

    // --- Registration ---
    void RegisterStructure(const TQCItemClass* cls, bool withChildClasses);
    void RegisterRootFile(TQCItem* root, const std::string& fileName, uint32_t flags);
    int ContainerCount() const { return static_cast<int>(containers_.size()); }
    TQCItem* Container(int index) const { return containers_.at(static_cast<size_t>(index)); }

    // --- Shared dialogs ---
    // The colour dialog's state, made on first use with its custom colours
    // read from the dialogs key; Execute runs it through the dialog service.
    TQColorDialogState& ColorDialog();
    bool ExecuteColorDialog();
    // The open dialog's state, made on first use; set up for a file kind
    // when one is given.
    TQOpenDialogState& OpenDialog(const TQFileKind* kind);

    // --- Reports of the class structure ---
    void DataNodeReport(const TQCItemClass* cls, TQStringList& list);
    void DataFieldsReport(const TQCItemClass* cls, TQStringList& list, bool withClassNames = false);

    // The shared point buffer (524280 bytes, made on first use and kept);
    // the capacity answered is 65535 points of two 32-bit integers: callers
    // count points in unsigned 16 bits.
    void ScratchBuffer(int32_t*& buffer, int& capacity);

    TQCAbsManager* DataManager() const { return dataManager_; }
    TQCFileDatabaseManager* FileDatabase() const { return fileDatabase_; }
    TQCFileIOManager* FileIO() const { return fileIO_; }
    TQCIntegrityChecker* IntegrityChecker() const { return integrityChecker_.get(); }
    TQImageListRef* Images() const { return images_; }
    TQImageListRef* TreeImages() const { return treeImages_; }
    TQImageModule* DefaultModule() const { return defaultModule_.get(); }
    TQImageModule* ProductModule() const { return productModule_.get(); }

private:
    void MergeProductImages();

    TQCAbsManager* dataManager_ = nullptr;
    TQCFileDatabaseManager* fileDatabase_ = nullptr;
    TQCFileIOManager* fileIO_ = nullptr;
    std::unique_ptr<TQCIntegrityChecker> integrityChecker_;
    std::vector<TQCItem*> containers_;
    std::unique_ptr<TQImageModule> defaultModule_;
    std::unique_ptr<TQImageModule> productModule_;
    TQImageListRef* images_ = nullptr;
    TQImageListRef* treeImages_ = nullptr;
    std::unique_ptr<TQColorDialogState> colorDialog_;
    std::unique_ptr<TQOpenDialogState> openDialog_;
    std::unique_ptr<int32_t[]> scratch_;
    std::vector<int16_t> registeredCodes_;
    bool initialized_ = false;
    bool managerStarted_ = false;
};
