// The product queue's element factory: the index table as the object model
// sees it, a saved style (".rqs") holding one element of every class, the
// classes whose properties share a tag, and records of unknown classes.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <unistd.h>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/B8RenderElementQMD.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/layers/B8RenderElementShadingFX.h"
#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/B8RenderElementTextPointGrid.h"
#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/layers/QRenderElementVectorRoads.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"

namespace {

// The classes built so far by factory index; the others answer the folder.
const TQCItemClass* Expected(int index)
{
    // Index 0 is the folder's own place and 11 has no case, so both reach the default, as does any
    // index outside 0 to 19. Callers compare the results by address, which works because
    // StaticClass hands out one object per class.
    switch (index) {
    case 1: return &TB8RenderElementDMOVectorLayer::StaticClass();
    case 2: return &TB8RenderElementRasterCMI::StaticClass();
    case 3: return &TB8RenderElementShading::StaticClass();
    case 4: return &TB8RenderElementFX::StaticClass();
    case 5: return &TB8RenderElementVectorRoadsLayer::StaticClass();
    case 6: return &TB8RenderElementUMD::StaticClass();
    case 7: return &TB8RenderElementUserIcons::StaticClass();
    case 8: return &TB8RenderElementLinkedUMD::StaticClass();
    case 9: return &TB8RenderElementLinkedIcons::StaticClass();
    case 10: return &TB8RenderElementMapbook::StaticClass();
    case 12: return &TB8RenderElementCMIFile::StaticClass();
    case 13: return &TB8RenderElementBMD::StaticClass();
    case 14: return &TB8RenderElementQMD::StaticClass();
    case 15: return &TB8RenderElementTextPointGrid::StaticClass();
    case 16: return &TB8RenderElementServedUMD::StaticClass();
    case 17: return &TB8RenderElementServedIcons::StaticClass();
    case 18: return &TB8RenderElementGpsUMD::StaticClass();
    case 19: return &TB8RenderElementSHPVectorLayer::StaticClass();
    default: return &TB8RenderElementFolder::StaticClass();
    }
}

} // namespace

TEST(ElementFactory, TheObjectModelFollowsTheIndexTable)
{
    for (const TQCItemClass* owner : {&TB8RenderQueue::StaticClass(), &TB8RenderElementFolder::StaticClass()}) {
        // Fatal, so that a table of another length stops the test before the loop asks for single
        // entries.
        ASSERT_EQ(owner->GetChildClassCount(), 20) << owner->GetClassName();
        for (int i = 0; i < 20; ++i) {
            // The same table is reached in two ways, through the owner's class and through the
            // free function, and both must give the same class at each index.
            EXPECT_EQ(owner->GetChildClass(i), Expected(i)) << i;
            EXPECT_EQ(B8RenderElementFactoryClass(i), Expected(i)) << i;
        }
    }
    // The class code is separate from the index: this class sits at index 6 but has code 21248,
    // and the code is what a packed record carries.
    EXPECT_EQ(TB8RenderElementUMD::StaticClass().GetClassCode(), 21248);
}

// Both ends of the table and beyond: every index outside it answers the
// folder, in the queue and the folder alike, and a child made by such an
// index is a folder; a class without that rule still answers none.
TEST(ElementFactory, IndexesOutsideTheTableAnswerTheFolder)
{
    const TQCItemClass* folder = &TB8RenderElementFolder::StaticClass();
    struct Row {
        const TQCItemClass* owner;
        int index;
        // Null marks an owner that has no factory table, for which GetChildClass must find
        // nothing.
        const TQCItemClass* expected;
    };
    const Row rows[] = {
        {&TB8RenderQueue::StaticClass(), INT_MIN, folder},
        {&TB8RenderQueue::StaticClass(), -1, folder},
        {&TB8RenderQueue::StaticClass(), 0, folder},
        {&TB8RenderQueue::StaticClass(), 19, &TB8RenderElementSHPVectorLayer::StaticClass()},
        {&TB8RenderQueue::StaticClass(), 20, folder},
        {&TB8RenderQueue::StaticClass(), INT_MAX, folder},
        {folder, -1, folder},
        {folder, 1, &TB8RenderElementDMOVectorLayer::StaticClass()},
        {folder, 20, folder},
        {&TQCBaseRenderElementFolder::StaticClass(), -1, nullptr},
        {&TQCBaseRenderElementFolder::StaticClass(), 1, nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.owner->GetChildClass(r.index), r.expected) << r.owner->GetClassName() << " " << r.index;
        // The free function knows no owner, so the null rows cannot be asked of it: index 1 is
        // null for the base folder, yet the function answers the vector layer.
        if (r.expected) {
            EXPECT_EQ(B8RenderElementFactoryClass(r.index), r.expected) << r.index;
        }
    }
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    // One index below the table, the first one past its end and one far beyond.
    for (int index : {-1, 20, 1000}) {
        TQCItem* child = queue->AddChildByClassIndex(index);
        ASSERT_NE(child, nullptr) << index;
        EXPECT_EQ(&child->ClassType(), folder) << index;
    }
    // Three folders made from three bad indexes are all kept as separate children.
    EXPECT_EQ(queue->GetChildCount(), 3);
}

