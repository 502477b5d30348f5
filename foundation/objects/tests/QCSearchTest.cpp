/*
 * Exercises the search spec at three levels: the and/or logic over its criteria, the walk through
 * a tree of items, and a complete run with prompts under the process gate. A spec holds criteria
 * targets, which in turn hold the criteria. The tests read the answer together with the criteria's
 * own counters, so a criterion tested needlessly shows up. Found items go to the shared search
 * manager, whose results container must exist before anything can be added.
 */
#include "foundation/objects/QCSearch.h"

#include <gtest/gtest.h>

#include "foundation/app/QProcessGate.h"
#include "foundation/objects/tests/support/SearchFixture.h"

namespace {

// ---- groups and connectors ------------------------------------------------------------------

class Groups : public SearchFixture {
protected:
    // byAND joins a criterion to the one after it, and breakAfter closes its group there. With
    // both left false, the next criterion is joined by OR within the same group. So {F, AND, BRK}
    // fails, ends its group and leads on by AND.
    struct Crit {
        bool passes;
        bool byAND = false;
        bool breakAfter = false;
    };
    // Criteria on the label: a passing one asks for "x", a failing one for "y".
    void Build(TQCSearchCriteriaTarget* target, const std::vector<Crit>& crits) {
        for (const Crit& c : crits) {
            auto* k = AddCriterion<TQCSearchCriteriaStringItem>(target, "S");
            k->PartialMatch = false;
            k->SetValueText(c.passes ? "x" : "y");
            k->SetNextByAND(c.byAND);
            k->SetBreakFromNext(c.breakAfter);
            all.push_back(k);
        }
    }
    // Reads the counts that Matches() leaves standing when it returns, in the order of building:
    // {1, 0, 1} means that the second criterion was skipped.
    std::vector<int> Tested() const {
        std::vector<int> t;
        for (const auto* k : all) t.push_back(k->EvaluatedCount);
        return t;
    }
    std::vector<TQCSearchCriteriaItem*> all;
};

TEST_F(Groups, GroupsConnectorsAndShortCuts) {
    const bool T = true, F = false, AND = true, OR = false, BRK = true;
    struct Row {
        std::vector<Crit> crits;
        bool answer;
        std::vector<int> tested;
    };
    // In these rows the criteria of a group are all tested and combined from left to right. At a
    // group's end, OR after true and AND after false leave the next group untested. In {T, OR,
    // BRK}, {F, AND, BRK}, {T} the first group gives true, OR skips the second, and the second's
    // own AND leads to the third: {1, 0, 1}.
    const Row rows[] = {
        {{{F, OR}, {T}}, true, {1, 1}},                                  // A OR B in one group: both tested
        {{{T, AND}, {F}}, false, {1, 1}},
        {{{T, OR}, {F, AND}, {F}}, false, {1, 1, 1}},                    // (T OR F) AND F, left to right
        {{{F, AND, BRK}, {T}}, false, {1, 0}},                           // AND after false ends
        {{{T, AND, BRK}, {F}}, false, {1, 1}},                           // AND after true takes the group
        {{{F, OR, BRK}, {T}}, true, {1, 1}},                             // OR after false takes the group
        {{{T, OR, BRK}, {F, AND, BRK}, {T}}, true, {1, 0, 1}},           // G2 skipped, answer is G3
        {{{T, OR, BRK}, {F, AND, BRK}, {F}}, false, {1, 0, 1}},
        {{{T, OR, BRK}, {T, OR, BRK}, {F}}, true, {1, 0, 0}},
        {{{F, OR, BRK}, {F, OR, BRK}, {T}}, true, {1, 1, 1}},
    };
    auto item = Leaf("x");
    spec->SetResultTarget(&TFxLeaf::StaticClass());
    for (size_t r = 0; r < std::size(rows); ++r) {
        // The list only borrows its pointers from the spec's tree, so both are emptied together.
        // New criteria also start with fresh counts, which keeps one row from adding to the next.
        spec->ClearChildren();
        all.clear();
        Build(AddTarget(&TFxLeaf::StaticClass()), rows[r].crits);
        EXPECT_EQ(spec->Matches(item.get()), rows[r].answer) << "row " << r;
        EXPECT_EQ(Tested(), rows[r].tested) << "row " << r;
    }
}

TEST_F(Groups, TheChainRunsAcrossTargetsAndEmptyTargetsAddNothing) {
    spec->SetResultTarget(&TFxLeaf::StaticClass());
    auto item = Leaf("x");
    EXPECT_FALSE(spec->Matches(item.get()));  // no criteria targets: nothing matches
    // This failing criterion is joined by OR to the next one, which sits two targets further on.
    // False OR true gives true with both tested, so the target between them counts neither as a
    // match nor as a miss.
    Build(AddTarget(&TFxLeaf::StaticClass()), {{false, false}});
    AddTarget(&TFxLeaf::StaticClass());
    Build(AddTarget(&TFxLeaf::StaticClass()), {{true}});
    EXPECT_TRUE(spec->Matches(item.get()));
    EXPECT_EQ(Tested(), (std::vector<int>{1, 1}));
}

TEST_F(Groups, NoResultTargetAndHiddenItems) {
    Build(AddTarget(&TFxLeaf::StaticClass()), {{true}});
    auto item = Leaf("x");
    EXPECT_FALSE(spec->Matches(item.get()));
    EXPECT_EQ(messages, (std::vector<std::string>{"Target Undefined!"}));
    // Searching without a target finds nothing and says nothing.
    EXPECT_FALSE(spec->SearchItem(item.get()));
    TQCItem* found = nullptr;
    EXPECT_FALSE(spec->FindFirst(item.get(), false, false, found));
    EXPECT_EQ(messages.size(), 1u);

    spec->SetResultTarget(&TFxLeaf::StaticClass());
    spec->FindAnyType = true;
    auto hidden = NewItem<TFxHiddenLeaf>(nullptr, 9, "h");
    // The label is what the criterion asks for and IsResultTarget() accepts the item, yet
    // Matches() still refuses it as hidden.
    hidden->Label = "x";
    EXPECT_TRUE(spec->IsResultTarget(hidden.get()));
    EXPECT_FALSE(spec->Matches(hidden.get()));
}

// ---- searching trees -------------------------------------------------------------------------

class Searching : public SearchFixture {
protected:
    // GetResults() is called for its effect, which is to create the results container. Without it
    // Results() stays null, AddResult() gives -1, and ResultNames() would read through a null
    // pointer.
    void SetUp() override {
        SearchFixture::SetUp();
        root = NewItem<TFxRoot>(nullptr, 1, "root");
        TQCSearchManager::Instance()->GetResults();
    }
    TFxFolder* Folder(TQC* parent, const std::string& name, const std::string& note = "") {
        auto* f = static_cast<TFxFolder*>(parent->AddChildOfClass(&TFxFolder::StaticClass()));
        f->SetDisplayName(name);
        f->Note = note;
        return f;
    }
    TFxLeaf* Add(TQC* parent, const std::string& name, double v = -1) {
        auto* l = static_cast<TFxLeaf*>(parent->AddChildOfClass(&TFxLeaf::StaticClass()));
        l->SetDisplayName(name);
        l->V = v;
        return l;
    }
    std::vector<std::string> ResultNames() const {
        std::vector<std::string> names;
        TQCSearchResults* results = TQCSearchManager::Instance()->Results();
        for (int i = 0; i < results->GetChildCount(); ++i) {
            auto* r = static_cast<TQCSearchResult*>(results->GetChild(i));
            names.push_back(r->GetTarget() ? r->GetTarget()->GetDisplayName() : "?");
        }
        return names;
    }
    // Gives one sum per criterion, evaluated plus matched. As counts do not go below zero, a sum
    // of 0 shows that both are back at zero.
    std::vector<int> Counters() const {
        std::vector<int> c;
        for (TQCSearchCriteriaTarget* t : spec->GetCriteriaTargets())
            for (int i = 0; i < t->GetCriteriaCount(); ++i)
                c.push_back(t->GetCriterion(i)->EvaluatedCount + t->GetCriterion(i)->MatchedCount);
        return c;
    }
    std::unique_ptr<TFxRoot> root;
};

TEST_F(Searching, ResultItemsInsideAMatchedAncestor) {
    // Leaves inside folders whose note is "hit".
    spec->SetResultTarget(&TFxLeaf::StaticClass());
    // The criterion sits on the folder class while the result class is the leaf, so a leaf is
    // judged by the folders around it and not by its own properties.
    auto* k = AddCriterion<TQCSearchCriteriaStringItem>(AddTarget(&TFxFolder::StaticClass()), "FN");
    k->SetValueText("hit");
    TFxFolder* f1 = Folder(root.get(), "F1", "hit");
    Add(f1, "l1");
    Add(f1, "l2");
    Add(Folder(root.get(), "F2", "miss"), "l4");
    TFxFolder* f3 = Folder(root.get(), "F3", "hit");
    Add(Folder(f3, "F3a", "a hit too"), "l6");
    // A folder that misses inside one that matched: still inside a match.
    Add(Folder(f3, "F3b", "miss"), "l7");
    // l8 comes after both subfolders, and is found only if taking back the counts of F3a and F3b
    // leaves F3's own match in place.
    Add(f3, "l8");
    // l5 has no folder around it and l9 sits in one that misses. Both come after F3, so a match
    // left standing from F3 would list them.
    Add(root.get(), "l5");
    Add(Folder(root.get(), "F4", "miss"), "l9");

    EXPECT_TRUE(spec->SearchItem(root.get()));
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"l1", "l2", "l6", "l7", "l8"}));
    // Each subtree's counters were taken back after it.
    EXPECT_EQ(Counters(), (std::vector<int>{0}));
}

