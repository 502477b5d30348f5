#pragma once
// Stand-ins for the user-tree classes that the link and data-server roots
// hold (user map-object folder 9062, user icon folder 21130 and the linked
// roots 9060 and 22001): folders with one text property each, enough to
// fetch, link, store and compare. A test installs them for its lifetime.
#include "foundation/objects/B8Types.h"
#include "mapdata/trees/B8DataServers.h"

namespace testsupport {

class TStandInUserFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TStandInUserFolder)
public:
    enum { piNote = 3 };
    using B8BaseQC::B8BaseQC;
    std::string Note;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
};

class TStandInUserQMOFolder : public TStandInUserFolder {
    QC_DECLARE_CLASS(TStandInUserQMOFolder)
public:
    using TStandInUserFolder::TStandInUserFolder;
};

class TStandInUserIconFolder : public TStandInUserFolder {
    QC_DECLARE_CLASS(TStandInUserIconFolder)
public:
    using TStandInUserFolder::TStandInUserFolder;
};

class TStandInLinkQMORoot : public TStandInUserFolder {
    QC_DECLARE_CLASS(TStandInLinkQMORoot)
public:
    using TStandInUserFolder::TStandInUserFolder;
};

class TStandInLinkIconRoot : public TStandInUserFolder {
    QC_DECLARE_CLASS(TStandInLinkIconRoot)
public:
    using TStandInUserFolder::TStandInUserFolder;
};

// Names the stand-ins as the user-tree classes while it lives.
class StandInUserTrees {
public:
    StandInUserTrees();
    ~StandInUserTrees();
    StandInUserTrees(const StandInUserTrees&) = delete;
    StandInUserTrees& operator=(const StandInUserTrees&) = delete;

private:
    TB8UserTreeClasses previous_;
};

} // namespace testsupport