// Only the map-data file element stores a tag twice ("OPA", its own opacity
// and its collection's); every other class reads a stored tag as before.
TEST(ElementFactory, OnlyTheMapDataFileElementRepeatsATag)
{
    for (int i = 0; i < 20; ++i) {
        // The two flags are asked separately: one says that a tag occurs twice, the other that the
        // reader assigns such tags by their order. Index 14 must have both and all other indexes
        // neither.
        EXPECT_EQ(Expected(i)->HasRepeatedTags(), i == 14) << Expected(i)->GetClassName();
        EXPECT_EQ(Expected(i)->ReadsRepeatedTagsInOrder(), i == 14) << Expected(i)->GetClassName();
    }
    EXPECT_FALSE(TB8RenderQueue::StaticClass().HasRepeatedTags());
}

TEST(ElementFactory, ASavedStyleKeepsAnElementOfEveryClass)
{
    // Run before and after the test, so that ids given out here do not mix with those of other
    // tests.
    TQUniqueIDManager::ReleaseInstance();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("brakon-every-" + std::to_string(::getpid()) + ".rqs");
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    queue->SetBackgroundColor(0x336699);
    for (int i = 0; i < 20; ++i) {
        TQCItem* child = queue->AddChildByClassIndex(i);
        ASSERT_NE(child, nullptr) << i;
        // Every slot gets its own name and opacity, so a lost or swapped record shows up: slot 14
        // must come back as "slot 14" with opacity 114. The highest value, 119, fits the byte.
        child->SetDisplayName("slot " + std::to_string(i));
        // A child that is not a base render element is left without an opacity here, and the same
        // cast skips it when the values are read back.
        if (auto* e = dynamic_cast<TQCBaseRenderElement*>(child))
            e->SetOpacity(static_cast<uint8_t>(100 + i));
    }
    std::string error;
    ASSERT_TRUE(SaveItemToFile(queue.get(), true, 0, 0, file.string(), error)) << error;
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(back.get(), 0, caller, TB8RenderQueue::StaticClass().GetClassCode(), true, true,
                                 file.string(), false, false, error))
        << error;
    // Success alone is not enough: a load that returns true must also leave no message.
    EXPECT_EQ(error, "");
    EXPECT_EQ(back->GetStoredBackgroundColor(), 0x336699);
    // Zero shows that the reader found a class for every stored code, including the folders at 0
    // and 11.
    EXPECT_EQ(back->GetUnknownRecordCount(), 0);
    // Fatal, because the loop below uses each child without a null check.
    ASSERT_EQ(back->GetChildCount(), 20);
    for (int i = 0; i < 20; ++i) {
        TQCItem* child = back->GetChild(i);
        EXPECT_EQ(&child->ClassType(), Expected(i)) << i;
        EXPECT_EQ(child->GetDisplayName(), "slot " + std::to_string(i));
        if (auto* e = dynamic_cast<TQCBaseRenderElement*>(child)) {
            EXPECT_EQ(e->GetOpacity(), 100 + i) << i;
        }
    }
    std::filesystem::remove(file);
    TQUniqueIDManager::ReleaseInstance();
}

TEST(ElementFactory, RecordsOfUnknownClassesAreCountedAtAnyDepth)
{
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    queue->AddChildByClassIndex(6);
    auto* folder = static_cast<TQC*>(queue->AddChildByClassIndex(0));
    // The record to be spoilt stands inside the folder and before another element, so the reader
    // must both go down a level and find its way past the record.
    folder->AddChildByClassIndex(14)->SetDisplayName("from a newer program");
    folder->AddChildByClassIndex(6);
    std::vector<uint8_t> packed = PackItem(queue.get(), false, true);
    // The map-data file element's class code (21273) made one no class has.
    bool patched = false;
    // The code is stored low byte first: 21273 is 0x5319, hence 0x19 then 0x53. Writing 0xF0 and
    // 0x55 makes it 0x55F0, or 22000. The loop stops at the first match, and two bytes replace
    // two, so the length of the data stays the same.
    for (size_t i = 14; i + 1 < packed.size() && !patched; ++i)
        if (packed[i] == 0x19 && packed[i + 1] == 0x53) {
            packed[i] = 0xF0;
            packed[i + 1] = 0x55;
            patched = true;
        }
    // Without a match the data would still be valid, and the checks below would say nothing about
    // unknown classes.
    ASSERT_TRUE(patched);
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    EXPECT_EQ(back->GetUnknownRecordCount(), 1);
    // Both top-level children survive; the loss stays inside the folder.
    ASSERT_EQ(back->GetChildCount(), 2);
    EXPECT_EQ(static_cast<TQC*>(back->GetChild(1))->GetChildCount(), 1) << "the record after it is read";
    // A new load starts the count afresh.
    const std::vector<uint8_t> clean = PackItem(queue.get(), false, true);
    // Read into the same queue on purpose, as its count still stands at 1 from the load before.
    UnpackItem(back.get(), clean.data(), clean.size(), false, false, nullptr, true);
    EXPECT_EQ(back->GetUnknownRecordCount(), 0);
}
