/*
 * Connects the script interpreter to the program's item trees. Each session builds its own
 * library: the declarations give the script its types and signatures, and the bindings attach a
 * lambda to each bound name. A call on an item arrives with a host object, which is cast back to
 * its wrapper and then to the wrapped item; with an empty wrapper it does nothing or reads a zero
 * or empty value. Lookups make further wrappers through the session, which keeps them in one list,
 * so that deleting an item can empty those that point at it or below it.
 */
#include "extensions/scripting/B8ScriptClasses.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/QMOBaseMapper.h"
#include "platform/gfx/Bitmap32.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/images/B8Registries.h"

using namespace platform::script;

namespace {

// The first item of exactly that class with that object ID below Root,
// depth first.
TQCItem* FindExact(TQCItem* root, int32_t id, const TQCItemClass& cls) {
    // An item that is not a container ends the descent. The root itself is not compared, only what
    // lies below it.
    auto* c = dynamic_cast<TQC*>(root);
    if (!c) return nullptr;
    for (int i = 0; i < c->GetChildCount(); ++i) {
        TQCItem* child = c->GetChild(i);
        // Class objects are compared by address, so an item of a derived class with the same ID
        // does not match. A child is tested before its own subtree, and a match in that subtree
        // wins over later siblings.
        if (&child->ClassType() == &cls && child->GetObjectID() == id) return child;
        if (TQCItem* found = FindExact(child, id, cls)) return found;
    }
    return nullptr;
}

// The found item, else a new one appended to Container with that ID and the
// ID as its name.
template <class T>
T* FindOrAdd(TQCItem* root, TQCItem* container, int32_t id) {
    // The exact class match makes the static_cast valid. The search covers everything below root,
    // while a new item goes directly under container; the callers here pass the same item for
    // both.
    if (auto* found = static_cast<T*>(FindExact(root, id, T::StaticClass()))) return found;
    auto* c = dynamic_cast<TQC*>(container);
    // If container cannot hold children, or the new child is not a T, the result is null and the
    // callers wrap it as an empty object.
    if (!c) return nullptr;
    auto* item = dynamic_cast<T*>(c->AddChildOfClass(&T::StaticClass()));
    if (!item) return nullptr;
    item->SetObjectID(id);
    item->SetDisplayName(std::to_string(id));
    return item;
}

// Gives null when the script object is of another class, so callers test the result before using
// it.
template <class W>
W* Self(THostObject* self) {
    return dynamic_cast<W*>(self);
}

// Gives null in three cases: a wrapper of another class, an empty wrapper, and an item that is not
// a T. The bindings therefore need just one test before touching the item.
template <class T, class W>
T* ItemOf(THostObject* self) {
    W* w = Self<W>(self);
    return w ? dynamic_cast<T*>(w->Item) : nullptr;
}

// The message is dropped when there is no message controller; the callers have changed the item by
// then all the same.
void PostOverlayChanged(void* sender) {
    if (auto* bus = TB8ControlerMsg::AccessInstance(0)) bus->Post(sender, {msgMapOverlayChanged});
}

TValue Wrap(THostObject* o) { return o ? TValue::ObjectOf(o) : TValue(); }

// The display name of the wrapped item, read and written.
void BindName(TLibrary& lib, const char* cls, const char* prop) {
    // Casting to the base class lets markers, layers and folders share this code. An empty wrapper
    // reads as an empty string and ignores writes.
    lib.BindProperty(
        cls, prop,
        [](THostObject* self) {
            auto* w = dynamic_cast<TSCObject*>(self);
            return TValue::Str(w && w->Item ? w->Item->GetDisplayName() : std::string());
        },
        [](THostObject* self, const TValue& v) {
            auto* w = dynamic_cast<TSCObject*>(self);
            if (w && w->Item) w->Item->SetDisplayName(v.S);
        });
}

void BindDelete(TLibrary& lib, const char* cls, const char* method) {
    lib.BindMethod(cls, method, [](THostObject* self, std::vector<TValue>&) {
        auto* w = dynamic_cast<TSCObject*>(self);
        // DeleteItem also empties this wrapper, so a second delete through it finds no item and
        // does nothing.
        if (w && w->Item) w->Session.DeleteItem(w->Item);
        return TValue();
    });
}

// Declarations and bindings meet by name: a method declared here as SetPosition is bound as
// SETPOSITION, so a rename must be made in both places. The last argument of AddProperty is true
// for the two properties that are bound with a getter alone.
void Declare(TLibrary& lib) {
    lib.AddType("TPenStyle", "(psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)");
    lib.AddType("TPenMode", "(pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, "
                            "pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor)");
    lib.AddType("TBrushStyle", "(bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross)");
    lib.AddType("TColor", "integer");

    // The position in this list is the icon index that MARKERCOLOR reads and writes: mcBlue is 0
    // and mcPurple is 5.
    lib.AddType("TMarkerColor", "(mcBlue, mcGreen, mcYellow, mcOrange, mcRed, mcPurple)");
    lib.AddClass("TSCBrakonMapMarker", "TObject");
    lib.AddMethod("TSCBrakonMapMarker", "procedure SetPosition(PointX, PointY: Double)");
    lib.AddMethod("TSCBrakonMapMarker", "procedure DeleteMarker");
    lib.AddProperty("TSCBrakonMapMarker", "MARKERCOLOR", "TMarkerColor", false);
    lib.AddProperty("TSCBrakonMapMarker", "MARKERTEXT", "String", false);
    lib.AddProperty("TSCBrakonMapMarker", "MARKERNAME", "String", false);
    lib.AddClass("TSCBrakonMapMarkerFolder", "TObject");
    lib.AddMethod("TSCBrakonMapMarkerFolder", "function GetMarker(MarkerID: Integer): TSCBrakonMapMarker;");
    lib.AddMethod("TSCBrakonMapMarkerFolder", "procedure DeleteFolder");
    lib.AddProperty("TSCBrakonMapMarkerFolder", "FOLDERNAME", "String", false);
    lib.AddClass("TSCBrakonMapMarkerData", "TObject");
    lib.AddMethod("TSCBrakonMapMarkerData", "function FindMarker(MarkerID: Integer): TSCBrakonMapMarker;");
    lib.AddMethod("TSCBrakonMapMarkerData", "function GetFolder(FolderID: Integer): TSCBrakonMapMarkerFolder;");

    lib.AddClass("TSCBrakonUserMapDataLayer", "TObject");
    for (const char* m : {"procedure SetLineColor(RGBStr: String)", "procedure Update",
                          "procedure AddPoint(PointX, PointY: Double)", "procedure AddLine", "procedure AddShape",
                          "procedure DeleteLayer", "procedure DoChangeNotification"})
        lib.AddMethod("TSCBrakonUserMapDataLayer", m);
    lib.AddProperty("TSCBrakonUserMapDataLayer", "LINESTYLE", "TPenStyle", false);
    lib.AddProperty("TSCBrakonUserMapDataLayer", "LINEWIDTH", "Integer", false);
    lib.AddProperty("TSCBrakonUserMapDataLayer", "LINECOLOR", "Integer", false);
    lib.AddProperty("TSCBrakonUserMapDataLayer", "LAYERNAME", "String", false);
    lib.AddClass("TSCBrakonUserMapDataFolder", "TObject");
    lib.AddMethod("TSCBrakonUserMapDataFolder", "function GetLayer(LayerID: Integer): TSCBrakonUserMapDataLayer;");
    lib.AddMethod("TSCBrakonUserMapDataFolder", "procedure DeleteFolder");
    lib.AddProperty("TSCBrakonUserMapDataFolder", "FOLDERNAME", "String", false);
    lib.AddClass("TSCBrakonUserMapData", "TObject");
    lib.AddMethod("TSCBrakonUserMapData", "function FindLayer(LayerID: Integer): TSCBrakonUserMapDataLayer;");
    lib.AddMethod("TSCBrakonUserMapData", "function GetFolder(FolderID: Integer): TSCBrakonUserMapDataFolder;");

    lib.AddClass("TSCBrakonData", "TObject");
    lib.AddProperty("TSCBrakonData", "USERSHAPES", "TSCBrakonUserMapData", true);
    lib.AddProperty("TSCBrakonData", "MARKERS", "TSCBrakonMapMarkerData", true);
    lib.AddClass("TSCBrakonMap", "TObject");
    lib.AddMethod("TSCBrakonMap", "procedure ViewMoveTo(ViewCentreX: Double; ViewCentreY: Double)");

    lib.AddGlobal("BRAKONDATA", "TSCBrakonData");
    lib.AddGlobal("BRAKONMAP", "TSCBrakonMap");
}

void BindMarkers(TLibrary& lib) {
    lib.BindMethod("TSCBrakonMapMarker", "SETPOSITION", [](THostObject* self, std::vector<TValue>& a) {
        auto* m = ItemOf<TB8MapMarker, TSCBrakonMapMarker>(self);
        if (!m) return TValue();
        // Positions are compared after the conversion, so a move too small for a native unit posts
        // nothing: 12.34 and 12.31 both give 123.
        const TPoint p{ScriptToNative(a[0].D), ScriptToNative(a[1].D)};
        const TPoint old = m->GetPosition();
        if (p.X != old.X || p.Y != old.Y) {
            m->SetPosition(p);
            PostOverlayChanged(m);
        }
        return TValue();
    });
    BindDelete(lib, "TSCBrakonMapMarker", "DELETEMARKER");
    lib.BindProperty(
        "TSCBrakonMapMarker", "MARKERCOLOR",
        [](THostObject* self) {
            auto* m = ItemOf<TB8MapMarker, TSCBrakonMapMarker>(self);
            return TValue::Ord(m ? m->GetIconIndex() : 0);
        },
        [](THostObject* self, const TValue& v) {
            auto* m = ItemOf<TB8MapMarker, TSCBrakonMapMarker>(self);
            // Only the low seven bits are kept, which gives an index from 0 to 127.
            const int32_t index = int32_t(v.I & 127);
            if (m && m->GetIconIndex() != index) {
                m->SetIconIndex(index);
                PostOverlayChanged(m);
            }
        });
    lib.BindProperty(
        "TSCBrakonMapMarker", "MARKERTEXT",
        [](THostObject* self) {
            auto* m = ItemOf<TB8MapMarker, TSCBrakonMapMarker>(self);
            return TValue::Str(m ? m->GetText() : std::string());
        },
        [](THostObject* self, const TValue& v) {
            auto* m = ItemOf<TB8MapMarker, TSCBrakonMapMarker>(self);
            if (m && m->GetText() != v.S) {
                m->SetText(v.S);
                PostOverlayChanged(m);
            }
        });
    BindName(lib, "TSCBrakonMapMarker", "MARKERNAME");

    lib.BindMethod("TSCBrakonMapMarkerFolder", "GETMARKER", [](THostObject* self, std::vector<TValue>& a) {
        auto* w = Self<TSCBrakonMapMarkerFolder>(self);
        if (!w || !w->Item) return TValue();
        // The search stays inside this folder: an ID that exists only in another folder gives a
        // new marker here. FindMarker then returns whichever of the two comes first in the tree.
        auto* m = FindOrAdd<TB8MapMarker>(w->Item, w->Item, int32_t(a[0].I));
        return Wrap(w->Session.Make<TSCBrakonMapMarker>(m));
    });
    BindDelete(lib, "TSCBrakonMapMarkerFolder", "DELETEFOLDER");
    BindName(lib, "TSCBrakonMapMarkerFolder", "FOLDERNAME");

    lib.BindMethod("TSCBrakonMapMarkerData", "FINDMARKER", [](THostObject* self, std::vector<TValue>& a) {
        auto* w = Self<TSCBrakonMapMarkerData>(self);
        if (!w || !w->Item) return TValue();
        // Unlike in GetMarker, a miss adds nothing to the tree and returns a default value instead
        // of an object.
        TQCItem* m = FindExact(w->Item, int32_t(a[0].I), TB8MapMarker::StaticClass());
        return m ? Wrap(w->Session.Make<TSCBrakonMapMarker>(m)) : TValue();
    });
    lib.BindMethod("TSCBrakonMapMarkerData", "GETFOLDER", [](THostObject* self, std::vector<TValue>& a) {
        auto* w = Self<TSCBrakonMapMarkerData>(self);
        if (!w || !w->Item) return TValue();
        // Folders are matched at any depth below the marker root, but a new one is added directly
        // to the root.
        auto* f = FindOrAdd<TB8MapMarkerFolder>(w->Item, w->Item, int32_t(a[0].I));
        return Wrap(w->Session.Make<TSCBrakonMapMarkerFolder>(f));
    });
}

void BindUserData(TLibrary& lib) {
    using L = TSCBrakonUserMapDataLayer;
    lib.BindMethod("TSCBrakonUserMapDataLayer", "SETLINECOLOR", [](THostObject* self, std::vector<TValue>& a) {
        if (auto* layer = ItemOf<TB8UserQMO, L>(self)) layer->SetLineColor(uint32_t(ScriptColorFromText(a[0].S)));
        return TValue();
    });
    // Both names run the same notification, so a script may call either one.
    for (const char* name : {"UPDATE", "DOCHANGENOTIFICATION"}) {
        lib.BindMethod("TSCBrakonUserMapDataLayer", name, [](THostObject* self, std::vector<TValue>&) {
            if (auto* layer = ItemOf<TB8UserQMO, L>(self)) layer->Notify(layer, 1024, true);
            return TValue();
        });
    }
    lib.BindMethod("TSCBrakonUserMapDataLayer", "ADDPOINT", [](THostObject* self, std::vector<TValue>& a) {
        // The coordinates are scaled exactly as for a marker, so a script uses one unit for both:
        // 1.5 becomes 15.
        if (auto* layer = ItemOf<TB8UserQMO, L>(self))
            TB8ControlerEditing::Instance()->AppendPointToCollection(
                layer, TPoint{ScriptToNative(a[0].D), ScriptToNative(a[1].D)}, 0);
        return TValue();
    });
    lib.BindMethod("TSCBrakonUserMapDataLayer", "ADDLINE", [](THostObject* self, std::vector<TValue>&) {
        // AddLine and AddShape differ only in the second argument: 2 here, 1 for a shape.
        if (auto* layer = ItemOf<TB8UserQMO, L>(self)) TB8ControlerEditing::Instance()->AddObject(layer, 2, false);
        return TValue();
    });
    lib.BindMethod("TSCBrakonUserMapDataLayer", "ADDSHAPE", [](THostObject* self, std::vector<TValue>&) {
        if (auto* layer = ItemOf<TB8UserQMO, L>(self)) TB8ControlerEditing::Instance()->AddObject(layer, 1, false);
        return TValue();
    });
    BindDelete(lib, "TSCBrakonUserMapDataLayer", "DELETELAYER");
    lib.BindProperty(
        "TSCBrakonUserMapDataLayer", "LINESTYLE",
        [](THostObject* self) {
            auto* layer = ItemOf<TB8UserQMO, L>(self);
            // An empty wrapper reads as ordinal 0, the first name of TPenStyle, psSolid.
            return TValue::Ord(layer ? layer->GetLineStyle() : 0);
        },
        [](THostObject* self, const TValue& v) {
            if (auto* layer = ItemOf<TB8UserQMO, L>(self)) layer->SetLineStyle(uint16_t(v.I & 127));
        });
    lib.BindProperty(
        "TSCBrakonUserMapDataLayer", "LINEWIDTH",
        [](THostObject* self) {
            auto* layer = ItemOf<TB8UserQMO, L>(self);
            return TValue::Int(layer ? layer->GetLineWidth() : 0);
        },
        [](THostObject* self, const TValue& v) {
            // Script widths 1 to 4 are passed on as 6 to 9; 0 and below also give 6, and 5 and
            // above give 9.
            if (auto* layer = ItemOf<TB8UserQMO, L>(self))
                layer->SetLineWidth(uint16_t(std::clamp<int64_t>(v.I + 5, 6, 9)));
        });
    lib.BindProperty(
        "TSCBrakonUserMapDataLayer", "LINECOLOR",
        [](THostObject* self) {
            auto* layer = ItemOf<TB8UserQMO, L>(self);
            return TValue::Int(layer ? int32_t(layer->GetLineColor()) : 0);
        },
        [](THostObject* self, const TValue& v) {
            if (auto* layer = ItemOf<TB8UserQMO, L>(self)) layer->SetLineColor(uint32_t(v.I));
        });
    BindName(lib, "TSCBrakonUserMapDataLayer", "LAYERNAME");

    lib.BindMethod("TSCBrakonUserMapDataFolder", "GETLAYER", [](THostObject* self, std::vector<TValue>& a) {
        auto* w = Self<TSCBrakonUserMapDataFolder>(self);
        if (!w || !w->Item) return TValue();
        auto* layer = FindOrAdd<TB8UserQMO>(w->Item, w->Item, int32_t(a[0].I));
        return Wrap(w->Session.Make<TSCBrakonUserMapDataLayer>(layer));
    });
    BindDelete(lib, "TSCBrakonUserMapDataFolder", "DELETEFOLDER");
    BindName(lib, "TSCBrakonUserMapDataFolder", "FOLDERNAME");

    lib.BindMethod("TSCBrakonUserMapData", "FINDLAYER", [](THostObject* self, std::vector<TValue>& a) {
        auto* w = Self<TSCBrakonUserMapData>(self);
        if (!w || !w->Item) return TValue();
        // A layer is found whichever folder holds it, whereas GetLayer looks only inside its own
        // folder and adds a layer when it finds none.
        TQCItem* layer = FindExact(w->Item, int32_t(a[0].I), TB8UserQMO::StaticClass());
        return layer ? Wrap(w->Session.Make<TSCBrakonUserMapDataLayer>(layer)) : TValue();
    });
    lib.BindMethod("TSCBrakonUserMapData", "GETFOLDER", [](THostObject* self, std::vector<TValue>& a) {
        auto* w = Self<TSCBrakonUserMapData>(self);
        if (!w || !w->Item) return TValue();
        auto* f = FindOrAdd<TB8UserQMOFolder>(w->Item, w->Item, int32_t(a[0].I));
        return Wrap(w->Session.Make<TSCBrakonUserMapDataFolder>(f));
    });
}

void BindMap(TLibrary& lib) {
    lib.BindMethod("TSCBrakonMap", "VIEWMOVETO", [](THostObject*, std::vector<TValue>& a) {
        auto* access = TB8ControlerObjAccess::AccessInstance(0);
        auto* mapper = access ? dynamic_cast<TQMOBaseMapper*>(access->Mapper) : nullptr;
        // Without a mapper of this class there is no view to move, and the call returns quietly.
        if (!mapper) return TValue();
        const TRect view = mapper->GetViewRect();
        // Top is the larger y, so the height is Top minus Bottom. The 64-bit type keeps the sums
        // below from overflowing when the view lies near the edge of the 32-bit range.
        const int64_t w = int64_t(view.Right) - view.Left, h = int64_t(view.Top) - view.Bottom;
        // The view keeps its size and is centred on the point: with a view of 2000 by 1000 native
        // units, the script's (100, 200) becomes (1000, 2000), so left is 0, top 2500, right 2000
        // and bottom 1500.
        const int64_t left = int64_t(ScriptToNative(a[0].D)) - w / 2;
        const int64_t top = int64_t(ScriptToNative(a[1].D)) + h / 2;
        // Each edge is limited on its own, so a view pushed against the end of the range gets
        // smaller instead of wrapping round.
        auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const TRect moved{clamp32(left), clamp32(top), clamp32(left + w), clamp32(top - h)};
        mapper->SetViewRect(moved, true, true);
        return TValue();
    });
}

} // namespace

