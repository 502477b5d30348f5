/*
 * Exercises the query-by-example controller against fixture items: its single-instance rules, the
 * targets it builds from dynamic classes, the results it gathers and the menu of saved searches.
 * RegisterTarget is given a describing class and yields a target whose fields copy the properties
 * of the class described. Results added through the controller land in the search manager's own
 * results object, so the tests read them there. Because these objects are process-wide singletons,
 * teardown releases them, and pointers a test took from them end with that test.
 */
#include "foundation/objects/QCQBESearch.h"

#include <gtest/gtest.h>

#include "foundation/objects/QCSearch.h"
#include "foundation/objects/tests/support/FixtureItems.h"

// An example item for searches over leaves: a dynamic class describing TFxLeaf.
class TFxLeafExample : public TQCDynamic {
    QC_DECLARE_CLASS(TFxLeafExample)
public:
    using TQCDynamic::TQCDynamic;
};
// The second argument is the class described. It makes RegisterTarget build its fields from
// TFxLeaf and take the target's name, "Fixture Leaf Info", from the leaf and not from this class.
QC_DEFINE_DYNAMIC_CLASS(TFxLeafExample, &TFxLeaf::StaticClass,
                        {.Name = "TFxLeafExample", .Parent = &TQCDynamic::StaticClass, .Code = 310})

// A dynamic class that describes itself.
class TFxSelfExample : public TQCDynamic {
    QC_DECLARE_CLASS(TFxSelfExample)
public:
    using TQCDynamic::TQCDynamic;
};
// With null as the described class, the target has no other class to be named after, so the
// caption given here supplies the "Self Example Info" expected below.
QC_DEFINE_DYNAMIC_CLASS(TFxSelfExample, nullptr,
                        {.Name = "TFxSelfExample", .Parent = &TQCDynamic::StaticClass, .Code = 311,
                         .Caption = "Self Example"})

namespace {

class QBESearch : public ::testing::Test {
protected:
    // Runs after the test body, so items held in the body's locals are gone before the singletons
    // are released. One test leaves no controller behind, so releasing must also work when there
    // is no instance.
    void TearDown() override {
        TQCControlerQBESearch::ReleaseInstance();
        TQCControlerDynamicClasses::ReleaseInstance();
        TQCSearchManager::ReleaseInstance();
    }
};

TEST_F(QBESearch, TheSingleton) {
    // Request 0 only reports the current instance and creates nothing, which is why it gives null
    // until Instance() has run.
    EXPECT_EQ(TQCControlerQBESearch::AccessInstance(0), nullptr);
    TQCControlerQBESearch* q = TQCControlerQBESearch::Instance();
    EXPECT_EQ(TQCControlerQBESearch::AccessInstance(1), q);
    EXPECT_EQ(q->GetDisplayName(), "QBE Search Manager");
    EXPECT_EQ(q->GetUniqueID(), 1);
    EXPECT_EQ(q->GetParent(), nullptr);
    EXPECT_EQ(q->ClassType().GetClassCode(), 200);
    EXPECT_TRUE(q->ClassType().InheritsFrom(&TQCControlerDynamicClasses::StaticClass()));
    // The dynamic-class registry is a singleton of its own.
    EXPECT_NE(static_cast<TQCControlerDynamicClasses*>(q), TQCControlerDynamicClasses::Instance());
    EXPECT_EQ(TQCControlerQBESearch::AccessInstance(0), q);
    // The try block with ADD_FAILURE lets the message be checked as well as the type; a call that
    // returns normally is reported as a failure.
    try {
        TQCControlerQBESearch::AccessInstance(3);
        ADD_FAILURE() << "no error";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
    }
    // Building the controller like an ordinary item is refused, so a second one cannot appear
    // beside the instance.
    try {
        NewItem<TQCControlerQBESearch>(nullptr, 5, "x");
        ADD_FAILURE() << "no error";
    } catch (const TQCException& e) {
        EXPECT_STREQ(e.what(), "Access class TQCControlerQBESearch through Instance only");
    }
    // Request 2 makes the class forget the instance without destroying it. The test then owns q
    // and must delete it, since teardown can no longer reach it.
    TQCControlerQBESearch::AccessInstance(2);
    EXPECT_EQ(TQCControlerQBESearch::AccessInstance(0), nullptr);
    delete q;
}

TEST_F(QBESearch, TargetsMirrorTheSearchableClass) {
    TQCControlerQBESearch* q = TQCControlerQBESearch::Instance();
    TQCQBESearchTargetInfo* t = q->RegisterTarget(&TFxLeafExample::StaticClass());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetDisplayName(), "Fixture Leaf Info");
    EXPECT_GE(t->GetUniqueID(), 0);  // a persistent ID
    // Two links are kept apart: the dynamic class that was registered, and the item class it
    // describes, which is what a search looks for.
    EXPECT_EQ(t->GetTargetClass(), &TFxLeafExample::StaticClass());
    EXPECT_EQ(t->GetPropertyLinkType(TQCDynamicClassInfo::piDynamicClass), &TFxLeafExample::StaticClass());
    EXPECT_EQ(t->GetItemClass(), &TFxLeaf::StaticClass());
    EXPECT_EQ(t->GetPropertyLinkType(TQCQBESearchTargetInfo::piItemClass), &TFxLeaf::StaticClass());
    // The qualified call bypasses any override and counts the properties declared for the target
    // item itself, with "QSIC" as the last of the five.
    EXPECT_EQ(t->TQCItem::GetPropertyCount(), 5);
    EXPECT_EQ(t->TQCItem::GetPropertyTag(4), "QSIC");

