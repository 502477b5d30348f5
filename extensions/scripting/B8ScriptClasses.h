#pragma once
// What user scripts see of the program: the user's shape folders and layers,
// the map markers and the main map, as thin wrappers of tree items, with
// their declarations and implementations for the script interpreter.
//
// Every wrapper of a run belongs to the run's session and goes with it; Free
// in a script does nothing to them. Deleting an item through any wrapper
// clears every wrapper of it and of its subtree, so that no wrapper is left
// holding a freed item.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/script/ScriptEngine.h"

class TQCItem;

class TSCSession;

// The base of the script classes: the item wrapped, or none.
class TSCObject : public platform::script::THostObject {
public:
    TSCObject(TSCSession& session, TQCItem* item) : Session(session), Item(item) {}
    TSCSession& Session;
    TQCItem* Item;
};

class TSCBrakonUserMapData : public TSCObject { using TSCObject::TSCObject; };
class TSCBrakonUserMapDataFolder : public TSCObject { using TSCObject::TSCObject; };
class TSCBrakonUserMapDataLayer : public TSCObject { using TSCObject::TSCObject; };
class TSCBrakonMapMarkerData : public TSCObject { using TSCObject::TSCObject; };
class TSCBrakonMapMarkerFolder : public TSCObject { using TSCObject::TSCObject; };
class TSCBrakonMapMarker : public TSCObject { using TSCObject::TSCObject; };
class TSCBrakonMap : public TSCObject { using TSCObject::TSCObject; };

class TSCBrakonData : public TSCObject {
public:
    using TSCObject::TSCObject;
    TSCBrakonUserMapData* UserShapes = nullptr;
    TSCBrakonMapMarkerData* Markers = nullptr;
};

// One run's wrappers, its two globals and the library bound to them.
class TSCSession {
public:
    // Makes BRAKONDATA (with its two members, wrapping the user map-data
    // root and the marker root known now) and BRAKONMAP.
    TSCSession();
    ~TSCSession();
    TSCSession(const TSCSession&) = delete;
    TSCSession& operator=(const TSCSession&) = delete;

    template <class T>
    T* Make(TQCItem* item) {
        auto w = std::make_unique<T>(*this, item);
        T* raw = w.get();
        Objects.push_back(std::move(w));
        return raw;
    }
    // Frees the item (and its subtree) after clearing every wrapper of them.
    void DeleteItem(TQCItem* item);

    TSCBrakonData* Data = nullptr;
    TSCBrakonMap* Map = nullptr;
    // The declarations of the script classes and their implementations,
    // bound to this session.
    const platform::script::TLibrary& Library() const { return *Lib; }
    size_t WrapperCount() const { return Objects.size(); }

private:
    std::vector<std::unique_ptr<TSCObject>> Objects;
    std::unique_ptr<platform::script::TLibrary> Lib;
};

// Script coordinates to native ones: times ten, rounded half to even.
int32_t ScriptToNative(double value);
// "R:G:B" (each part trimmed, 0..255) as a colour 0x00BBGGRR; -1 when the
// text does not read.
int32_t ScriptColorFromText(const std::string& text);
