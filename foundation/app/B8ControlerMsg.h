#pragma once
// The application's message bus: controllers, managers, windows and the map
// view tell each other what happened without holding references to one
// another. Handlers are subscribed per owner, one signature per message;
// a post calls every matching handler at once, on the poster's stack.
// GUI thread only; the bus takes no lock.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// The map control's types; the bus only passes them on.
class TQMOBaseMapper;
struct TQMOPaintStruc;
class TQAppControl;

// Message numbers. Numbers 0, 18, 39, 57, 62, 72, 83 and 89 carry no message.
enum TB8MsgId : uint8_t {
    msgAppPrepareForShow = 1,
    msgAppShown = 2,
    msgAppClosing = 3,
    msgCaptionChanged = 4,
    msgAppDataLoaded = 5,
    msgAppDataSaved = 6,
    msgAppIdle = 7,
    msgProjectionSwitchBegin = 8,
    msgProjectionSwitchEnd = 9,
    msgProjectionSwitchCompiledData = 10,
    msgProjectionSwitchModules = 11,
    msgSchemeNameCleared = 12,
    msgSchemeChanged = 13,
    msgRenderQueueChanged = 14,
    msgSearchResultsChanged = 15,
    msgMapMoveBegin = 16,
    msgMapMoveEnd = 17,
    msgMapbookOpened = 19,
    msgMapbookClosed = 20,
    msgCloseMapbook = 21,
    msgRulerChanged = 22,
    msgProjectionChanged = 23,
    msgCoordinateDisplayChanged = 24,
    msgShowEncumbranceLegend = 25,
    msgUpdateLogChanged = 26,
    msgResumeUpdate = 27,
    msgClearUpdateLog = 28,
    msgCopyUpdateLog = 29,
    msgCopyInstallInfo = 30,
    msgRouteChanged = 31,
    msgMapRenderStarted = 32,
    msgMapRenderFinished = 33,
    msgMapDataChanged = 34,
    msgMapRepaint = 35,
    msgMapOverlayChanged = 36,
    msgMapPaintedMoving = 37,
    msgMapPainted = 38,
    msgCloseApplication = 40,
    msgPrintSettingsChanged = 41,
    msgUserDataTreeRefresh = 42,
    msgBrowserMapLoaded = 43,
    msgStyleChangeBegin = 44,
    msgStyleChangeEnd = 45,
    msgShowAddressSearch = 46,
    msgShowUpdateDialog = 47,
    msgExpandSidebar = 48,
    msgMainMapResized = 49,
    msgMapViewMoving = 50,
    msgMapViewChanged = 51,
    msgMapViewSettled = 52,
    msgMapSetView = 53,
    msgBrowserMapShowRect = 54,
    msgMapSetViewAnimated = 55,
    msgOverviewShowRect = 56,
    msgMapCursorResting = 58,
    msgMapCenterOn = 59,
    msgBrowserMapCenterOn = 60,
    msgMapCursorMoved = 61,
    msgInteractionModeChanged = 63,
    msgInteractionSubModeChanged = 64,
    msgBrowserMapPoint = 65,
    msgShowScaleBarChanged = 66,
    msgShowCoordGridChanged = 67,
    msgShowZoomBarChanged = 68,
    msgRegistryRestore = 69,
    msgRegistrySave = 70,
    msgOpenMapbook = 71,
    msgBrowserPageMessage = 73,
    msgSearchPlaces = 74,
    msgShowTransientCaption = 75,
    msgStatusText = 76,
    msgStatusTextShort = 77,
    msgStatusTextTimed = 78,
    msgSchemeApplied = 79,
    msgSchemeSaved = 80,
    msgSchemeRenamed = 81,
    msgUpdatePackageRequest = 82,
    msgMapMouseQuery = 84,
    msgMapRuleQuery = 85,
    msgMapperCreated = 86,
    msgMapperDestroyed = 87,
    msgTreeviewFontSizeChanged = 88,
    msgSwitchProjection = 90,
    msgProjectionChanging = 91,
    msgSetMapMode = 92,
    msgSetInteractionModel = 93,
    msgShowPropertyReport = 94,
    msgSetCoordinateDisplay = 95,
    msgSetDistanceUnit = 96,
    msgSetAreaUnit = 97,
    msgSetMainWindowState = 98,
    msgSidebarPageLeaving = 99,
    msgSidebarPageChanged = 100,
    msgMainViewChanged = 101,
    msgBrowserMapCommand = 102,
    msgSetBrowserMapType = 103,
    msgSetBrowserSearchMarker = 104,
    msgSetBrowserIconMarker = 105,
    msgDbfCenterRecord = 106,
    msgDbfZoomRecord = 107,
    msgMapScaleChanged = 108,
    msgBrowserMapControlsChanged = 109,
    msgMainViewSwitched = 110,
    msgEditTargetChanged = 111,
    msgEditFinished = 112,
    msgShowInSidebar = 113,
    msgMapObjectRightClicked = 114,
    msgUserIconsLoaded = 115,
    msgBrowserAddSearchResult = 116,
    msgBrowserAddUserIcon = 117,
    msgBrowserRemoveMapObject = 118,
    msgBrowserRemoveSearchResult = 119,
    msgBrowserClearSearchResults = 120,
    msgBrowserClearUserIcons = 121,
    msgBrowserAddMapObjectEditable = 122,
    msgBrowserAddMapObject = 123,
    msgBrowserShowMapObject = 124,
    msgShowLayerRecord = 125,
    msgDbfRecordChanged = 126,
    msgGpsItemSelected = 127,
    msgShowGpsPointProperties = 128,
    msgShowTidePort = 129,
    msgBrowserMapNavigate = 130,
};

