/*
 * Builds small item trees in memory and catches what the code under test posts on the message bus
 * or asks through message boxes. MainTreeData owns the roots and keeps raw pointers to items below
 * them, so a test can name an item without walking a tree. BusRecorder hooks itself to the bus
 * singleton when constructed, so it has to exist before the posts a test wants to see.
 * AnsweringDialogs is a plain service object that registers itself nowhere.
 */
#pragma once
// The main tree's data for the page tests: every root with a few items of
// each kind, a bus recorder and a dialog service that answers as told.
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/objects/B8QCSettingsTree.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"

// Builds the item without a parent, then passes ownership through AdoptChild. The raw pointer is
// read before the move because the unique_ptr is empty after it.
template <class T>
T* AddMainItem(TQC* parent, const std::string& name)
{
    auto item = NewItem<T>(nullptr, -1, name);
    T* raw = item.get();
    parent->AdoptChild(std::move(item));
    return raw;
}

struct MainTreeData {
    std::unique_ptr<TB8SearchResultRoot> Results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    std::unique_ptr<TB8SchemeEntryRoot> Styles = NewItem<TB8SchemeEntryRoot>(nullptr, -1, "Map Styles");
    std::unique_ptr<TB8SettingTree> Browsing = NewItem<TB8SettingTree>(nullptr, -1, "Map Browsing");
    std::unique_ptr<TB8SettingTree> Units = NewItem<TB8SettingTree>(nullptr, -1, "Measurement Units");
    std::unique_ptr<TB8SettingTree> Coords = NewItem<TB8SettingTree>(nullptr, -1, "Coordinates, Grid & Scale");
    std::unique_ptr<TB8GotoRoot> Locations = NewItem<TB8GotoRoot>(nullptr, -1, "Saved Locations");
    std::unique_ptr<TB8MapMarkerRoot> Markers = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    // The trip's own classes live above the shell: plain folders stand in.
    std::unique_ptr<TB8SearchResultFolder> Trip = NewItem<TB8SearchResultFolder>(nullptr, -1, "Trip");

    // Borrowed pointers into the trees above, filled in by the constructor. They are not reset
    // when an item is deleted, so a test that deletes one must not use its pointer afterwards.
    TB8SearchResult* Result = nullptr;
    TB8SchemeEntryFolder* UserStyles = nullptr;
    TB8SchemeEntryFolder* StyleSub = nullptr;
    TB8SchemeEntry* UserStyle = nullptr;
    TB8SchemeEntryFolder* InstalledStyles = nullptr;
    TB8SchemeEntry* InstalledStyle = nullptr;
    TB8GotoFolder* UserLocations = nullptr;
    TB8GotoFolder* LocationSub = nullptr;
    TB8Goto* UserLocation = nullptr;
    TB8GotoFolder* InstalledLocations = nullptr;
    TB8Goto* InstalledLocation = nullptr;
    TB8MapMarkerFolder* MarkerFolder = nullptr;
    TB8MapMarker* Marker = nullptr;
    TB8SettingNode* Setting = nullptr;
    TQCItem* Leg = nullptr;
    TQCItem* Road = nullptr;

    MainTreeData()
    {
        Result = AddMainItem<TB8SearchResult>(Results.get(), "Dunedin");
        Result->SetLocation({14064000, 48741000});
        // Set by hand to match the single result added above; keep the two in step when adding
        // results.
        Results->SetResultCount(1);
        // The root supplies its own user folder, while "Installed" below is added like any
        // ordinary folder. Locations follows the same pattern, so tests have an item on either
        // side.
        UserStyles = Styles->EnsureUserFolder();
        StyleSub = AddMainItem<TB8SchemeEntryFolder>(UserStyles, "Walks");
        UserStyle = AddMainItem<TB8SchemeEntry>(UserStyles, "Night");
        UserStyle->SetSchemeFileName("/styles/night.rqs");
        InstalledStyles = AddMainItem<TB8SchemeEntryFolder>(Styles.get(), "Installed");
        InstalledStyle = AddMainItem<TB8SchemeEntry>(InstalledStyles, "Topo");
        UserLocations = Locations->EnsureUserFolder();
        LocationSub = AddMainItem<TB8GotoFolder>(UserLocations, "Trips");
        UserLocation = AddMainItem<TB8Goto>(UserLocations, "Home");
        InstalledLocations = AddMainItem<TB8GotoFolder>(Locations.get(), "Cities");
        InstalledLocation = AddMainItem<TB8Goto>(InstalledLocations, "Nelson");
        MarkerFolder = AddMainItem<TB8MapMarkerFolder>(Markers.get(), "Fishing");
        Marker = AddMainItem<TB8MapMarker>(MarkerFolder, "Spot");
        Marker->SetPosition({17500000, 59000000});
        Setting = AddMainItem<TB8SettingNode>(Browsing.get(), "Show scale bar");
        // The local keeps the folder's concrete type, because Leg is only a TQCItem pointer and
        // the road needs a TQC parent.
        auto* leg = AddMainItem<TB8SearchResultFolder>(Trip.get(), "Leg 1");
        Leg = leg;
        Road = AddMainItem<TB8SearchResultFolder>(leg, "State Highway 1");
    }
    std::vector<TQCItem*> Roots() const
    {
        // Borrowed pointers in the order the roots are declared; the unique_ptrs stay the owners.
        return {Results.get(), Styles.get(), Browsing.get(), Units.get(),
                Coords.get(),  Locations.get(), Markers.get(), Trip.get()};
    }
};

