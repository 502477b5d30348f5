#pragma once
// Copy and paste of object-model items: packed copies of items of one class,
// pasted onto items (their values) or into containers (as new children).
#include <cstdint>
#include <string>
#include <vector>

class TQCItem;
class TQCItemClass;

class TQCCopyPasteControler {
public:
    static TQCCopyPasteControler* AccessInstance(int Request);
    static TQCCopyPasteControler* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }

    // Mode 2 packs the items with their children.
    void CopyItems(const std::vector<TQCItem*>& List, uint8_t Mode);
    void CopyItem(TQCItem* Item, uint8_t Mode) { CopyItems({Item}, Mode); }
    // Mode 0: onto the targets; mode 1: as new children of the first target.
    int CanPaste(const std::vector<TQCItem*>& Targets, int Mode) const;
    // 0 nothing, 1 pasted onto, 3 pasted as children.
    int Paste(const std::vector<TQCItem*>& Targets, int Mode);
    int CanPasteItem(TQCItem* Item, int Mode) const { return CanPaste({Item}, Mode); }
    int PasteItem(TQCItem* Item, int Mode) { return Paste({Item}, Mode); }

    int HeldCount() const { return static_cast<int>(Buffers.size()); }
    const TQCItemClass* HeldClass() const { return Held; }
    // None outside the range.
    const std::vector<uint8_t>* HeldData(int Index) const;
    const std::string& Name() const { return LastName; }
    uint8_t Mode() const { return HeldMode; }
    void Clear();

private:
    void UnpackInto(TQCItem* Target, const std::vector<uint8_t>& Data);
    const TQCItemClass* Held = nullptr;
    std::vector<std::vector<uint8_t>> Buffers;
    std::string LastName;
    uint8_t HeldMode = 0;
};
