/*
 * Drives the message bus through its public calls, using handlers that append strings to a Log,
 * and compares that Log with the exact calls expected, in order. One table holds a subscribe and a
 * post function for each kind of handler, so a single loop can set each post against handlers of
 * all kinds. Later tests change the bus from inside a running handler and then post a second time
 * to see what has lasted. Owners are mostly addresses of local ints, because they serve only as
 * identities. The tests that post build their own bus, so no subscription passes from one to
 * another.
 */
#include "foundation/app/B8ControlerMsg.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/base/QSError.h"

namespace {

using Log = std::vector<std::string>;

// Every signature: how to subscribe one logging handler, how to post to it,
// and what the handler must have received.
struct SignatureCase {
    const char* name;
    // Adds one handler of this kind for the given owner and message set. The handler keeps a
    // reference to the log and the bare name pointer, so both must outlive the last post.
    std::function<void(TB8ControlerMsg&, const void*, const TB8MsgSet&, Log&, const char*)> subscribe;
    // Posts fixed arguments, mostly different from one another, so that swapped parameters change
    // the logged text.
    std::function<void(TB8ControlerMsg&, const TB8MsgSet&)> post;
    // Without the name prefix, which Tag puts in front on both sides of the comparison.
    const char* expected;  // what the handler logs
};

// Three distinct addresses are enough, since the handlers compare these pointers and do not read
// through them.
int gSender, gItem, gRegistry;
void* const kSender = &gSender;
void* const kItem = &gItem;
void* const kRegistry = &gRegistry;
// Typed pointers without real objects behind them: kApp shares its address with kSender, kMapper
// with kItem and kView with kRegistry. They may be compared but must not be dereferenced.
auto* const kApp = reinterpret_cast<TQAppControl*>(&gSender);
auto* const kMapper = reinterpret_cast<TQMOBaseMapper*>(&gItem);
auto* const kView = reinterpret_cast<TQMOPaintStruc*>(&gRegistry);

// Gives for example "rect:rect 1,2,3,4 5". The part before the colon names the kind that
// subscribed, so a post that reached the wrong kind shows in the log.
std::string Tag(const char* who, const std::string& what) { return std::string(who) + ":" + what; }

// Built on the first call and shared afterwards. The generic lambdas take their parameter types
// from the std::function members, so all rows can be written in the same shape.
const std::vector<SignatureCase>& Signatures() {
    static const std::vector<SignatureCase> cases = {
        {"notify",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             // The sender is the only argument of this kind, so it is what gets checked; a wrong
             // one logs "?", which no row expects.
             bus.AddNotifyHandler(owner, set, [&log, who](void* s) {
                 log.push_back(Tag(who, s == kSender ? "notify" : "?"));
             });
         },
         [](auto& bus, auto& set) { bus.Post(kSender, set); }, "notify"},
        {"rect",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             bus.AddRectHandler(owner, set, [&log, who](void* s, const TRect& r, int32_t v) {
                 log.push_back(Tag(who, "rect " + std::to_string(r.Left) + "," + std::to_string(r.Top) +
                                             "," + std::to_string(r.Right) + "," +
                                             std::to_string(r.Bottom) + " " + std::to_string(v)));
             });
         },
         [](auto& bus, auto& set) { bus.PostRect(kSender, TRect{1, 2, 3, 4}, 5, set); },
         "rect 1,2,3,4 5"},
        {"point",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             bus.AddPointHandler(owner, set, [&log, who](void*, const TPoint& p, int32_t v) {
                 log.push_back(Tag(who, "point " + std::to_string(p.X) + "," + std::to_string(p.Y) +
                                              " " + std::to_string(v)));
             });
         },
         [](auto& bus, auto& set) { bus.PostPoint(kSender, TPoint{-7, 8}, 9, set); },
         "point -7,8 9"},
        {"flag",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             bus.AddFlagHandler(owner, set, [&log, who](void*, bool f) {
                 log.push_back(Tag(who, f ? "flag true" : "flag false"));
             });
         },
         [](auto& bus, auto& set) { bus.PostFlag(kSender, true, set); }, "flag true"},
        {"registry",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             bus.AddRegistryHandler(owner, set, [&log, who](TQAppControl* a, void* r) {
                 // Both pointers have to match, otherwise "?" is logged and the comparison fails.
                 log.push_back(Tag(who, a == kApp && r == kRegistry ? "registry" : "?"));
             });
         },
         [](auto& bus, auto& set) { bus.PostRegistry(kApp, kRegistry, set); }, "registry"},
        {"query",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             // Leaves handled untouched; stopping at an answer has a test of its own further down.
             bus.AddQueryHandler(owner, set,
                                 [&log, who](void*, int b, uint32_t sh, int32_t x, int32_t y, int k,
                                             bool& handled) {
                                     log.push_back(Tag(who, "query " + std::to_string(b) + " " +
                                                                std::to_string(sh) + " " +
                                                                std::to_string(x) + "," +
                                                                std::to_string(y) + " " +
                                                                std::to_string(k)));
                                 });
         },
         [](auto& bus, auto& set) {
             // The flag needs a variable because the post hands it on by reference; its final
             // value does not matter here.
             bool handled = false;
             bus.PostQuery(kSender, 1, 4, 10, 20, 2, handled, set);
         },
         "query 1 4 10,20 2"},
        {"mapper",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             bus.AddMapperHandler(owner, set, [&log, who](TQMOBaseMapper* m, TQMOPaintStruc* v) {
                 log.push_back(Tag(who, m == kMapper && v == kView ? "mapper" : "?"));
             });
         },
         [](auto& bus, auto& set) { bus.PostMapper(kMapper, kView, set); }, "mapper"},
        {"int",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             // The post sends the smallest int32_t, written as -2147483647 - 1 because the literal
             // 2147483648 does not fit an int and the minus is applied only afterwards. It shows
             // that the sign and the full range survive.
             bus.AddIntHandler(owner, set, [&log, who](void*, int32_t v) {
                 log.push_back(Tag(who, "int " + std::to_string(v)));
             });
         },
         [](auto& bus, auto& set) { bus.PostInt(kSender, -2147483647 - 1, set); },
         "int -2147483648"},
        {"item",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             // The posted 0x10002 is 65538 and needs more than 16 bits: a value cut to 16 bits
             // would log "item 2".
             bus.AddItemHandler(owner, set, [&log, who](void*, void* item, int32_t v) {
                 log.push_back(Tag(who, std::string(item == kItem ? "item " : "? ") + std::to_string(v)));
             });
         },
         [](auto& bus, auto& set) { bus.PostItem(kSender, kItem, 0x10002, set); }, "item 65538"},
        {"float",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             // 0.25 is exact in binary, and std::to_string prints six decimals, hence "0.250000"
             // without rounding trouble.
             bus.AddFloatHandler(owner, set, [&log, who](void*, double v) {
                 log.push_back(Tag(who, "float " + std::to_string(v)));
             });
         },
         [](auto& bus, auto& set) { bus.PostFloat(kSender, 0.25, set); }, "float 0.250000"},
        {"text",
         [](auto& bus, auto owner, auto& set, Log& log, const char* who) {
             // The posted text ends in the single byte E9, which is not valid UTF-8 there, so the
             // text has to arrive byte for byte with no conversion. The hex escape ends at the
             // closing quote; a hex digit after it would be read as part of the escape.
             bus.AddTextHandler(owner, set, [&log, who](void*, const std::string& t) {
                 log.push_back(Tag(who, "text " + t));
             });
         },
         [](auto& bus, auto& set) { bus.PostText(kSender, "Caf\xE9", set); }, "text Caf\xE9"},
    };
    return cases;
}