// Every post of the kinds the main page makes, in order.
struct BusRecorder {
    // Fields that a kind of message does not carry keep these defaults: -1 coordinates, an empty
    // text, null pointers. Value defaults to 0, so a posted 0 looks the same as no value.
    struct Post {
        int Message = 0;
        TRect Rect{-1, -1, -1, -1};
        TPoint Point{-1, -1};
        int32_t Value = 0;
        std::string Text;
        void* Sender = nullptr;
        void* Item = nullptr;
    };
    std::vector<Post> Posts;
    static Post Of(int m, TRect r = {-1, -1, -1, -1}, TPoint pt = {-1, -1}, int32_t v = 0)
    {
        Post p;
        p.Message = m;
        p.Rect = r;
        p.Point = pt;
        p.Value = v;
        return p;
    }
    // The handlers capture this and are registered under it, so a recorder must stay at one
    // address: a copy would receive no posts of its own.
    BusRecorder()
    {
        auto& bus = *TB8ControlerMsg::Instance();
        // One registration per message, with m captured by value, because the callback is not told
        // which message it is serving.
        for (int m : {msgMapSetView, msgOverviewShowRect})
            bus.AddRectHandler(this, {m}, [this, m](void*, const TRect& r, int32_t v) { Posts.push_back(Of(m, r, {-1, -1}, v)); });
        bus.AddPointHandler(this, {msgMapCenterOn},
                            [this](void*, const TPoint& p, int32_t v) { Posts.push_back(Of(msgMapCenterOn, {-1, -1, -1, -1}, p, v)); });
        for (int m : {msgSchemeApplied, msgSchemeRenamed})
            bus.AddTextHandler(this, {m}, [this, m](void* sender, const std::string& t) {
                Post p = Of(m);
                p.Text = t;
                p.Sender = sender;
                Posts.push_back(p);
            });
        bus.AddIntHandler(this, {msgSwitchProjection},
                          [this](void*, int32_t v) { Posts.push_back(Of(msgSwitchProjection, {-1, -1, -1, -1}, {-1, -1}, v)); });
        bus.AddNotifyHandler(this, {msgMapOverlayChanged}, [this](void*) { Posts.push_back(Of(msgMapOverlayChanged)); });
        bus.AddItemHandler(this, {msgShowInSidebar}, [this](void*, void* item, int32_t v) {
            Post p = Of(msgShowInSidebar);
            // Kept for comparing only; the recorder does not own the item and is not told when it
            // goes.
            p.Item = item;
            p.Value = v;
            Posts.push_back(p);
        });
    }
    // Without this the bus would go on calling lambdas that point at a destroyed recorder.
    ~BusRecorder() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
    std::vector<int> Messages() const
    {
        std::vector<int> out;
        for (const Post& p : Posts) out.push_back(p.Message);
        return out;
    }
};

struct AnsweringDialogs : TQDialogService {
    TQMsgResult Answer = TQMsgResult::Yes;
    std::vector<std::string> Asked;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override
    {
        Asked.push_back(text);
        // Answer applies to Yes/No questions alone. With Answer set to No, a box with other
        // buttons still returns OK.
        return buttons == TQMsgButtons::YesNo ? Answer : TQMsgResult::OK;
    }
    // Colour and open dialogs act as cancelled and leave no trace in Asked.
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};
