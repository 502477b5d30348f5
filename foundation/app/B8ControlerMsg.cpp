/*
 * Delivers numbered messages from any part of the program to the handlers subscribed for them.
 * Each owner has one observer holding its entries, one per message and handler kind; the Post
 * methods all go through Dispatch, which calls the matching entries in order of subscription
 * before it returns. Handlers may post, subscribe and unsubscribe while a post runs: NestingLevel
 * counts the posts under way, and observers removed meanwhile are only marked, then destroyed when
 * the outermost post ends.
 */
#include "foundation/app/B8ControlerMsg.h"

#include <algorithm>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"

TB8MsgSet::TB8MsgSet(std::initializer_list<int> messages) {
    for (int m : messages) Include(m);
}

// One bit per message, eight to a byte: message 10 is bit 2 of byte 1 (10 >> 3 = 1, 10 & 7 = 2).
// The range check guards the array index.
void TB8MsgSet::Include(int message) {
    if (message < 0 || message >= cB8MsgCount)
        throw EQSError("Message number " + std::to_string(message) + " out of range");
    Bits[message >> 3] |= static_cast<uint8_t>(1u << (message & 7));
}

bool TB8MsgSet::Empty() const {
    return std::all_of(Bits.begin(), Bits.end(), [](uint8_t b) { return b == 0; });
}

namespace {
TB8ControlerMsg* gB8ControlerMsg = nullptr;
}

TB8ControlerMsg::TB8ControlerMsg() = default;

TB8ControlerMsg::~TB8ControlerMsg() {
    if (gB8ControlerMsg == this) gB8ControlerMsg = nullptr;
}

TB8ControlerMsg* TB8ControlerMsg::AccessInstance(int request) {
    return AccessInstanceOf(gB8ControlerMsg, request);
}

TB8ControlerMsgObserver* TB8ControlerMsg::FindObserver(const void* Owner) const {
    // An observer whose removal is pending belongs to the past: a new
    // subscription of the same owner starts a fresh observer at the end.
    for (const auto& o : Observers)
        if (o->Owner == Owner && !o->Removed) return o.get();
    return nullptr;
}

template <class Assign>
void TB8ControlerMsg::Subscribe(const void* Owner, const TB8MsgSet& Messages,
                                TB8MsgHandlerKind Kind, Assign&& assign) {
    // A further subscription of the same owner extends its observer, so the owner keeps its place
    // in the calling order and one RemoveHandlers ends all.
    TB8ControlerMsgObserver* obs = FindObserver(Owner);
    if (!obs) {
        Observers.push_back(std::make_unique<TB8ControlerMsgObserver>());
        obs = Observers.back().get();
        obs->Owner = Owner;
    }
    for (int m = 0; m < cB8MsgCount; ++m) {
        if (!Messages.Contains(m)) continue;
        // Nothing is checked for duplicates: a handler subscribed twice for a message is called
        // twice.
        TB8MsgObserverEntry& e = obs->Entries.emplace_back();
        e.Message = static_cast<uint8_t>(m);
        e.Kind = Kind;
        assign(e);
        // The union of all the entries' messages, by which Dispatch passes over an observer
        // without looking at its entries.
        obs->Messages.Include(m);
    }
}

// The public methods differ only in handler type, kind and the entry's field, so each is stamped
// out from this pattern. Kind and field must belong together, as each Post method reads only the
// field of its kind.
#define B8_SUBSCRIBE(Name, Type, KindName, Field)                                            \
    void TB8ControlerMsg::Name(const void* Owner, const TB8MsgSet& Messages, Type Handler) { \
        Subscribe(Owner, Messages, TB8MsgHandlerKind::KindName,                              \
                  [&](TB8MsgObserverEntry& e) { e.Field = Handler; });                       \
    }
B8_SUBSCRIBE(AddNotifyHandler, TB8NotifyHandler, Notify, Notify)
B8_SUBSCRIBE(AddRectHandler, TB8RectHandler, Rect, Rect)
B8_SUBSCRIBE(AddPointHandler, TB8PointHandler, Point, Point)
B8_SUBSCRIBE(AddFlagHandler, TB8FlagHandler, Flag, Flag)
B8_SUBSCRIBE(AddRegistryHandler, TB8RegistryHandler, Registry, Registry)
B8_SUBSCRIBE(AddQueryHandler, TB8QueryHandler, Query, Query)
B8_SUBSCRIBE(AddMapperHandler, TB8MapperHandler, Mapper, Mapper)
B8_SUBSCRIBE(AddIntHandler, TB8IntHandler, Int, Int)
B8_SUBSCRIBE(AddItemHandler, TB8ItemHandler, Item, Item)
B8_SUBSCRIBE(AddFloatHandler, TB8FloatHandler, Float, Float)
B8_SUBSCRIBE(AddTextHandler, TB8TextHandler, Text, Text)
#undef B8_SUBSCRIBE

void TB8ControlerMsg::RemoveHandlers(const void* Owner) {
    TB8ControlerMsgObserver* obs = FindObserver(Owner);
    if (!obs) return;
    // Outside a post the observer can go at once. During one, Dispatch may be standing in its
    // entries, so it is only marked.
    if (NestingLevel <= 0) {
        auto it = std::find_if(Observers.begin(), Observers.end(),
                               [obs](const auto& o) { return o.get() == obs; });
        Observers.erase(it);
        return;
    }
    obs->Removed = true;
    PendingRemovals.push_back(obs);
}

