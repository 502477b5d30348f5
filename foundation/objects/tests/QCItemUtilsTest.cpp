/*
 * Checks helpers that work on items and classes through their property schema: number texts, type
 * names, comparison, aggregates over a tree, class searches and copying between items. AddChild
 * builds the trees by class code, where 102 makes a TTestOther. There is no fixture, so a test
 * that subscribes to the observer manager has to release it itself, as the last one does.
 */
#include "foundation/objects/QCItemUtils.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCVTV.h"
#include "foundation/objects/B8Types.h"
#include "platform/core/Locale.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

namespace {

TEST(QCItemUtilsTest, TwoDecimalNumbersRoundLikeTheirFifteenDigitText)
{
    // Halves go away from zero, judged on the decimal text and not on the binary value: 2.675
    // gives 2.68 and -1.005 gives -1.01. A result of zero loses its sign, so -0.001 is 0.00.
    struct Row {
        long double value;
        const char* text;
    } rows[] = {{2.5L, "2.50"},   {2.675L, "2.68"}, {-1.005L, "-1.01"}, {0, "0.00"},     {0.004L, "0.00"},
                {0.005L, "0.01"}, {999.999L, "1000.00"}, {-0.001L, "0.00"}, {1234567.891L, "1234567.89"}};
    for (const auto& r : rows)
        EXPECT_EQ(FormatNumberTwoDecimals(r.value), r.text) << static_cast<double>(r.value);
}

TEST(QCItemUtilsTest, TypeNames)
{
    EXPECT_EQ(GetPropertyTypeName(ptString, pstFileName), "File");
    EXPECT_EQ(GetPropertyTypeName(ptNumber, pstCurrency), "Real Number");
    EXPECT_EQ(GetPropertyTypeName(ptNumber, pstInt32), "Integer Number");
    // The 0x80 bit on top of the type code does not affect the name.
    EXPECT_EQ(GetPropertyTypeName(ptBoolean | 0x80, pstTrueFalse), "True/False");
    EXPECT_EQ(GetPropertyTypeName(ptLinkType, 0), "Link Type");
    EXPECT_EQ(GetPropertyTypeName(42, 0), "Unknown");
}

TEST(QCItemUtilsTest, CompareItemProperty)
{
    auto a = NewItem<TTestItem>(nullptr, 1, "a");
    auto b = NewItem<TTestItem>(nullptr, 2, "b");
    a->B = true;
    EXPECT_EQ(CompareItemProperty(a.get(), b.get(), TTestItem::piB), 1);
    EXPECT_EQ(CompareItemProperty(b.get(), a.get(), TTestItem::piB), -1);
    EXPECT_LT(CompareItemProperty(a.get(), b.get(), 1), 0);
    a->N[8] = 5;
    b->N[8] = 2;
    // Numbers compare by their difference, 5 - 2 = 3, so callers may rely on the sign but not on
    // getting 1 or -1.
    EXPECT_EQ(CompareItemProperty(a.get(), b.get(), TTestItem::piN1 + 8), 3);
    auto other = NewItem<TTestOther>(nullptr, 3, "o");
    // 0 also stands for values that cannot be compared, so it does not prove that they are equal.
    EXPECT_EQ(CompareItemProperty(a.get(), other.get(), TTestItem::piS), 0); // kinds differ
    EXPECT_EQ(CompareItemProperty(a.get(), other.get(), TTestItem::piN1), 0); // beyond the other's count
}

TEST(QCItemUtilsTest, AggregatesOverTheItemsOfAClass)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* sub = static_cast<TQC*>(root->AddChild(101));
    // The items lie two levels below root. The one holding -1 is left out of the results: the
    // average is (2 + 4) / 2 = 3 over 2 items, and the squares give 4 + 16 = 20.
    for (double v : {2.0, 4.0, -1.0})
        static_cast<TTestOther*>(sub->AddChild(102))->V = v;
    int count = 0;
    EXPECT_EQ(ComputeChildAggregate(amAverage, true, root.get(), 102, 0, "V", count, false), 3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ComputeChildAggregate(amSumOfSquares, false, root.get(), 102, 0, "V", count, false), 20);
    // The position counts from 1, so 2 picks the second value, 4.
    EXPECT_EQ(ComputeChildAggregate(amNth, false, root.get(), 102, 2, "V", count, false), 4);
    EXPECT_EQ(ComputeChildAggregate(amCount, false, root.get(), 102, 0, "V", count, false), 2);
    // An unknown tag and an unknown class code both give 0, not an error.
    EXPECT_EQ(ComputeChildAggregate(amSum, false, root.get(), 102, 0, "nope", count, false), 0);
    EXPECT_EQ(ComputeChildAggregate(amSum, false, root.get(), 555, 0, "V", count, false), 0);
}

