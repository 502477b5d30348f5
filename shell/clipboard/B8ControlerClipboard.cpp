/*
 * Handles two separate things: coordinate lines, gathered as text for the system clipboard, and a
 * copied map item or single map object, held inside the program for pasting. A single object is
 * kept as a small map data block of its own in Object, while whole items go to the shared
 * controller behind Items(). ObjectUsed tells the paste methods which of the two applies, with 0
 * meaning Items(). Registered handlers are asked before the built-in behaviour and can take over a
 * step.
 */
#include "shell/clipboard/B8ControlerClipboard.h"

#include <cmath>

#include "foundation/base/QSError.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "mapdata/trees/QMapGrids.h"
#include "platform/gui/Beeper.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Timer.h"
#include "foundation/objects/QCCopyPasteControler.h"

namespace {

// 0 stands for no known projection, which is also the answer for items that are not a
// TQMOProxyBase. PasteObject does not convert when either side is 0.
uint8_t ProjectionOf(TQCItem* item) {
    auto* proxy = dynamic_cast<TQMOProxyBase*>(item);
    return proxy ? proxy->GetProjection() : 0;
}

bool IsShapeKind(uint8_t kind) {
    return kind == mokPolygon || kind == mokPolyline || kind == mokPolypoint || kind == mokPoints;
}
bool IsTextKind(uint8_t kind) { return kind == mokStretchedText || kind == mokTextPoints; }
constexpr uint8_t kIconKind = 5;

std::string DisplayText(TPoint point) {
    auto* p = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
    return p ? p->FormatCoordinate(point) : std::string();
}

} // namespace

// Request 0 may return null, 1 creates on demand, and 2 destroys the instance with its gathered
// lines and registered handlers.
TB8ControlerClipboard* TB8ControlerClipboard::AccessInstance(int Request) {
    static std::unique_ptr<TB8ControlerClipboard> instance;
    switch (Request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerClipboard>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(Request) + " in AccessInstance");
    }
}

TB8ControlerClipboard::TB8ControlerClipboard() : ClearTimer(std::make_unique<platform::TTimer>()) {
    // One second; AddLine and SetAutoClear switch the timer on when there are lines to clear.
    ClearTimer->SetInterval(1000);
    ClearTimer->OnTimer = [this](platform::TTimer*) { ClearTimerFired(); };
}

TB8ControlerClipboard::~TB8ControlerClipboard() = default;

TQCCopyPasteControler* TB8ControlerClipboard::Items() { return TQCCopyPasteControler::Instance(); }

// ---- coordinate lines ------------------------------------------------------------------------

void TB8ControlerClipboard::SetAutoClear(bool On) {
    if (On == AutoClear) return;
    AutoClear = On;
    if (On && !Lines.empty()) ClearTimer->SetEnabled(true);
}

void TB8ControlerClipboard::SetAutoCopy(bool On) {
    if (On == AutoCopy) return;
    AutoCopy = On;
    // Lines gathered while the option was off are copied at once, without waiting for the next
    // one.
    if (On && !Lines.empty()) CopyLines();
}

// Every line gets its own line end, so A and B give "A\r\nB\r\n". With no lines the system
// clipboard keeps what it has.
bool TB8ControlerClipboard::CopyLines() {
    if (Lines.empty()) return false;
    std::string text;
    for (const std::string& line : Lines) text += line + "\r\n";
    platform::SetClipboardText(text);
    return true;
}

// Works as a single shot by switching its own timer off. Only the gathered lines go; the text
// already on the system clipboard stays.
void TB8ControlerClipboard::ClearTimerFired() {
    Lines.clear();
    ClearTimer->SetEnabled(false);
}

void TB8ControlerClipboard::AddLine(const std::string& Text, bool AllowBeep) {
    Lines.push_back(Text);
    // The first line of a new batch sounds different from the ones added to it.
    if (AllowBeep && Beep) platform::Beep(Lines.size() == 1 ? 2000 : 100, 30);
    if (AutoCopy) CopyLines();
    // Switching off and on again starts a new wait with each line, so locations copied in quick
    // succession gather into one text and the batch ends after a second without a new one.
    ClearTimer->SetEnabled(false);
    if (AutoClear && !Lines.empty()) ClearTimer->SetEnabled(true);
}

void TB8ControlerClipboard::CopyLocation(TPoint Point, bool AllowBeep) {
    std::string text = FormatPoint ? FormatPoint(Point) : DisplayText(Point);
    AddLine(text, AllowBeep);
}