TEST_F(Searching, AFolderOfFolders) {
    spec->SetResultTarget(&TFxFolder::StaticClass());
    auto* k = AddCriterion<TQCSearchCriteriaStringItem>(AddTarget(&TFxFolder::StaticClass()), "D");
    k->PartialMatch = false;
    k->SetValueText("hit");
    Folder(Folder(root.get(), "hit"), "hit");  // the inner one is not searched
    TFxFolder* b = Folder(root.get(), "B");
    TFxFolder* b1 = Folder(b, "hit");
    Folder(root.get(), "C");

    EXPECT_TRUE(spec->SearchItem(root.get()));
    TQCSearchResults* results = TQCSearchManager::Instance()->Results();
    ASSERT_EQ(results->GetChildCount(), 3);
    EXPECT_EQ(static_cast<TQCSearchResult*>(results->GetChild(0))->GetTarget(), root->GetChild(0));
    // b1 comes before b because the subtree is searched first. b is not named "hit" itself and
    // follows because a folder within it matched; C holds no match and is left out.
    EXPECT_EQ(static_cast<TQCSearchResult*>(results->GetChild(1))->GetTarget(), b1);
    EXPECT_EQ(static_cast<TQCSearchResult*>(results->GetChild(2))->GetTarget(), b);

    TQCItem* found = nullptr;
    EXPECT_TRUE(spec->FindFirst(b, false, false, found));
    EXPECT_EQ(found, b1);
    found = nullptr;
    EXPECT_FALSE(spec->FindFirst(b, false, true, found));  // no descent
    found = nullptr;
    EXPECT_TRUE(spec->FindFirst(root.get(), true, false, found));
    EXPECT_EQ(found, root->GetChild(0));
}

