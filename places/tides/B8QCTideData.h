#pragma once
// The product's tide-port classes: the tree the data manager keeps in
// "Brakon.pd" is made of these (same class codes as their bases).
#include "places/tides/QCMoonTides.h"

class TB8TideDataSecondaryPort : public TQCSecondaryPort {
    QC_DECLARE_CLASS(TB8TideDataSecondaryPort)
public:
    using TQCSecondaryPort::TQCSecondaryPort;
};

class TB8TideDataStandardPort : public TQCStandardPort {
    QC_DECLARE_CLASS(TB8TideDataStandardPort)
public:
    using TQCStandardPort::TQCStandardPort;
};

class TB8TideDataPortsRoot : public TQCPortsRoot {
    QC_DECLARE_CLASS(TB8TideDataPortsRoot)
public:
    using TQCPortsRoot::TQCPortsRoot;
};