int32_t ScriptToNative(double value) {
    // In double, as the script computes: 0.05 gives the tie 0.5, which goes to 0.
    const int64_t v = RoundHalfEven(static_cast<long double>(value * 10));
    // Values beyond 32 bits stop at the limits: 300000000.0 gives 3000000000, which is cut to
    // 2147483647.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t ScriptColorFromText(const std::string& text) {
    int parts[3];
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        // The third part runs to the end of the text, so "1:2:3:4" leaves "3:4" as the last part,
        // which then fails the digit test.
        const size_t end = k < 2 ? text.find(':', start) : text.size();
        if (end == std::string::npos) return -1;
        std::string part = text.substr(start, end - start);
        const size_t b = part.find_first_not_of(" \t"), e = part.find_last_not_of(" \t");
        // An empty or blank part is refused, so "1::3" gives -1.
        if (b == std::string::npos) return -1;
        part = part.substr(b, e - b + 1);
        // At most three digits reach std::stoi, so it can neither throw nor overflow. A sign is
        // refused here as well.
        if (part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return -1;
        parts[k] = std::stoi(part);
        if (parts[k] > 255) return -1;
        start = end + 1;
    }
    // "255:128:0" gives 255 + 128 * 256 = 33023, or 0x000080FF, with red in the lowest byte.
    return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

TSCSession::TSCSession() : Lib(std::make_unique<TLibrary>()) {
    Declare(*Lib);
    BindMarkers(*Lib);
    BindUserData(*Lib);
    BindMap(*Lib);
    // Scripts may make empty wrappers of their own; they do nothing.
    auto bindCreate = [this](const char* cls, auto tag) {
        using W = typename decltype(tag)::type;
        // Objects created by the script join the session's list like the others. The lambda holds
        // a pointer to this session, so the library must not be used once the session is gone.
        Lib->BindCreate(cls, [this] { return static_cast<THostObject*>(Make<W>(nullptr)); });
    };
    bindCreate("TObject", std::type_identity<TSCObject>{});
    bindCreate("TSCBrakonMapMarker", std::type_identity<TSCBrakonMapMarker>{});
    bindCreate("TSCBrakonMapMarkerFolder", std::type_identity<TSCBrakonMapMarkerFolder>{});
    bindCreate("TSCBrakonMapMarkerData", std::type_identity<TSCBrakonMapMarkerData>{});
    bindCreate("TSCBrakonUserMapDataLayer", std::type_identity<TSCBrakonUserMapDataLayer>{});
    bindCreate("TSCBrakonUserMapDataFolder", std::type_identity<TSCBrakonUserMapDataFolder>{});
    bindCreate("TSCBrakonUserMapData", std::type_identity<TSCBrakonUserMapData>{});
    bindCreate("TSCBrakonData", std::type_identity<TSCBrakonData>{});
    bindCreate("TSCBrakonMap", std::type_identity<TSCBrakonMap>{});

    Data = Make<TSCBrakonData>(nullptr);
    auto* access = TB8ControlerDataAccess::AccessInstance(0);
    auto* render = TB8ControlerRenderData::AccessInstance(0);
    // A missing controller leaves the wrapper empty, and lookups through it return a default
    // value. The roots are read just once, so a root set later is not seen by this session.
    Data->UserShapes = Make<TSCBrakonUserMapData>(access ? access->UserObjectsRoot : nullptr);
    Data->Markers = Make<TSCBrakonMapMarkerData>(render ? render->MapMarkersRoot : nullptr);
    Map = Make<TSCBrakonMap>(nullptr);
    // The getter reads the object it is called on: a TSCBrakonData that the script created itself
    // has null members, so this gives a default value.
    Lib->BindProperty("TSCBrakonData", "USERSHAPES", [](THostObject* self) {
        auto* d = dynamic_cast<TSCBrakonData*>(self);
        return Wrap(d ? d->UserShapes : nullptr);
    });
    Lib->BindProperty("TSCBrakonData", "MARKERS", [](THostObject* self) {
        auto* d = dynamic_cast<TSCBrakonData*>(self);
        return Wrap(d ? d->Markers : nullptr);
    });
}

TSCSession::~TSCSession() = default;

void TSCSession::DeleteItem(TQCItem* item) {
    auto* container = dynamic_cast<TQC*>(item);
    // The wrappers are emptied before the delete, because the ancestor test needs the items still
    // alive. The pointer was passed by value, so emptying the caller's own wrapper does not change
    // what is deleted.
    for (auto& w : Objects) {
        if (w->Item && (w->Item == item || (container && container->IsAncestorOf(w->Item, false)))) w->Item = nullptr;
    }
    delete item;
}