TEST_F(Searching, ResultsWithoutDuplicates) {
    TQCSearchManager* m = TQCSearchManager::Instance();
    TQCSearchResults* results = m->Results();
    TFxLeaf* a = Add(root.get(), "a");
    TFxLeaf* b = Add(root.get(), "b");
    // AddResult() returns the position of the item's result. Adding a second time gives 0 again,
    // the place the item already has, and the count stays at 2.
    EXPECT_EQ(m->AddResult(a), 0);
    EXPECT_EQ(m->AddResult(b), 1);
    EXPECT_EQ(m->AddResult(a), 0);
    EXPECT_EQ(results->GetChildCount(), 2);
    EXPECT_EQ(results->GetDisplayName(), "Search results (2 items)");
    auto* r = static_cast<TQCSearchResult*>(results->GetChild(0));
    EXPECT_EQ(r->GetDisplayName(), "root:a");
    EXPECT_EQ(r->GetTargetClass(), &TFxLeaf::StaticClass());
    EXPECT_EQ(r->GetTargetID(), a->GetUniqueID());
    EXPECT_EQ(r->GetTargetAddressable(), a);
    EXPECT_FALSE(r->ClassType().UsesPersistentIDs());

    // What cannot be a result.
    auto hidden = NewItem<TFxHiddenLeaf>(nullptr, 50, "h");
    EXPECT_EQ(m->AddResult(r), -1);
    EXPECT_EQ(m->AddResult(results), -1);
    EXPECT_EQ(m->AddResult(hidden.get()), -1);
    EXPECT_EQ(m->AddResult(nullptr), -1);

    // While the container updates its caption stays.
    results->BeginUpdate();
    m->AddResult(Add(root.get(), "c"));
    EXPECT_EQ(results->GetDisplayName(), "Search results (2 items)");
    results->EndUpdate(true);

    // A found item that goes leaves its result without a target.
    root->RemoveChild(b, false);
    delete b;
    EXPECT_EQ(static_cast<TQCSearchResult*>(results->GetChild(1))->GetTarget(), nullptr);
    EXPECT_EQ(static_cast<TQCSearchResult*>(results->GetChild(1))->GetTargetAddressable(), nullptr);

    EXPECT_EQ(results->GetActionCaption(0), "Clear");
    EXPECT_EQ(results->GetActionImageIndex(0), 16);
    EXPECT_EQ(results->GetActionCaption(1), "Copy search results' properties to clipboard");
    results->ExecuteAction(1);  // nothing to copy to in this program
    EXPECT_EQ(results->GetChildCount(), 3);
    results->ExecuteAction(0);
    EXPECT_EQ(results->GetChildCount(), 0);
    EXPECT_EQ(results->GetDisplayName(), "Search results (0 items)");
}