// Every named message and its number, copied from the message table of the
// bus's documentation (not from the enum): components agree through these
// numbers, so neither a changed number nor two swapped names may pass.
TEST(B8ControlerMsgTable, EveryNamedMessageHasItsNumber) {
    // The documented number stands as a plain int beside the enumerator, so neither side is
    // derived from the other.
    struct Row {
        int number;
        TB8MsgId id;
    };
    const Row rows[] = {
        {1, msgAppPrepareForShow}, {2, msgAppShown}, {3, msgAppClosing}, {4, msgCaptionChanged},
        {5, msgAppDataLoaded}, {6, msgAppDataSaved}, {7, msgAppIdle}, {8, msgProjectionSwitchBegin},
        {9, msgProjectionSwitchEnd}, {10, msgProjectionSwitchCompiledData}, {11, msgProjectionSwitchModules},
        {12, msgSchemeNameCleared}, {13, msgSchemeChanged}, {14, msgRenderQueueChanged},
        {15, msgSearchResultsChanged}, {16, msgMapMoveBegin}, {17, msgMapMoveEnd}, {19, msgMapbookOpened},
        {20, msgMapbookClosed}, {21, msgCloseMapbook}, {22, msgRulerChanged}, {23, msgProjectionChanged},
        {24, msgCoordinateDisplayChanged}, {25, msgShowEncumbranceLegend}, {26, msgUpdateLogChanged},
        {27, msgResumeUpdate}, {28, msgClearUpdateLog}, {29, msgCopyUpdateLog}, {30, msgCopyInstallInfo},
        {31, msgRouteChanged}, {32, msgMapRenderStarted}, {33, msgMapRenderFinished}, {34, msgMapDataChanged},
        {35, msgMapRepaint}, {36, msgMapOverlayChanged}, {37, msgMapPaintedMoving}, {38, msgMapPainted},
        {40, msgCloseApplication}, {41, msgPrintSettingsChanged}, {42, msgUserDataTreeRefresh},
        {43, msgBrowserMapLoaded}, {44, msgStyleChangeBegin}, {45, msgStyleChangeEnd}, {46, msgShowAddressSearch},
        {47, msgShowUpdateDialog}, {48, msgExpandSidebar}, {49, msgMainMapResized}, {50, msgMapViewMoving},
        {51, msgMapViewChanged}, {52, msgMapViewSettled}, {53, msgMapSetView}, {54, msgBrowserMapShowRect},
        {55, msgMapSetViewAnimated}, {56, msgOverviewShowRect}, {58, msgMapCursorResting}, {59, msgMapCenterOn},
        {60, msgBrowserMapCenterOn}, {61, msgMapCursorMoved}, {63, msgInteractionModeChanged},
        {64, msgInteractionSubModeChanged}, {65, msgBrowserMapPoint}, {66, msgShowScaleBarChanged},
        {67, msgShowCoordGridChanged}, {68, msgShowZoomBarChanged}, {69, msgRegistryRestore}, {70, msgRegistrySave},
        {71, msgOpenMapbook}, {73, msgBrowserPageMessage}, {74, msgSearchPlaces}, {75, msgShowTransientCaption},
        {76, msgStatusText}, {77, msgStatusTextShort}, {78, msgStatusTextTimed}, {79, msgSchemeApplied},
        {80, msgSchemeSaved}, {81, msgSchemeRenamed}, {82, msgUpdatePackageRequest}, {84, msgMapMouseQuery},
        {85, msgMapRuleQuery}, {86, msgMapperCreated}, {87, msgMapperDestroyed}, {88, msgTreeviewFontSizeChanged},
        {90, msgSwitchProjection}, {91, msgProjectionChanging}, {92, msgSetMapMode}, {93, msgSetInteractionModel},
        {94, msgShowPropertyReport}, {95, msgSetCoordinateDisplay}, {96, msgSetDistanceUnit}, {97, msgSetAreaUnit},
        {98, msgSetMainWindowState}, {99, msgSidebarPageLeaving}, {100, msgSidebarPageChanged},
        {101, msgMainViewChanged}, {102, msgBrowserMapCommand}, {103, msgSetBrowserMapType},
        {104, msgSetBrowserSearchMarker}, {105, msgSetBrowserIconMarker}, {106, msgDbfCenterRecord},
        {107, msgDbfZoomRecord}, {108, msgMapScaleChanged}, {109, msgBrowserMapControlsChanged},
        {110, msgMainViewSwitched}, {111, msgEditTargetChanged}, {112, msgEditFinished}, {113, msgShowInSidebar},
        {114, msgMapObjectRightClicked}, {115, msgUserIconsLoaded}, {116, msgBrowserAddSearchResult},
        {117, msgBrowserAddUserIcon}, {118, msgBrowserRemoveMapObject}, {119, msgBrowserRemoveSearchResult},
        {120, msgBrowserClearSearchResults}, {121, msgBrowserClearUserIcons}, {122, msgBrowserAddMapObjectEditable},
        {123, msgBrowserAddMapObject}, {124, msgBrowserShowMapObject}, {125, msgShowLayerRecord},
        {126, msgDbfRecordChanged}, {127, msgGpsItemSelected}, {128, msgShowGpsPointProperties},
        {129, msgShowTidePort}, {130, msgBrowserMapNavigate},
    };
    // The numbers run from 0 to 130, and 131 - 8 = 123. Without this check a row dropped from the
    // table would go unnoticed.
    EXPECT_EQ(std::size(rows), 123u) << "131 numbers, 8 of them without a message";
    std::set<int> numbers;
    for (const Row& r : rows) {
        EXPECT_EQ(static_cast<int>(r.id), r.number);
        // insert reports false for a number already present, so a number listed twice fails.
        EXPECT_TRUE(numbers.insert(r.number).second) << r.number;
    }
    // With 123 distinct rows, these 8 numbers absent and 130 as the largest, each number from 0 to
    // 130 is accounted for.
    for (int none : {0, 18, 39, 57, 62, 72, 83, 89}) EXPECT_EQ(numbers.count(none), 0u) << none;
    // std::set is ordered, so rbegin is the largest number: 130 + 1 = 131 is the count, and also
    // the first number a set refuses in the next test.
    EXPECT_EQ(*numbers.rbegin() + 1, cB8MsgCount);
}