void TB8ControlerClipboard::CopyLocationDetails(TPoint Point, bool AllowBeep, bool WithSheetName, double Height) {
    std::string text = FormatPoint ? FormatPoint(Point) : DisplayText(Point);
    // A height of 123.6 adds ",124m". NaN or infinity means there is no height, and nothing is
    // added.
    if (std::isfinite(Height)) text += "," + std::to_string(static_cast<long long>(std::nearbyint(Height))) + "m";
    if (WithSheetName) {
        std::string sheet;
        if (SheetNameAt) {
            sheet = SheetNameAt(Point);
        } else if (auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0))) {
            if (TQMapGridCell* cell = GridsFindCellAt(manager->GetMapGridsRoot(), Point, true))
                sheet = cell->GetDisplayName();
        }
        text += " " + sheet;
    }
    AddLine(text, AllowBeep);
}

// ---- items and objects -----------------------------------------------------------------------

void TB8ControlerClipboard::RegisterHandler(const void* Owner, TB8ClipboardHandlers H) {
    // Handlers are asked in the order they were registered, and one owner may register several.
    Handlers.push_back({Owner, std::move(H)});
}

void TB8ControlerClipboard::UnregisterHandlers(const void* Owner) {
    std::erase_if(Handlers, [Owner](const TB8ControlerRegisteredHandler& h) { return h.Owner == Owner; });
}

// Index picks one object of a collection, counted from 0; a negative Index, or an item that is no
// collection, copies the item as a whole. The old contents are dropped before anything is tried,
// so a failed copy leaves nothing stale to paste.
bool TB8ControlerClipboard::Copy(TQCItem* Item, int32_t Index) {
    Source = nullptr;
    ObjectUsed = 0;
    Projection = 0;
    Items()->Clear();
    for (auto& h : Handlers)
        if (h.Handlers.BeforeCopy) h.Handlers.BeforeCopy(Item);
    // Stops at the first handler that takes the item, so later ones are not asked.
    auto handlersCopy = [&] {
        for (auto& h : Handlers)
            if (h.Handlers.Copy && h.Handlers.Copy(Item, Index)) return true;
        return false;
    };
    // ObjectUsed stays 0 and Items() stays empty here, so what can be pasted is then up to the
    // handlers.
    if (handlersCopy()) {
        Source = Item;
        return true;
    }
    if (!Item) return false;
    bool copied = false;
    auto* collection = dynamic_cast<TQCBaseMO*>(Item);
    if (collection && Index >= 0) {
        if (handlersCopy()) {
            copied = true;
        } else if (Index < collection->GetObjectCount()) {
            const uint8_t* block = collection->GetBlock();
            // The block counts its objects from 1 and Index from 0, hence the + 1 here and for the
            // data below.
            const uint8_t* entry = GetMapObjectEntry(block, Index + 1);
            const int32_t length = GetMapObjectDataLength(entry);
            const uint32_t size = static_cast<uint32_t>(length) + 64;
            // The buffer grows with 1000 bytes to spare and does not shrink: 100 bytes of data
            // need 164 and allocate 1164. Its size therefore says nothing about the contents;
            // ObjectUsed does.
            if (Object.size() < size) Object.resize(static_cast<size_t>(length) + 1064);
            InitMapDataBlock(Object.data(), size, GetMapObjectBounds(entry), 1, 0);
            std::copy(entry, entry + MapObjectEntrySize, Object.data() + MapDataHeaderSize);
            // The entry was copied as it stood in the source block; this field is reset for the
            // new block, which holds just one object.
            WriteBlockUInt32(Object.data() + MapDataHeaderSize + 24, 0);
            const uint8_t* data = GetMapObjectData(block, Index + 1);
            std::copy(data, data + length, Object.data() + 64);
            ObjectUsed = size;
            // The object keeps the projection it was drawn in, so a paste
            // elsewhere can bring it into the target's.
            Projection = ProjectionOf(collection);
            copied = true;
        }
    } else {
        Items()->CopyItem(Item, 2);
        copied = Items()->HeldCount() > 0;
    }
    Source = Item;
    return copied;
}