TEST_F(Searching, NoResultsContainerNoResults) {
    // The new manager starts without a results container, unlike the one prepared in SetUp().
    // AddResult() does not create it and gives -1; GetResults() at the end does.
    TQCSearchManager::ReleaseInstance();
    TQCSearchManager* m = TQCSearchManager::Instance();
    EXPECT_EQ(m->Results(), nullptr);
    EXPECT_EQ(m->AddResult(Add(root.get(), "a")), -1);
    EXPECT_EQ(m->GetTempSpec()->GetDisplayName(), "smtempss");
    EXPECT_EQ(m->GetTempSpec()->GetUniqueID(), -1);
    auto criteria = m->CreateCriteriaRoot();
    EXPECT_EQ(criteria->GetDisplayName(), "Search criteria");
    EXPECT_EQ(criteria->GetUniqueID(), 0);
    EXPECT_EQ(m->GetResults()->GetDisplayName(), "Search results");
}

// ---- running under the gate --------------------------------------------------------------------

class Running : public Searching {
protected:
    // The leaves hold 1, 50 and 500, so the limit in the criterion picks the results: above 10
    // gives big and huge, above 100 just huge, above 1000 none. The base set-up runs first because
    // it makes the root they hang on.
    void SetUp() override {
        Searching::SetUp();
        spec->SetDisplayName("Big ones");
        spec->SetResultTarget(&TFxLeaf::StaticClass());
        number = AddCriterion<TQCSearchCriteriaNumberItem>(AddTarget(&TFxLeaf::StaticClass()), "V", coGreater);
        Add(root.get(), "small", 1);
        Add(root.get(), "big", 50);
        Add(root.get(), "huge", 500);
    }
    // The message hook is static and may hold a lambda that refers to a test's local variables, so
    // it must not stay on for the next test.
    void TearDown() override {
        TQProcessGate::ReleaseInstance();
        TQProcessGate::SetMessageHook(nullptr);
        Searching::TearDown();
    }
    TQCSearchCriteriaNumberItem* number = nullptr;
};

