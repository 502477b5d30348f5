/*
 * Gives each test a fresh search specification and collects the messages shown during it in a list
 * the test can inspect. Targets are children of the specification and criteria are children of a
 * target, so AddTarget comes before AddCriterion. The dialog runners, the search manager and
 * NowFunction outlive a single test, so they are reset after each one.
 */
#pragma once
// A search specification over the fixture items, with helpers that add
// criteria targets and criteria, and a leaf factory for the compared items.
#include <memory>

#include <gtest/gtest.h>

#include "foundation/app/QDialogs.h"
#include "foundation/objects/QCSearch.h"
#include "foundation/objects/tests/support/FixtureItems.h"

class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        spec = NewItem<TQCSearchCriteriaSpec>(nullptr, 1, "Spec");
        SetShowMessageRunner([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override {
        // The runner set in SetUp captures this fixture, so it has to go before the fixture does.
        SetShowMessageRunner(nullptr);
        SetInputQueryRunner(nullptr);
        spec.reset();
        TQCSearchManager::ReleaseInstance();
        TQCSearchCriteriaDateItem::NowFunction = nullptr;
    }

    TQCSearchCriteriaTarget* AddTarget(const TQCItemClass* cls) {
        auto* t = static_cast<TQCSearchCriteriaTarget*>(spec->AddChildOfClass(&TQCSearchCriteriaTarget::StaticClass()));
        t->SetTargetClass(cls);
        return t;
    }
    template <class K>
    K* AddCriterion(TQCSearchCriteriaTarget* target, const std::string& tag, int32_t op = coEqual) {
        auto* c = static_cast<K*>(target->AddChildOfClass(&K::StaticClass()));
        c->SetPropertyTag(tag);
        c->SetComparison(op);
        return c;
    }
    static std::unique_ptr<TFxLeaf> Leaf(const std::string& label, double v = -1) {
        auto leaf = NewItem<TFxLeaf>(nullptr, NextID(), "leaf");
        leaf->Label = label;
        leaf->V = v;
        return leaf;
    }
    // The counter is shared by every test in the process: the first call answers 1001, so leaf IDs
    // differ from each other and from the specification's 1.
    static int32_t NextID() {
        static int32_t id = 1000;
        return ++id;
    }

    std::unique_ptr<TQCSearchCriteriaSpec> spec;
    std::vector<std::string> messages;
};
