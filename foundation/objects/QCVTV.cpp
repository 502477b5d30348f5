/*
 * Defines the class records; TQCVTVRoot names TQCRoot as parent, passing over the template between
 * them.
 */
#include "foundation/objects/QCVTV.h"

QC_DEFINE_CLASS(TQCVTVItem, {.Name = "TQCVTVItem", .Parent = &TQCItem::StaticClass})
QC_DEFINE_CLASS(TQCVTVFolder, {.Name = "TQCVTVFolder", .Parent = &TQC::StaticClass})
QC_DEFINE_CLASS(TQCVTVRoot, {.Name = "TQCVTVRoot", .Parent = &TQCRoot::StaticClass})