TEST_F(Running, PromptsAreAnsweredAndResultsReplaced) {
    number->SetPromptForValue(true);
    auto* presets = static_cast<TQCSearchPresets*>(spec->AddChildOfClass(&TQCSearchPresets::StaticClass()));
    auto* asked = static_cast<TQCSearchPreset*>(presets->AddChildOfClass(&TQCSearchPreset::StaticClass()));
    asked->SetDisplayName("Asked");
    asked->PromptForValue = true;
    asked->Value = "old";
    auto* initial = static_cast<TQCSearchPreset*>(presets->AddChildOfClass(&TQCSearchPreset::StaticClass()));
    // This preset takes its value from InitialValue and does not prompt, so it has no entry in
    // asks.
    initial->Initialise = true;
    initial->InitialValue = "start";
    auto* nested = static_cast<TQCSearchPresets*>(presets->AddChildOfClass(&TQCSearchPresets::StaticClass()));
    auto* deep = static_cast<TQCSearchPreset*>(nested->AddChildOfClass(&TQCSearchPreset::StaticClass()));
    deep->SetDisplayName("Deep");
    deep->PromptForValue = true;

    // The process name is read while the prompt is up, which shows that the gate is already taken
    // when the questions are asked.
    struct Ask {
        std::string caption, prompt, value, process;
    };
    std::vector<Ask> asks;
    // value comes in as the suggestion and goes out as the answer, and returning true accepts it.
    // The criterion gets "10"; a preset gets "answer " plus its prompt, so Asked ends as "answer
    // Asked".
    SetInputQueryRunner([&](const std::string& caption, const std::string& prompt, std::string& value) {
        asks.push_back({caption, prompt, value, TQProcessGate::Instance()->ProcessName()});
        value = caption == "Set Preset Value" ? "answer " + prompt : "10";
        return true;
    });
    TQCSearchManager* m = TQCSearchManager::Instance();
    m->AddResult(root->GetChild(0));  // an earlier result goes
    m->Run(spec.get(), root.get(), false);

    ASSERT_EQ(asks.size(), 3u);
    // The criterion is asked before the presets. Its target's text heads the box and its own text
    // is the prompt, still showing 0 because no value has been set.
    EXPECT_EQ(asks[0].caption, "look for Fixture Leafs where:");
    EXPECT_EQ(asks[0].prompt, "(Value > 0)");
    EXPECT_EQ(asks[0].process, "Evaluating Big ones");
    EXPECT_EQ(asks[1].caption, "Set Preset Value");
    EXPECT_EQ(asks[1].prompt, "Asked");
    EXPECT_EQ(asks[1].value, "old");
    EXPECT_EQ(asks[2].prompt, "Deep");
    EXPECT_EQ(asked->Value, "answer Asked");
    EXPECT_EQ(initial->Value, "start");
    EXPECT_EQ(deep->Value, "answer Deep");
    EXPECT_EQ(number->Value, 10);

    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"big", "huge"}));
    EXPECT_EQ(m->Results()->GetDisplayName(), "Search results (2 items)");
    EXPECT_FALSE(TQProcessGate::Instance()->Running());
}

TEST_F(Running, KeepingAndAppendingResults) {
    TQCSearchManager* m = TQCSearchManager::Instance();
    number->SetValueText("100");
    m->Run(spec.get(), root.get(), false);
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"huge"}));
    number->SetValueText("10");
    // With true as the last argument the earlier results stay. The limit of 10 finds big and huge;
    // huge keeps its first place and big goes behind it, so the order is not that of the tree.
    m->Run(spec.get(), root.get(), true);
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"huge", "big"}));
    // Searching again with "Append new results" keeps one result per item.
    m->Results()->SetPropertyBoolean(TQCSearchResults::piAppendNewResults, true);
    m->Run(spec.get(), root.get(), false);
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"huge", "big"}));
    m->Results()->AppendNewResults = false;
    number->SetValueText("1000");
    m->Run(spec.get(), root.get(), false);
    EXPECT_TRUE(ResultNames().empty());
}