// A number n is kept in byte n / 8 at bit n % 8. Here 0 and 7 share byte 0 and give 0x01 + 0x80 =
// 0x81, while 8 is bit 0 of byte 1.
TEST(B8ControlerMsgSet, HoldsBitsByByteAndRefusesNumbersOutOfRange) {
    TB8MsgSet s{0, 7, 8, 130};
    EXPECT_EQ(s.Bytes()[0], 0x81);
    EXPECT_EQ(s.Bytes()[1], 0x01);
    EXPECT_EQ(s.Bytes()[16], 0x04);  // 130 = byte 16, bit 2
    EXPECT_TRUE(s.Contains(130));
    // Asking about a number out of range is answered with false; building a set from one throws,
    // as the last two checks show.
    EXPECT_FALSE(s.Contains(131));
    EXPECT_FALSE(s.Contains(-1));
    EXPECT_TRUE(s.Intersects(TB8MsgSet{8}));
    // 9 lies in the same byte as 8, and 129 in the same byte as 130, so the overlap has to be
    // judged by bits and not by bytes.
    EXPECT_FALSE(s.Intersects(TB8MsgSet{9, 129}));
    EXPECT_TRUE(TB8MsgSet().Empty());
    // 131 is the first number past the end and -1 the last before the start, so both limits are
    // tested exactly.
    EXPECT_THROW(TB8MsgSet({131}), EQSError);
    EXPECT_THROW(TB8MsgSet({-1}), EQSError);
}