constexpr int cB8MsgCount = 131;

// A set of message numbers, 17 bytes: message n is bit n mod 8 of byte n div 8.
class TB8MsgSet {
public:
    constexpr TB8MsgSet() = default;
    // Numbers outside 0..130 raise EQSError.
    TB8MsgSet(std::initializer_list<int> messages);

    void Include(int message);
    bool Contains(int message) const {
        return message >= 0 && message < cB8MsgCount &&
               (Bits[message >> 3] >> (message & 7)) & 1;
    }
    bool Intersects(const TB8MsgSet& other) const {
        for (size_t i = 0; i < Bits.size(); ++i)
            if (Bits[i] & other.Bits[i]) return true;
        return false;
    }
    bool Empty() const;
    const std::array<uint8_t, 17>& Bytes() const { return Bits; }

private:
    std::array<uint8_t, 17> Bits{};
};

enum class TB8MsgHandlerKind : uint8_t {
    Notify = 0,
    Unused = 1,   // no signature uses this kind
    Rect = 2,
    Point = 3,
    Flag = 4,
    Registry = 5,
    Query = 6,
    Mapper = 7,
    Int = 8,
    Item = 9,
    Float = 10,
    Text = 11,
};

// Event kinds of a query post: 0 button down, 1 button up, 2 move,
// 3 gesture-rule step. Button and Shift are the platform's mouse button
// number and shift-state bits.
using TB8NotifyHandler = std::function<void(void* Sender)>;
using TB8RectHandler = std::function<void(void* Sender, const TRect& Rect, int32_t Value)>;
using TB8PointHandler = std::function<void(void* Sender, const TPoint& Point, int32_t Value)>;
using TB8FlagHandler = std::function<void(void* Sender, bool Flag)>;
using TB8RegistryHandler = std::function<void(TQAppControl* AppControl, void* Registry)>;
using TB8QueryHandler = std::function<void(void* Sender, int Button, uint32_t Shift, int32_t X,
                                           int32_t Y, int EventKind, bool& Handled)>;
using TB8MapperHandler = std::function<void(TQMOBaseMapper* Mapper, TQMOPaintStruc* View)>;
using TB8IntHandler = std::function<void(void* Sender, int32_t Value)>;
using TB8ItemHandler = std::function<void(void* Sender, void* Item, int32_t Value)>;
using TB8FloatHandler = std::function<void(void* Sender, double Value)>;
using TB8TextHandler = std::function<void(void* Sender, const std::string& Text)>;

// One subscription of one handler to one message; only the field of the
// entry's own kind is set.
struct TB8MsgObserverEntry {
    uint8_t Message = 0;
    TB8MsgHandlerKind Kind = TB8MsgHandlerKind::Notify;
    TB8NotifyHandler Notify;
    TB8RegistryHandler Registry;
    TB8RectHandler Rect;
    TB8MapperHandler Mapper;
    TB8IntHandler Int;
    TB8ItemHandler Item;
    TB8PointHandler Point;
    TB8FlagHandler Flag;
    TB8FloatHandler Float;
    TB8TextHandler Text;
    TB8QueryHandler Query;
};