TEST_F(Running, ABusyGateRunsNothing) {
    std::vector<std::string> told;
    TQProcessGate::SetMessageHook([&](const std::string& m) { told.push_back(m); });
    TQProcessGate* gate = TQProcessGate::Instance();
    ASSERT_GT(gate->StartProcess("Printing", false, 0, false), 0);
    number->SetPromptForValue(true);
    bool asked = false;
    SetInputQueryRunner([&](const std::string&, const std::string&, std::string&) { return asked = true; });
    TQCSearchManager* m = TQCSearchManager::Instance();
    // An earlier result, put in so that the refused run can be seen to leave the old results
    // alone.
    m->AddResult(root->GetChild(0));
    m->Run(spec.get(), root.get(), false);
    EXPECT_FALSE(asked);
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"small"}));
    EXPECT_EQ(told, (std::vector<std::string>{"Please wait for Printing to finish."}));
    gate->EndProcess(true);
}

// ---- the classes ------------------------------------------------------------------------------------

TEST(SearchClasses, Schema) {
    auto target = NewItem<TQCSearchCriteriaTarget>(nullptr, 1, "t");
    EXPECT_EQ(target->GetAllowedChildClassCount(), 9);
    EXPECT_EQ(target->ClassType().GetChildClassCount(), 10);
    EXPECT_EQ(target->ClassType().GetChildClass(9), &TQCSearchCriteriaIsAClassItem::StaticClass());
    EXPECT_EQ(target->GetDisplayName(), "look for [target unassigned]");
    EXPECT_EQ(target->GetImageIndex(), 7);
    target->SetTargetClass(&TFxLeaf::StaticClass());
    EXPECT_EQ(target->GetImageIndex(), 21);
    target->AddNodeComparison();
    EXPECT_EQ(target->GetChildCount(), 1);
    target->SetTargetClass(&TFxFolder::StaticClass());  // a new class drops the criteria
    EXPECT_EQ(target->GetChildCount(), 0);
    auto other = NewItem<TQCSearchCriteriaTarget>(nullptr, 3, "u");
    auto leaf = NewItem<TFxLeaf>(nullptr, 4, "l");
    // The list may mix kinds of items: the leaf is passed over and the two targets get one
    // comparison each.
    TQCSearchCriteriaTarget::AddNodeComparisons({target.get(), leaf.get(), other.get()});
    EXPECT_EQ(target->GetChildCount(), 1);
    EXPECT_EQ(other->GetChildCount(), 1);
    EXPECT_EQ(target->GetActionCaption(0), "Add node comparison");
    EXPECT_EQ(target->GetActionImageIndex(0), 26);
    EXPECT_EQ(target->GetPropertyFlags(TQCSearchCriteriaTarget::piProperties), pfNotStored);
    EXPECT_EQ(target->GetCapabilities() & 2, 2u);

    auto spec = NewItem<TQCSearchCriteriaSpec>(nullptr, 2, "s");
    EXPECT_TRUE(spec->EvaluateSameClass);
    EXPECT_EQ(spec->GetPropertyString(TQCSearchCriteriaSpec::piAddToResults), "Stop at found items");
    spec->SetPropertyBoolean(TQCSearchCriteriaSpec::piAddToResults, true);
    EXPECT_EQ(spec->GetPropertyString(TQCSearchCriteriaSpec::piAddToResults), "Add to search results");

    // The class codes are pinned as plain numbers, so renumbering a class fails here.
    EXPECT_EQ(TQCSearchCriteria::StaticClass().GetClassCode(), 9);
    EXPECT_EQ(TQCSearchPresets::StaticClass().GetClassCode(), 80);
    EXPECT_EQ(TQCSearchPreset::StaticClass().GetClassCode(), 82);
    EXPECT_EQ(TQCSearchResults::StaticClass().GetClassCode(), 1);
    EXPECT_EQ(TQCSearchResults::StaticClass().GetClassCaption(), "Search results");
}

} // namespace
