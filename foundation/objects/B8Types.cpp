#include "foundation/objects/B8Types.h"

QC_DEFINE_CLASS(B8BaseItem, {.Name = "B8BaseItem", .Parent = &TQCVTVItem::StaticClass})
QC_DEFINE_CLASS(B8BaseQC, {.Name = "B8BaseQC", .Parent = &TQCVTVFolder::StaticClass})
QC_DEFINE_CLASS(B8BaseRoot, {.Name = "B8BaseRoot", .Parent = &TQCVTVRoot::StaticClass})
QC_DEFINE_CLASS(B8BasePersistentChildrenRoot,
                {.Name = "B8BasePersistentChildrenRoot", .Parent = &TQCPersistentChildren::StaticClass})
QC_DEFINE_CLASS(TB8AbsGoto, {.Name = "TB8AbsGoto", .Parent = &B8BaseItem::StaticClass})
QC_DEFINE_CLASS(TB8AbsGotoFolder, {.Name = "TB8AbsGotoFolder", .Parent = &B8BaseQC::StaticClass})
QC_DEFINE_CLASS(TB8AbsSearchResult, {.Name = "TB8AbsSearchResult", .Parent = &B8BaseItem::StaticClass})
QC_DEFINE_CLASS(TB8AbsSearchResultRoot, {.Name = "TB8AbsSearchResultRoot", .Parent = &B8BaseRoot::StaticClass})
QC_DEFINE_CLASS(TB8AbsSchemeEntry, {.Name = "TB8AbsSchemeEntry", .Parent = &B8BaseItem::StaticClass})
