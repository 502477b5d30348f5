#pragma once
// The product's clipboard: coordinate lines from the map's copy-location
// gesture (on the system clipboard as text, forgotten a second after the
// last), and copy and paste of items and single map objects between the
// user-data trees, with paste handlers that other controllers register.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"
#include "mapdata/objects/MapGeomTypes.h"

class TQCItem;
class TQCItemClass;
class TQCBaseMO;
class TQCCopyPasteControler;
namespace platform {
class TTimer;
}

// Handlers one owner registers; each is optional.
struct TB8ClipboardHandlers {
    std::function<void(TQCItem* Item)> BeforeCopy;
    std::function<int()> PasteKind;
    std::function<const TQCItemClass*()> PasteSource;
    std::function<bool(TQCItem* Item, int32_t Index)> Copy;
    std::function<bool(TQCItem* Item)> CanPaste;
    std::function<int(TQCItem* Item)> Paste;
    std::function<const std::vector<uint8_t>*(int32_t Index)> PasteItem;
};

struct TB8ControlerRegisteredHandler {
    const void* Owner = nullptr;
    TB8ClipboardHandlers Handlers;
};

class TB8ControlerClipboard {
public:
    static TB8ControlerClipboard* AccessInstance(int Request);
    static TB8ControlerClipboard* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }

    TB8ControlerClipboard();
    ~TB8ControlerClipboard();

    // ---- coordinate lines
    bool GetAutoClear() const { return AutoClear; }
    bool GetAutoCopy() const { return AutoCopy; }
    void SetAutoClear(bool On);
    void SetAutoCopy(bool On);
    bool Beep = true;
    void CopyLocation(TPoint Point, bool AllowBeep);
    // The point's line with ",<height>m" (none when Height is NaN: no model
    // there) and, when asked, a blank and the map sheet under the point.
    void CopyLocationDetails(TPoint Point, bool AllowBeep, bool WithSheetName, double Height);
    bool CopyLines();
    const TQStringList& GetLines() const { return Lines; }
    // The point in the current display system; the projection controller's
    // text when not set.
    std::function<std::string(TPoint)> FormatPoint;
    // The map-sheet cell name at a point; the map grids' when not set.
    std::function<std::string(TPoint)> SheetNameAt;

    // ---- items and objects
    void RegisterHandler(const void* Owner, TB8ClipboardHandlers Handlers);
    void UnregisterHandlers(const void* Owner);
    bool Copy(TQCItem* Item, int32_t Index);
    bool CanPaste(TQCItem* Item);
    // 0 nothing, 3 items pasted as children, 4 a map object appended.
    int Paste(TQCItem* Item);
    // 0 nothing, 1 a map object, 2 items.
    int PasteKind();
    const TQCItemClass* PasteSource();
    const std::vector<uint8_t>* PasteItem(int32_t Index);

    TQCItem* LastSource() const { return Source; }
    // The buffered object: a one-object block, and the projection it is in.
    const std::vector<uint8_t>& ObjectBuffer() const { return Object; }
    uint32_t ObjectSize() const { return ObjectUsed; }
    uint8_t ObjectProjection() const { return Projection; }
    // Why the last paste of an object was refused; empty otherwise.
    const std::string& LastError() const { return Error; }

private:
    void AddLine(const std::string& Text, bool AllowBeep);
    void ClearTimerFired();
    TQCCopyPasteControler* Items();
    bool ObjectFits(TQCItem* Item) const;
    int PasteObject(TQCBaseMO* Target);

    TQStringList Lines;
    std::unique_ptr<platform::TTimer> ClearTimer;
    std::vector<TB8ControlerRegisteredHandler> Handlers;
    bool AutoClear = true;
    bool AutoCopy = true;
    TQCItem* Source = nullptr;
    std::vector<uint8_t> Object;
    uint32_t ObjectUsed = 0;
    uint8_t Projection = 0;
    std::string Error;
};
