/*
 * Sets up the run-time class records of the three tide-port classes. Each names its general base
 * as parent, and the child lists form a tree: root, then standard ports, then secondary ports.
 */
#include "places/tides/B8QCTideData.h"

QC_DEFINE_CLASS(TB8TideDataSecondaryPort, {
    .Name = "TB8TideDataSecondaryPort",
    .Parent = &TQCSecondaryPort::StaticClass,
    .ImageIndex = 155,
})

QC_DEFINE_CLASS(TB8TideDataStandardPort, {
    .Name = "TB8TideDataStandardPort",
    .Parent = &TQCStandardPort::StaticClass,
    .ImageIndex = 154,
    .ChildClasses = std::vector<TQCClassRef>{&TB8TideDataSecondaryPort::StaticClass},
})

QC_DEFINE_CLASS(TB8TideDataPortsRoot, {
    .Name = "TB8TideDataPortsRoot",
    .Parent = &TQCPortsRoot::StaticClass,
    .ImageIndex = 153,
    .ChildClasses = std::vector<TQCClassRef>{&TB8TideDataStandardPort::StaticClass},
})