// Works on the shared bus and leaves none registered at the end. Of the request codes, 0 returns
// the registered bus or null, 2 drops the registration and 3 is refused.
TEST(B8ControlerMsgAccess, SameInstanceForgetAndIllegalRequest) {
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    EXPECT_EQ(bus, TB8ControlerMsg::Instance());
    EXPECT_EQ(bus, TB8ControlerMsg::AccessInstance(0));
    delete bus;  // the destructor forgets the registered instance
    // Null shows that request 0 does not create a bus in place of the deleted one.
    EXPECT_EQ(TB8ControlerMsg::AccessInstance(0), nullptr);
    // Written as try and catch instead of EXPECT_THROW because the message, which carries the
    // request number, is checked too.
    try {
        TB8ControlerMsg::AccessInstance(3);
        FAIL() << "request 3 accepted";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
    }
    TB8ControlerMsg* other = TB8ControlerMsg::Instance();
    // Request 2 drops the registration but does not delete the bus. The test therefore still owns
    // it and has to delete it below.
    EXPECT_EQ(TB8ControlerMsg::AccessInstance(2), nullptr);
    EXPECT_EQ(TB8ControlerMsg::AccessInstance(0), nullptr);
    delete other;
}

// Each signature reaches its own handlers, with the post's arguments, and no
// handler of another kind subscribed to the same number.
TEST(B8ControlerMsgSignatures, EachPostCallsOnlyItsOwnKind) {
    // All eleven kinds subscribe to 42 under one owner, so only the kind of the post can decide
    // who is called. A new bus and log for each target keep the count at exactly one entry.
    for (const SignatureCase& target : Signatures()) {
        SCOPED_TRACE(target.name);
        TB8ControlerMsg bus;
        Log log;
        int owner = 0;
        for (const SignatureCase& c : Signatures()) c.subscribe(bus, &owner, {42}, log, c.name);
        target.post(bus, {42});
        // ASSERT, because the next check reads log[0], which an empty log does not have.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], Tag(target.name, target.expected));
        log.clear();
        target.post(bus, {43});  // nobody observes 43
        EXPECT_TRUE(log.empty());
    }
}