TEST(QCItemUtilsTest, ClassLookUpAndContainmentTolerateCycles)
{
    const TQCItemClass* found = nullptr;
    // TTestFolder allows itself: the searches must not loop.
    EXPECT_EQ(FindClassByCodeInTree(&TTestFolder::StaticClass(), 102, found, true, false), 1);
    EXPECT_EQ(found, &TTestOther::StaticClass());
    EXPECT_EQ(FindClassByCodeInTree(&TTestFolder::StaticClass(), 555, found, true, true), 0);
    EXPECT_EQ(FindClassByCodeInTree(&TTestFolder::StaticClass(), -3, found, true, false), 0);
    EXPECT_EQ(ClassCanContain(&TTestFolder::StaticClass(), &TTestOther::StaticClass(), true, false, false, false), 1);
    EXPECT_EQ(ClassCanContain(&TQC::StaticClass(), &TTestOther::StaticClass(), true, true, false, false), 0);
    EXPECT_EQ(ClassCanContain(&TQC::StaticClass(), &TTestOther::StaticClass(), false, true, false, false), 0);
    EXPECT_EQ(ClassCanContain(&TTestItem::StaticClass(), &TQCItem::StaticClass(), false, true, false, false), 1);
    EXPECT_EQ(ClassCanContain(&TTestItem::StaticClass(), &TQCItem::StaticClass(), true, true, false, false), 0);
}

TEST(QCItemUtilsTest, AssignFromCopiesWritablePropertiesOfRelatedClasses)
{
    auto a = NewItem<TTestItem>(nullptr, 1, "a");
    auto b = NewItem<TTestItem>(nullptr, 2, "b");
    a->S = "s";
    a->T = {"x"};
    a->BIN = {9};
    a->L = b.get();
    b->AssignFrom(a.get(), false, 0, nullptr);
    EXPECT_EQ(b->GetUniqueID(), 2); // read-only
    EXPECT_EQ(b->GetDisplayName(), "a");
    EXPECT_EQ(b->S, "s");
    EXPECT_EQ(b->T, a->T);
    EXPECT_EQ(b->BIN, a->BIN);
    // The link is copied as the plain pointer it was, so b, the target of a's link, now links to
    // itself.
    EXPECT_EQ(b->L, b.get());
    auto unrelated = NewItem<TTestOther>(nullptr, 3, "o");
    unrelated->AssignFrom(a.get(), false, 0, nullptr);
    EXPECT_EQ(unrelated->GetDisplayName(), "o");
    // Without a class given, nothing passes between unrelated classes. Naming TQCItem allows the
    // copy through the base both share, which brings the display name over.
    unrelated->AssignFrom(a.get(), false, 0, &TQCItem::StaticClass());
    EXPECT_EQ(unrelated->GetDisplayName(), "a");
}

TEST(QCItemUtilsTest, TreeViewBases)
{
    auto root = NewItem<TQCVTVRoot>(nullptr, 1, "root");
    int heard = 0;
    TQObserverManager::Instance()->Subscribe(
        &heard, root.get(), TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { heard += f == cfInfoText; }, "h"),
        0xFFFFFFFF, false);
    root->SetHint(false, "tip");
    root->SetInfoText("Open");
    root->SetInfoText("Open");
    // The same text set again sends nothing. The handler counts only flags equal to cfInfoText, so
    // other changes do not disturb the number.
    EXPECT_EQ(heard, 1);
    std::string text;
    root->GetHint(true, text);
    EXPECT_EQ(text, "tip");
    root->GetInfoText(text);
    EXPECT_EQ(text, "Open");
    auto folder = NewItem<B8BaseQC>(nullptr, 2, "f");
    folder->SetInfoText("x");
    folder->GetInfoText(text);
    // text still held Open, so this also shows that the getter overwrites it. B8BaseQC does not
    // keep the info text it is given.
    EXPECT_EQ(text, "");
    auto leaf = NewItem<B8BaseItem>(nullptr, 3, "l");
    leaf->SetHint(false, "x");
    leaf->GetHint(false, text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(B8BasePersistentChildrenRoot::StaticClass().InheritsFrom(&TQCPersistentChildren::StaticClass()));
    // This metaclass makes no instance, so callers of CreateInstance have to expect null.
    EXPECT_EQ(TB8AbsGotoFolder::StaticClass().CreateInstance(nullptr, 1, ""), nullptr);
    // The handler refers to the local variable heard, so the subscription must be gone before
    // heard is.
    TQObserverManager::ReleaseInstance();
}

} // namespace