    // One field per property of the leaf, as strings.
    const TQCItemClass& leaf = TFxLeaf::StaticClass();
    // An ASSERT, because the loop below indexes fields by the leaf's property count.
    ASSERT_EQ(t->GetChildCount(), leaf.GetPropertyCount());
    for (int i = 0; i < leaf.GetPropertyCount(); ++i) {
        // Mirrored fields start at index 3, so leaf property 0 is field 3 and property i is field
        // 3 + i.
        EXPECT_EQ(t->GetFieldCode(3 + i), leaf.GetPropertyTag(i));
        EXPECT_EQ(t->GetFieldName(3 + i), leaf.GetPropertyName(i));
        // Reset for each field, so a subtype left from the previous one cannot pass the check.
        uint8_t sub = 0;
        EXPECT_EQ(t->GetFieldType(3 + i, sub), pptdString);
        EXPECT_EQ(sub, ppstdString);
    }

    // One target per searchable class.
    EXPECT_EQ(q->RegisterTarget(&TFxLeafExample::StaticClass()), nullptr);
    EXPECT_EQ(q->GetChildCount(), 1);
    EXPECT_EQ(q->FindTargetByItemClass(&TFxLeaf::StaticClass()), t);
    EXPECT_EQ(q->FindTargetByItemClass(&TFxFolder::StaticClass()), nullptr);
    // This lookup goes by the class of the target object, unlike the one above, which goes by the
    // class it describes.
    EXPECT_EQ(q->FindTargetOfClass(&TQCQBESearchTargetInfo::StaticClass()), t);
    EXPECT_EQ(q->FindTargetOfClass(&TQCDynamicClassInfo::StaticClass()), nullptr);

    // A class that is no dynamic class names no searchable class; a dynamic
    // class describing itself gets no fields.
    EXPECT_EQ(q->RegisterTarget(&TFxLeaf::StaticClass()), nullptr);
    TQCQBESearchTargetInfo* self = q->RegisterTarget(&TFxSelfExample::StaticClass());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->GetDisplayName(), "Self Example Info");
    EXPECT_EQ(self->GetChildCount(), 0);
    EXPECT_GT(self->GetUniqueID(), t->GetUniqueID());

    // A new searchable class replaces the fields.
    int values = 0;
    TQObserverManager::Instance()->Subscribe(
        this, t, TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { values += (f & 2) ? 1 : 0; }, "v"),
        cfValue, false);
    // Moving the target from leaf to folder rebuilds its children; the offset of 3 still holds for
    // the new fields.
    t->SetPropertyLinkType(TQCQBESearchTargetInfo::piItemClass, &TFxFolder::StaticClass());
    EXPECT_GT(values, 0);
    EXPECT_EQ(t->GetChildCount(), TFxFolder::StaticClass().GetPropertyCount());
    EXPECT_EQ(t->GetFieldCode(3 + TFxFolder::piArea), "AREA");
    TQObserverManager::Instance()->UnsubscribeAll(this);
}

TEST_F(QBESearch, PlainDynamicClassesAreNotRegisteredHere) {
    TQCControlerQBESearch* q = TQCControlerQBESearch::Instance();
    // RegisterClass refuses the very class that RegisterTarget accepts, and leaves no child
    // behind.
    EXPECT_EQ(q->RegisterClass(&TFxLeafExample::StaticClass()), nullptr);
    EXPECT_EQ(q->FindClassInfo(&TFxLeafExample::StaticClass()), nullptr);
    EXPECT_EQ(q->GetChildCount(), 0);
    // Creating a child gives a search target, whatever the code.
    EXPECT_NE(dynamic_cast<TQCQBESearchTargetInfo*>(q->CreateChild(999, -1, true)), nullptr);
}

