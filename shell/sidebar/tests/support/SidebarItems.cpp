/*
 * Defines the class records of the test items. Folders and roots list folders and leaves as the
 * children they take, so folders can nest; TSbStranger has a record too but stands in neither
 * list.
 */
#include "shell/sidebar/tests/support/SidebarItems.h"

QC_DEFINE_CLASS(TSbLeaf, {.Name = "TSbLeaf", .Parent = &B8BaseItem::StaticClass, .Code = 31902})
QC_DEFINE_CLASS(TSbStranger, {.Name = "TSbStranger", .Parent = &B8BaseItem::StaticClass, .Code = 31903})
QC_DEFINE_CLASS(TSbFolder, {.Name = "TSbFolder",
                            .Parent = &B8BaseQC::StaticClass,
                            .Code = 31901,
                            .ChildClasses = std::vector<TQCClassRef>{&TSbFolder::StaticClass, &TSbLeaf::StaticClass}})
QC_DEFINE_CLASS(TSbRoot, {.Name = "TSbRoot",
                          .Parent = &B8BaseRoot::StaticClass,
                          .Code = 31900,
                          .ChildClasses = std::vector<TQCClassRef>{&TSbFolder::StaticClass, &TSbLeaf::StaticClass}})