// Calls are ordered by owner first, in the order in which the owners first subscribed, and within
// one owner by the order in which its handlers were added.
TEST(B8ControlerMsgSubscribe, RegistrationOrderSetsAndDoubleSubscription) {
    TB8ControlerMsg bus;
    Log log;
    int a = 0, b = 0, c = 0;
    // The inner lambda copies only the pointer who, which is enough because string literals live
    // as long as the program.
    auto sub = [&](const void* owner, const char* who, TB8MsgSet set) {
        bus.AddNotifyHandler(owner, set, [&log, who](void*) { log.push_back(who); });
    };
    sub(&b, "b1", {msgSchemeChanged, msgRenderQueueChanged});
    sub(&a, "a1", {msgRenderQueueChanged});
    sub(&c, "c1", {msgAppIdle});
    sub(&b, "b2", {msgRenderQueueChanged});  // owner b keeps its first place
    sub(&a, "a1", {msgRenderQueueChanged});  // subscribed twice: runs twice
    // Five subscriptions but three owners: the count is one of owners, not of handlers.
    EXPECT_EQ(bus.ObserverCount(), 3);

    struct Row {
        TB8MsgSet posted;
        Log expected;
    };
    // A handler runs when its own set shares a message with the posted one. In the first row b2
    // comes before a1 although it was added later, since its owner b was there first. A message
    // without observers and an empty set both reach nobody.
    const Row rows[] = {
        {{msgRenderQueueChanged}, {"b1", "b2", "a1", "a1"}},
        {{msgSchemeChanged}, {"b1"}},
        {{msgAppIdle}, {"c1"}},
        {{msgSchemeChanged, msgAppIdle}, {"b1", "c1"}},
        {{msgMapDataChanged}, {}},
        {{}, {}},
    };
    for (const Row& r : rows) {
        log.clear();
        bus.Post(nullptr, r.posted);
        EXPECT_EQ(log, r.expected);
    }
}