TEST_F(QBESearch, ResultsAndCollections) {
    TQCControlerQBESearch* q = TQCControlerQBESearch::Instance();
    TQCSearchResults* results = TQCSearchManager::Instance()->GetResults();
    auto root = NewItem<TFxRoot>(nullptr, 1, "r");
    TQCItem* a = root->AddChildOfClass(&TFxLeaf::StaticClass());
    EXPECT_EQ(q->AddResult(a), 0);
    // Adding the same item again gives the same answer, 0, and the results still hold one child.
    EXPECT_EQ(q->AddResult(a), 0);
    EXPECT_EQ(results->GetChildCount(), 1);

    struct Collector : TQCCollector {
        void Collect(TQCItem* item, std::vector<TQCItem*>& list) override {
            seen = item;
            listSize = list.size();
            list.push_back(item);
        }
        TQCItem* seen = nullptr;
        // Starts at 99 so that the 0 expected later proves Collect ran and was handed an empty
        // list.
        size_t listSize = 99;
    } collector;
    // True keeps the results gathered so far. The list the collector filled is empty again after
    // the run, so its items must be used during the run.
    q->RunCollection(&collector, root.get(), true);
    EXPECT_EQ(collector.seen, root.get());
    EXPECT_EQ(collector.listSize, 0u);
    EXPECT_TRUE(q->CollectedItems().empty());
    EXPECT_EQ(results->GetChildCount(), 1);  // kept
    // A null collector is accepted, and false still clears the earlier results.
    q->RunCollection(nullptr, root.get(), false);
    EXPECT_EQ(results->GetChildCount(), 0);
}

// Records the menu it is given.
struct FakeMenu : TQCPresetMenu {
    // Submenus write to the same vector as their parent, so the lines come out in call order and
    // the indent alone shows depth. The parent owns the submenu; the returned pointer stays good
    // when subs grows, because only the owning pointers move.
    TQCPresetMenu* AddSubmenu(const std::string& caption) override {
        lines->push_back(indent + caption + " >");
        subs.push_back(std::make_unique<FakeMenu>());
        subs.back()->indent = indent + "  ";
        subs.back()->lines = lines;
        return subs.back().get();
    }
    void AddEntry(const std::string& caption, int32_t tag, bool enabled,
                  const std::function<void(int32_t)>&) override {
        // The callback is ignored: this records what is offered, not what choosing an entry does.
        lines->push_back(indent + caption + " #" + std::to_string(tag) + (enabled ? "" : " (off)"));
    }
    std::string indent;
    // Must be set before the first call; submenus inherit it from their parent.
    std::vector<std::string>* lines = nullptr;
    std::vector<std::unique_ptr<FakeMenu>> subs;
};

TEST_F(QBESearch, PresetsMenu) {
    TQCControlerQBESearch* q = TQCControlerQBESearch::Instance();
    std::vector<std::string> lines;
    FakeMenu menu;
    menu.lines = &lines;
    auto context = NewItem<TFxRoot>(nullptr, 2, "ctx");
    // Gives the "Tui" search something to find. The context holds no folder, so "Kea" finds
    // nothing.
    static_cast<TFxLeaf*>(context->AddChildOfClass(&TFxLeaf::StaticClass()))->Label = "tui";

    // Nothing sets the presets root: nothing is built.
    q->BuildPresetsMenu(&menu, context.get(), nullptr);
    EXPECT_TRUE(lines.empty());

    // Builds the saved tree by hand: a criteria root, a search, its target, then one criterion.
    // The casts rely on AddChildOfClass creating the class it is given.
    auto presets = NewItem<TQCSearchCriteria>(nullptr, 3, "Saved");
    auto* found = static_cast<TQCSearchCriteriaSpec*>(presets->AddChildOfClass(&TQCSearchCriteriaSpec::StaticClass()));
    found->SetDisplayName("Tui");
    found->SetResultTarget(&TFxLeaf::StaticClass());
    auto* target = static_cast<TQCSearchCriteriaTarget*>(found->AddChildOfClass(&TQCSearchCriteriaTarget::StaticClass()));
    target->SetTargetClass(&TFxLeaf::StaticClass());
    auto* k = static_cast<TQCSearchCriteriaStringItem*>(target->AddChildOfClass(&TQCSearchCriteriaStringItem::StaticClass()));
    k->SetPropertyTag("S");
    k->SetValueText("tui");
    auto* missing = static_cast<TQCSearchCriteriaSpec*>(presets->AddChildOfClass(&TQCSearchCriteriaSpec::StaticClass()));
    missing->SetDisplayName("Kea");
    missing->SetResultTarget(&TFxFolder::StaticClass());
    q->PresetsRoot = presets.get();

    // Saved searches are recognised by a class this program never sets: only submenus.
    q->BuildPresetsMenu(&menu, context.get(), nullptr);
    // A search and its target become nested submenus, the criterion under them adds no line, and a
    // search with no children still gets a submenu.
    EXPECT_EQ(lines, (std::vector<std::string>{"Tui >", "  look for Fixture Leafs where: >", "Kea >"}));

    lines.clear();
    // Once the class is known, a search becomes one entry tagged with its unique ID, and its
    // target is no longer listed. An entry whose search finds nothing in the context is shown
    // disabled.
    q->SavedSearchClass = &TQCSearchCriteriaSpec::StaticClass();
    q->BuildPresetsMenu(&menu, context.get(), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Tui #" + std::to_string(found->GetUniqueID()),
                                               "Kea #" + std::to_string(missing->GetUniqueID()) + " (off)"}));
}

} // namespace