// Call only while ObjectUsed is not 0, as the kind is read from the buffer. Shapes and texts need
// exactly their own layer class, while icons also accept classes derived from TQMOIconProxy.
bool TB8ControlerClipboard::ObjectFits(TQCItem* Item) const {
    const uint8_t kind = GetMapObjectKind(Object.data(), 1);
    const TQCItemClass* cls = &Item->ClassType();
    if (IsShapeKind(kind)) return cls == &TB8UserQMO::StaticClass();
    if (IsTextKind(kind)) return cls == &TB8UserTextQMO::StaticClass();
    if (kind == kIconKind) return cls->InheritsFrom(&TQMOIconProxy::StaticClass());
    return false;
}

bool TB8ControlerClipboard::CanPaste(TQCItem* Item) {
    if (!Item) return false;
    for (auto& h : Handlers)
        if (h.Handlers.CanPaste && h.Handlers.CanPaste(Item)) return true;
    if (ObjectUsed == 0) {
        // Held icons are decided here and not by the shared controller: only an item whose class
        // is exactly TB8UserIconFolder takes them.
        const TQCItemClass* held = Items()->HeldClass();
        if (held && held->InheritsFrom(&TQMOIconProxy::StaticClass()))
            return Items()->HeldCount() > 0 && &Item->ClassType() == &TB8UserIconFolder::StaticClass();
        return Items()->CanPasteItem(Item, 1) != 0;
    }
    return ObjectFits(Item);
}

// Returns 4 when the object was added and 0 when not, with the reason in Error.
int TB8ControlerClipboard::PasteObject(TQCBaseMO* Target) {
    // Works on a copy of the used bytes, because the conversion changes the block; the held object
    // stays as copied and can be pasted again into another projection.
    std::vector<uint8_t> block(Object.begin(), Object.begin() + ObjectUsed);
    const uint8_t to = ProjectionOf(Target);
    if (Projection != 0 && to != 0 && to != Projection) {
        if (!TB8ControlerDataConversion::Instance()->ReprojectMapData(block, Projection, to)) {
            Error = "The object cannot be converted into the projection of " + Target->GetDisplayName() + ".";
            return 0;
        }
    }
    // Has to be read before the append, after which the target is no longer empty.
    const bool wasEmpty = Target->GetObjectCount() == 0;
    if (!Target->AppendMapData(block.data(), false)) {
        Error = "The object cannot be added to " + Target->GetDisplayName() + ".";
        return 0;
    }
    // An empty layer takes the object's projection with its first object.
    if (to == 0 && Projection != 0 && wasEmpty)
        if (auto* proxy = dynamic_cast<TQMOProxyBase*>(Target)) proxy->SetProjection(Projection, false);
    // Sent last, so listeners find both the new object and the layer's final projection.
    Target->Notify(Target, cfChildAdded, true);
    return 4;
}

// Asks CanPaste itself, so callers need not. A refusal there returns 0 with Error empty; a handler
// that returns 0 passes the item on to the next one and finally to the built-in paste.
int TB8ControlerClipboard::Paste(TQCItem* Item) {
    Error.clear();
    if (!CanPaste(Item)) return 0;
    for (auto& h : Handlers)
        if (h.Handlers.Paste)
            if (int result = h.Handlers.Paste(Item)) return result;
    if (ObjectUsed == 0) return Items()->PasteItem(Item, 1);
    auto* target = dynamic_cast<TQCBaseMO*>(Item);
    return target ? PasteObject(target) : 0;
}

// A handler's nonzero kind wins. Otherwise 1 means a single object, 2 means whole items and 0
// means nothing to paste.
int TB8ControlerClipboard::PasteKind() {
    for (auto& h : Handlers)
        if (h.Handlers.PasteKind)
            if (int kind = h.Handlers.PasteKind()) return kind;
    if (ObjectUsed != 0) return 1;
    if (Items()->HeldCount() > 0) return 2;
    return 0;
}

// Null for a single object as well, since Copy has emptied Items() before storing it.
const TQCItemClass* TB8ControlerClipboard::PasteSource() {
    for (auto& h : Handlers)
        if (h.Handlers.PasteSource)
            if (const TQCItemClass* cls = h.Handlers.PasteSource()) return cls;
    return Items()->HeldCount() > 0 ? Items()->HeldClass() : nullptr;
}

const std::vector<uint8_t>* TB8ControlerClipboard::PasteItem(int32_t Index) {
    // Only kind 2 has data by index. A handler that reports 2 may supply the data itself, and
    // without an answer the shared controller is asked.
    if (PasteKind() != 2) return nullptr;
    for (auto& h : Handlers)
        if (h.Handlers.PasteItem)
            if (const auto* data = h.Handlers.PasteItem(Index)) return data;
    return Items()->HeldData(Index);
}