void TB8ControlerMsg::SuspendObserver(const void* Owner) {
    // Messages posted while an observer is suspended are not kept for later.
    if (auto* obs = FindObserver(Owner)) obs->Enabled = false;
}

void TB8ControlerMsg::ResumeObserver(const void* Owner) {
    if (auto* obs = FindObserver(Owner)) obs->Enabled = true;
}

void TB8ControlerMsg::EndPost() {
    --NestingLevel;
    if (NestingLevel > 0 || PendingRemovals.empty()) return;
    // The pending list is emptied before the observers are destroyed, so it never holds pointers
    // to observers that are gone.
    std::vector<TB8ControlerMsgObserver*> pending;
    pending.swap(PendingRemovals);
    std::erase_if(Observers, [&](const auto& o) {
        return std::find(pending.begin(), pending.end(), o.get()) != pending.end();
    });
}

template <class Call>
void TB8ControlerMsg::Dispatch(TB8MsgHandlerKind Kind, const TB8MsgSet& Messages, Call&& call,
                               const bool* stop) {
    ++NestingLevel;
    // Ends the post even when a handler throws; otherwise the nesting level would stay up and
    // removals would wait forever.
    struct Guard {
        TB8ControlerMsg* bus;
        ~Guard() { bus->EndPost(); }
    } guard{this};
    // Observers appended during the post are not visited by it; none leaves the
    // list before the outermost post ends, so indexes stay valid.
    const size_t count = Observers.size();
    for (size_t i = 0; i < count; ++i) {
        // The observers are held by pointer, so this one stays put when a handler's new
        // subscription makes the list grow.
        TB8ControlerMsgObserver* obs = Observers[i].get();
        if (!obs->Messages.Intersects(Messages)) continue;
        if (!obs->Enabled || obs->Removed) continue;
        // Fixed beforehand, so entries the handler adds to its own observer wait for the next
        // post.
        const size_t entries = obs->Entries.size();
        for (size_t j = 0; j < entries; ++j) {
            // A handler may remove its own owner: the owner may be gone now.
            if (obs->Removed) break;
            TB8MsgObserverEntry& e = obs->Entries[j];
            // Both kind and message must match: a handler added with AddIntHandler hears PostInt
            // but not Post, even for the same message. A handler subscribed for two messages that
            // are posted together runs twice.
            if (e.Kind != Kind || !Messages.Contains(e.Message)) continue;
            call(e);
            // Only queries pass `stop`; the test after the loop then ends the walk over the other
            // observers too.
            if (stop && *stop) break;
        }
        if (stop && *stop) break;
    }
}

void TB8ControlerMsg::Post(void* Sender, const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Notify, Messages, [&](TB8MsgObserverEntry& e) {
        // An entry may hold an empty handler, which is skipped here and in the other Post methods.
        if (e.Notify) e.Notify(Sender);
    });
}

void TB8ControlerMsg::PostRect(void* Sender, const TRect& Rect, int32_t Value,
                               const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Rect, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Rect) e.Rect(Sender, Rect, Value);
    });
}

void TB8ControlerMsg::PostPoint(void* Sender, const TPoint& Point, int32_t Value,
                                const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Point, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Point) e.Point(Sender, Point, Value);
    });
}

void TB8ControlerMsg::PostFlag(void* Sender, bool Flag, const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Flag, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Flag) e.Flag(Sender, Flag);
    });
}

void TB8ControlerMsg::PostRegistry(TQAppControl* AppControl, void* Registry,
                                   const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Registry, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Registry) e.Registry(AppControl, Registry);
    });
}

void TB8ControlerMsg::PostMapper(TQMOBaseMapper* Mapper, TQMOPaintStruc* View,
                                 const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Mapper, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Mapper) e.Mapper(Mapper, View);
    });
}

void TB8ControlerMsg::PostInt(void* Sender, int32_t Value, const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Int, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Int) e.Int(Sender, Value);
    });
}

void TB8ControlerMsg::PostItem(void* Sender, void* Item, int32_t Value,
                               const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Item, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Item) e.Item(Sender, Item, Value);
    });
}

void TB8ControlerMsg::PostFloat(void* Sender, double Value, const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Float, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Float) e.Float(Sender, Value);
    });
}

void TB8ControlerMsg::PostText(void* Sender, const std::string& Text, const TB8MsgSet& Messages) {
    Dispatch(TB8MsgHandlerKind::Text, Messages, [&](TB8MsgObserverEntry& e) {
        if (e.Text) e.Text(Sender, Text);
    });
}

// The handlers share the caller's Handled, and the first to set it keeps the query from all later
// ones. It should be false on entry, or the walk ends after the first observer it looks into.
void TB8ControlerMsg::PostQuery(void* Sender, int Button, uint32_t Shift, int32_t X, int32_t Y,
                                int EventKind, bool& Handled, const TB8MsgSet& Messages) {
    Dispatch(
        TB8MsgHandlerKind::Query, Messages,
        [&](TB8MsgObserverEntry& e) {
            if (e.Query) e.Query(Sender, Button, Shift, X, Y, EventKind, Handled);
        },
        &Handled);
}
