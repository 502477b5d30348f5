#pragma once
// Containers of the object model: TQC owns an ordered list of child items;
// TQCRoot is the root of a data tree, TQCPersistentChildren a root with one
// fixed child per allowed class, TQCShortcut an item standing for another.
#include "foundation/objects/QCItem.h"

class TQCTraveler;

class TQC : public TQCItem {
    QC_DECLARE_CLASS(TQC)
public:
    enum { piItems = 2, PropertyCountOfTQC = 3 };

    TQC(TQC* parent, int32_t id, std::string name);
    ~TQC() override;

    // ---- children and their order
    int GetChildCount() const override { return static_cast<int>(Children.size()); }
    // Raises EQSError for an index outside the list.
    TQCItem* GetChild(int index) const;
    // The item's index; else the first shortcut child standing for it; else,
    // for a shortcut, its target's index; -1 otherwise.
    int IndexOfChild(const TQCItem* item) const;
    virtual TQCItem* CreateChild(int16_t classCode, int index, bool assignID);
    virtual TQCItem* AddChild(int16_t classCode);
    TQCItem* AddChildOfClass(const TQCItemClass* cls);
    TQCItem* AddChildByClassIndex(int index);
    TQCItem* AddAllowedChildOfClass(const TQCItemClass* cls);
    TQCItem* AddAllowedChildByIndex(int index);
    virtual std::string GetNewChildName(int16_t classCode) const;
    // Lists the item; with adopt the container owns it from now on.
    virtual int InsertChild(TQCItem* item, int index, bool adopt);
    int AdoptChild(std::unique_ptr<TQCItem> item, int index = -1);
    // Takes the entry out of the list without freeing the item (the caller
    // owns it afterwards). An entry that is a shortcut standing for the item
    // is removed and freed with it, so nothing is left unowned.
    virtual int RemoveChild(TQCItem* item, bool destroyingNotice);
    int MoveChild(TQCItem* item, int newIndex);
    virtual int ClearChildren();
    virtual void ClearContents();
    virtual bool StoresChildren() const { return true; }

    // ---- allowed child classes at the instance level
    virtual int GetAllowedChildClassCount() const;
    virtual const TQCItemClass* GetAllowedChildClass(int index) const;
    int IndexOfAllowedChildClass(const TQCItemClass* cls) const;
    const TQCItemClass* GetAllowedChildClassByCode(int16_t code) const;
    int IndexOfAllowedChildClassCode(int16_t code) const;
    // ... and at the class level
    const TQCItemClass* FindChildClassByCode(int16_t code) const;
    int IndexOfChildClass(const TQCItemClass* cls) const;

    // ---- sorting (each notifies 128 when it moved anything)
    void SortByName(bool descending);
    void SortByProperty(int index, bool descending);
    void SortByClassOrder(bool reversed);

    // ---- finding
    TQCItem* FindItemByID(int32_t id, bool recursive, bool bridges, bool links) override;
    TQCItem* FindItemByStoredID(int32_t id, bool recursive);
    TQCItem* FindChildByName(const std::string& name, bool caseSensitive, int start, bool recursive,
                             bool includeSelf);
    TQCItem* FindChildByNumber(int propertyIndex, int start, long double value, bool recursive);
    TQCItem* FindChildByClass(const TQCItemClass* cls, bool exact, bool recursive);
    TQCItem* FindNthChildOfClass(const TQCItemClass* cls, int n, bool exact);
    int CountChildrenOfClass(const TQCItemClass* cls) const;
    int CountItemsOfClass(const TQCItemClass* cls, bool exact) const;
    bool IsAncestorOf(const TQCItem* item, bool acrossBridges) const override;

    // ---- other operations
    bool GetExpanded() const { return Expanded; }
    virtual void SetExpanded(bool value, bool notify, bool recursive);
    bool GetChildrenBrowsable() const { return ChildrenBrowsable; }
    void SetStoredIDRecursive(int32_t value);
    int GetSelectedCount() const override;
    void CollectItems(std::vector<TQCItem*>& list) override;
    void CollectChildLines(TQItemLines& lines);
    void FillItemList(TQItemLines& lines, const TQCItemClass* cls, bool recursive, bool withParent,
                      bool clear);
    std::unique_ptr<TQCTraveler> GetTraveler();
    void AssignChildren(TQCItem* source, bool flag, int mode) override;
    void AssignNewUniqueID() override;
    void AfterLoad(bool failed) override;
    void SetNotifyDisabled(bool value) override;
    void BeginUpdate() override;
    void EndUpdate(bool propagate) override;
    void SetDepth(uint16_t depth) override;
    uint32_t GetCapabilities() const override;