// Everything one owner has subscribed.
struct TB8ControlerMsgObserver {
    const void* Owner = nullptr;
    TB8MsgSet Messages;
    // A deque keeps an entry in place while its handler runs, even when the
    // handler subscribes more entries for its owner.
    std::deque<TB8MsgObserverEntry> Entries;
    bool Enabled = true;
    // Set when the owner's removal was asked for during a post: the owner may
    // be freed right after, so nothing calls it any more; the observer itself
    // leaves the list when the outermost post ends.
    bool Removed = false;
};

class TB8ControlerMsg {
public:
    TB8ControlerMsg();
    virtual ~TB8ControlerMsg();
    TB8ControlerMsg(const TB8ControlerMsg&) = delete;
    TB8ControlerMsg& operator=(const TB8ControlerMsg&) = delete;

    // 0 the instance or none, 1 the instance (created on first use), 2 forget.
    static TB8ControlerMsg* AccessInstance(int request);
    static TB8ControlerMsg* Instance() { return AccessInstance(1); }

    void AddNotifyHandler(const void* Owner, const TB8MsgSet& Messages, TB8NotifyHandler Handler);
    void AddRectHandler(const void* Owner, const TB8MsgSet& Messages, TB8RectHandler Handler);
    void AddPointHandler(const void* Owner, const TB8MsgSet& Messages, TB8PointHandler Handler);
    void AddFlagHandler(const void* Owner, const TB8MsgSet& Messages, TB8FlagHandler Handler);
    void AddRegistryHandler(const void* Owner, const TB8MsgSet& Messages, TB8RegistryHandler Handler);
    void AddQueryHandler(const void* Owner, const TB8MsgSet& Messages, TB8QueryHandler Handler);
    void AddMapperHandler(const void* Owner, const TB8MsgSet& Messages, TB8MapperHandler Handler);
    void AddIntHandler(const void* Owner, const TB8MsgSet& Messages, TB8IntHandler Handler);
    void AddItemHandler(const void* Owner, const TB8MsgSet& Messages, TB8ItemHandler Handler);
    void AddFloatHandler(const void* Owner, const TB8MsgSet& Messages, TB8FloatHandler Handler);
    void AddTextHandler(const void* Owner, const TB8MsgSet& Messages, TB8TextHandler Handler);

    // Drops everything Owner subscribed. During a post the owner is no longer
    // called from that moment on, and its observer leaves the list when the
    // outermost post ends.
    void RemoveHandlers(const void* Owner);
    void SuspendObserver(const void* Owner);
    void ResumeObserver(const void* Owner);

    void Post(void* Sender, const TB8MsgSet& Messages);
    void PostRect(void* Sender, const TRect& Rect, int32_t Value, const TB8MsgSet& Messages);
    void PostPoint(void* Sender, const TPoint& Point, int32_t Value, const TB8MsgSet& Messages);
    void PostFlag(void* Sender, bool Flag, const TB8MsgSet& Messages);
    void PostRegistry(TQAppControl* AppControl, void* Registry, const TB8MsgSet& Messages);
    void PostMapper(TQMOBaseMapper* Mapper, TQMOPaintStruc* View, const TB8MsgSet& Messages);
    void PostInt(void* Sender, int32_t Value, const TB8MsgSet& Messages);
    void PostItem(void* Sender, void* Item, int32_t Value, const TB8MsgSet& Messages);
    void PostFloat(void* Sender, double Value, const TB8MsgSet& Messages);
    void PostText(void* Sender, const std::string& Text, const TB8MsgSet& Messages);
    // Stops at the first handler that leaves Handled true; the caller sets
    // Handled before the call and reads it afterwards.
    void PostQuery(void* Sender, int Button, uint32_t Shift, int32_t X, int32_t Y, int EventKind,
                   bool& Handled, const TB8MsgSet& Messages);

    // For tests and diagnostics.
    int ObserverCount() const { return static_cast<int>(Observers.size()); }
    int Nesting() const { return NestingLevel; }

private:
    TB8ControlerMsgObserver* FindObserver(const void* Owner) const;
    template <class Assign>
    void Subscribe(const void* Owner, const TB8MsgSet& Messages, TB8MsgHandlerKind Kind,
                   Assign&& assign);
    template <class Call>
    void Dispatch(TB8MsgHandlerKind Kind, const TB8MsgSet& Messages, Call&& call,
                  const bool* stop = nullptr);
    void EndPost();

    std::vector<std::unique_ptr<TB8ControlerMsgObserver>> Observers;
    int32_t NestingLevel = 0;
    std::vector<TB8ControlerMsgObserver*> PendingRemovals;
};

// The program's one message bus (made on first use).
inline TB8ControlerMsg& MessageBus() { return *TB8ControlerMsg::Instance(); }