TEST(B8ControlerMsgQuery, StopsAtTheFirstHandlerThatAnswers) {
    struct Row {
        const char* name;
        // Indexes run across the owners in calling order: a0 is 0, a1 is 1, b0 is 2.
        int answerAt;  // index of the handler that sets Handled, -1 none
        Log expected;
        bool handled;
    };
    const Row rows[] = {
        {"nobody answers", -1, {"a0", "a1", "b0"}, false},
        {"first of the first owner", 0, {"a0"}, true},
        {"second of the first owner", 1, {"a0", "a1"}, true},
        {"later owner", 2, {"a0", "a1", "b0"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TB8ControlerMsg bus;
        Log log;
        int a = 0, b = 0, n = 0;
        // Gives each handler the next index at the moment it is made, so the order of the three
        // calls below must match the numbering used in the rows. The row is held by reference,
        // which works because bus and row live in the same loop pass.
        auto handler = [&](const char* who) {
            int index = n++;
            return [&log, who, index, &r](void*, int, uint32_t, int32_t, int32_t, int, bool& h) {
                log.push_back(who);
                // Only sets the flag and never clears it. With answerAt 1, a0 leaves it false, a1
                // sets it, and the bus must then skip b0.
                if (index == r.answerAt) h = true;
            };
        };
        bus.AddQueryHandler(&a, {msgMapMouseQuery}, handler("a0"));
        bus.AddQueryHandler(&a, {msgMapMouseQuery}, handler("a1"));
        bus.AddQueryHandler(&b, {msgMapMouseQuery}, handler("b0"));
        bool handled = false;
        bus.PostQuery(nullptr, 0, 0, 1, 2, 0, handled, {msgMapMouseQuery});
        EXPECT_EQ(log, r.expected);
        // The rows "nobody answers" and "later owner" have the same log, so only this flag tells
        // them apart.
        EXPECT_EQ(handled, r.handled);
    }
}

// Changes to the bus made by a handler during a post: a table of actions run by
// the first owner's handler, and who hears the post and the next one.
TEST(B8ControlerMsgDuringPost, RemovalSubscriptionAndNesting) {
    // Owners a, b and c are subscribed before each post; d is kept back for the row that adds a
    // new owner. An action gets the whole fixture and can so change the bus while it is posting.
    struct Fixture {
        TB8ControlerMsg bus;
        Log log;
        int a = 0, b = 0, c = 0, d = 0;
        // The handler captures the fixture's address, so a fixture must not be copied or moved
        // once it has listened.
        void Listen(const void* owner, const char* who, int message = msgMapDataChanged) {
            bus.AddNotifyHandler(owner, {message}, [this, who](void*) { log.push_back(who); });
        }
    };
    struct Row {
        const char* name;
        std::function<void(Fixture&)> action;  // run by "a" on its first call
        Log during;                            // heard during the first post
        Log after;                             // heard by a second post
        // Owners the bus still counts once the first post is over.
        int observersAfter;
    };
    const Row rows[] = {
        {"a removes b: b is not called again, even in this post",
         [](Fixture& f) { f.bus.RemoveHandlers(&f.b); }, {"a", "c"}, {"a", "c"}, 2},
        {"a removes itself: observer stays until the post ends",
         [](Fixture& f) {
             // The removal is carried out later: the bus counts 3 owners here and 2 when the post
             // has ended, while b and c are still reached.
             f.bus.RemoveHandlers(&f.a);
             EXPECT_EQ(f.bus.ObserverCount(), 3);
         },
         {"a", "b", "c"}, {"b", "c"}, 2},
        {"a new owner subscribing during a post hears the next post only",
         [](Fixture& f) { f.Listen(&f.d, "d"); }, {"a", "b", "c"}, {"a", "b", "c", "d"}, 4},
        {"b removed and subscribed again during the post keeps the new subscription",
         [](Fixture& f) {
             // Removing gives up the old place. The new subscription joins at the end, so b'
             // misses the running post and is heard after c in the next one.
             f.bus.RemoveHandlers(&f.b);
             f.Listen(&f.b, "b'");
         },
         {"a", "c"}, {"a", "c", "b'"}, 3},
        {"nested post reaches every observer; removal waits for the outer post",
         [](Fixture& f) {
             // c is silent at once, so the nested post logs a-idle and b-idle but no c-idle, and
             // the outer post then goes on to b. When the nested post ends, the nesting is still
             // 1, so c stays in the count until the outer post is done.
             f.bus.RemoveHandlers(&f.c);
             f.bus.Post(nullptr, {msgAppIdle});
             EXPECT_EQ(f.bus.Nesting(), 1);
             EXPECT_EQ(f.bus.ObserverCount(), 3);
         },
         {"a", "a-idle", "b-idle", "b"}, {"a", "b"}, 2},
        {"suspended owner hears nothing and keeps its place",
         [](Fixture& f) { f.bus.SuspendObserver(&f.b); }, {"a", "c"}, {"a", "c"}, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f;
        bool first = true;
        // Written out instead of using Listen because it has to run the row's action. The flag
        // limits that to the first post, so the second one shows only the lasting effect.
        f.bus.AddNotifyHandler(&f.a, {msgMapDataChanged}, [&](void*) {
            f.log.push_back("a");
            if (first) {
                first = false;
                r.action(f);
            }
        });
        f.Listen(&f.b, "b");
        f.Listen(&f.c, "c");
        // These belong to owners already known, so the count stays at 3 and nobody's place
        // changes. They are heard only in the row that posts msgAppIdle.
        f.Listen(&f.a, "a-idle", msgAppIdle);
        f.Listen(&f.b, "b-idle", msgAppIdle);
        f.Listen(&f.c, "c-idle", msgAppIdle);
        f.bus.Post(nullptr, {msgMapDataChanged});
        EXPECT_EQ(f.log, r.during);
        // Removals wait until the nesting is back at 0, so the owner count that follows is final.
        EXPECT_EQ(f.bus.Nesting(), 0);
        EXPECT_EQ(f.bus.ObserverCount(), r.observersAfter);
        f.log.clear();
        f.bus.Post(nullptr, {msgMapDataChanged});
        EXPECT_EQ(f.log, r.after);
    }
}

TEST(B8ControlerMsgDuringPost, SuspendAndResume) {
    TB8ControlerMsg bus;
    Log log;
    int a = 0, b = 0;
    bus.AddIntHandler(&a, {msgSetAreaUnit}, [&](void*, int32_t) { log.push_back("a"); });
    bus.AddIntHandler(&b, {msgSetAreaUnit}, [&](void*, int32_t) { log.push_back("b"); });
    bus.SuspendObserver(&a);
    bus.SuspendObserver(&log);  // no observer: nothing happens
    bus.PostInt(nullptr, 1, {msgSetAreaUnit});
    bus.ResumeObserver(&a);
    bus.PostInt(nullptr, 1, {msgSetAreaUnit});
    // The first post gives "b", the second "a" and "b". The resumed owner is back in its old
    // place, and the post it missed is not delivered later.
    EXPECT_EQ(log, (Log{"b", "a", "b"}));
}

// A handler that throws: the exception reaches the poster, later observers
// are skipped, the nesting is restored and queued removals are done.
TEST(B8ControlerMsgDuringPost, ThrowingHandlerRestoresNestingAndRunsRemovals) {
    TB8ControlerMsg bus;
    Log log;
    int a = 0, b = 0, c = 0;
    bool fail = true;
    bus.AddNotifyHandler(&a, {msgAppClosing}, [&](void*) {
        log.push_back("a");
        // A post is running, so this only queues the removal; c is to be passed over from now on
        // all the same.
        bus.RemoveHandlers(&c);
        // b listens to msgAppIdle too, so this nested post is where the "b" in the first expected
        // log comes from. The outer post never gets as far as b.
        bus.Post(nullptr, {msgAppIdle});  // nested, fine
        if (fail) throw std::runtime_error("handler failed");
    });
    bus.AddNotifyHandler(&b, {msgAppClosing, msgAppIdle}, [&](void*) { log.push_back("b"); });
    bus.AddNotifyHandler(&c, {msgAppClosing}, [&](void*) { log.push_back("c"); });
    EXPECT_THROW(bus.Post(nullptr, {msgAppClosing}), std::runtime_error);
    EXPECT_EQ(log, (Log{"a", "b"}));
    EXPECT_EQ(bus.Nesting(), 0);
    // Three owners less c: the queued removal was done although the post ended in an exception.
    EXPECT_EQ(bus.ObserverCount(), 2);
    fail = false;
    log.clear();
    bus.Post(nullptr, {msgAppClosing});
    // Without the exception b is heard twice, first from the nested post and then from the outer
    // one. The second removal of c finds no such owner and must change nothing.
    EXPECT_EQ(log, (Log{"a", "b", "b"}));
}

// An owner that removes itself in its handler and is then freed (the usual
// destructor pattern) must not be touched by the rest of the post.
TEST(B8ControlerMsgDuringPost, OwnerFreedInItsOwnHandlerIsNotCalledAgain) {
    // Subscribes two handlers under its own address, and the destructor removes both. The second
    // handler reads a member, so calling it after the first has deleted the object would read
    // freed memory.
    struct Listener {
        TB8ControlerMsg& bus;
        Log& log;
        explicit Listener(TB8ControlerMsg& b, Log& l) : bus(b), log(l) {
            bus.AddNotifyHandler(this, {msgAppClosing}, [this](void*) { OnClosing(); });
            bus.AddNotifyHandler(this, {msgAppClosing}, [this](void*) { log.push_back(name); });
        }
        ~Listener() { bus.RemoveHandlers(this); }
        void OnClosing() {
            log.push_back(name);
            // Runs RemoveHandlers from inside the running handler. No member may be used after
            // this statement.
            delete this;
        }
        std::string name = "listener";
    };
    TB8ControlerMsg bus;
    Log log;
    int other = 0;
    // No pointer is kept, because the object deletes itself during the post below.
    new Listener(bus, log);
    bus.AddNotifyHandler(&other, {msgAppClosing}, [&](void*) { log.push_back("other"); });
    bus.Post(nullptr, {msgAppClosing});
    // One "listener" and not two: the owner's second handler was skipped after the removal, and
    // the post still went on to the other owner.
    EXPECT_EQ(log, (Log{"listener", "other"}));
    EXPECT_EQ(bus.ObserverCount(), 1);
}

} // namespace