    long double GetPropertyNumber(int index) override;
    std::string ExportChildrenXML() override;

    void Pack(TQPackWriter& out, bool storeAll, bool includeChildren, int32_t filter,
              bool forceChildren) override;
    int32_t GetPackedSize(bool storeAll, bool includeChildren, int32_t& entryCount, int32_t filter,
                          bool forceChildren) override;
    void Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker,
                bool& isContainer, bool& skipped, bool includeChildren, bool forceChildren) override;

protected:
    // A child record whose class could not be made; it is passed over.
    virtual void NoteUnknownChildRecord(int16_t classCode) {}

    friend class TQCItem;
    // Takes an item that is going away out of the list: only its own entry.
    void DetachChild(TQCItem* item);
    void InsertEntry(TQCItem* item, int index);
    bool StoresChildrenFor(bool force) const { return force || StoresChildren(); }

    bool Expanded = false;
    std::vector<TQCItem*> Children;
    bool ChildrenBrowsable = true;
};

class TQCRoot : public TQC {
    QC_DECLARE_CLASS(TQCRoot)
public:
    TQCRoot(TQC* parent, int32_t id, const std::string& name);
    int32_t GetPackFilter() const { return PackFilter; }
    void SetPackFilter(int32_t value) { PackFilter = value; }
    uint32_t GetCapabilities() const override { return TQC::GetCapabilities() | 1 | 32; }
    virtual std::string GetFileName() const { return std::string(); }
    virtual bool CanOfferFileName() const { return false; }
    virtual std::string GetOfferedFileName() const { return std::string(); }

protected:
    int32_t PackFilter = 0;
};

class TQCPersistentChildren : public TQCRoot {
    QC_DECLARE_CLASS(TQCPersistentChildren)
public:
    TQCPersistentChildren(TQC* parent, int32_t id, const std::string& name);
    void AfterConstruction() override;
    uint32_t GetCapabilities() const override { return TQCRoot::GetCapabilities() | 64; }
    int GetAllowedChildClassCount() const override { return 0; }
    const TQCItemClass* GetAllowedChildClass(int) const override { return nullptr; }
    TQCItem* CreateChild(int16_t classCode, int index, bool assignID) override;
    void ClearContents() override;
};

class TQCShortcut : public TQCRoot {
    QC_DECLARE_CLASS(TQCShortcut)
public:
    TQCShortcut(TQC* parent, int32_t id, const std::string& name);
    ~TQCShortcut() override;
    virtual TQCItem* GetTarget() const { return Target; }
    // The shortcut hears when its target goes and forgets it then.
    virtual void SetTarget(TQCItem* item);
    const std::string& GetParentPathText() const { return ParentPathText; }
    const std::string& GetTargetIDPath() const { return TargetIDPath; }
    int32_t GetImageIndex() const override;
    uint32_t GetCapabilities() const override { return TQCRoot::GetCapabilities() | 2 | 32 | 64 | 128; }

protected:
    std::string ParentPathText;
    TQCItem* Target = nullptr;
    int32_t TargetImageIndex = -1;
    std::string TargetIDPath;

private:
    void TargetChanged(TQObservedItem* item, TQObservedItem* origin, TQCChangeFlags flags);
};

// With recursive: the item (a container) and every container below it are
// expanded silently. Otherwise every ancestor is expanded, and with notify
// the item reports 512 when one of them was collapsed.
void ExpandAncestors(TQCItem* item, bool notify, bool recursive);

// The first item below the container (pre-order) with that object ID and,
// when a class is given, exactly that class.
TQCItem* FindItemByObjectID(TQC* container, int32_t objectID, const TQCItemClass* cls);

inline TQC* AsContainer(TQCItem* item) { return dynamic_cast<TQC*>(item); }
inline TQCShortcut* AsShortcut(const TQCItem* item) { return dynamic_cast<TQCShortcut*>(const_cast<TQCItem*>(item)); }
