/*
 * Defines folder classes that carry one text property, Note, and a scoped installer that puts them
 * in force as the user-tree classes. The concrete folders inherit Note and its accessors from one
 * base and differ in name, class code and caption. The installer remembers the classes it found
 * and puts them back when it goes, so nested installers must end in reverse order.
 */
#include "mapdata/trees/tests/support/UserTreeStandIns.h"

namespace testsupport {

QC_DEFINE_CLASS(TStandInUserFolder, {
    .Name = "TStandInUserFolder",
    .Parent = &B8BaseQC::StaticClass,
    .Code = 9998,
    .Caption = "Stand-in Folder",
    .Properties = {{"NOTE", "Note", ptString, pstPlain}},
    .ChildClasses = std::vector<TQCClassRef>{&TStandInUserFolder::StaticClass},
})

std::string TStandInUserFolder::GetPropertyString(int index)
{
    // Indexes other than piNote go to the base class, which keeps the inherited properties
    // readable.
    return index == piNote ? Note : B8BaseQC::GetPropertyString(index);
}

void TStandInUserFolder::SetPropertyString(int index, const std::string& value)
{
    if (index != piNote)
        return B8BaseQC::SetPropertyString(index, value);
    Note = value;
}

QC_DEFINE_CLASS(TStandInUserQMOFolder, {.Name = "TStandInUserQMOFolder",
                                        .Parent = &TStandInUserFolder::StaticClass,
                                        .Code = 9062,
                                        .Caption = "Shapes & Text Folder"})
QC_DEFINE_CLASS(TStandInUserIconFolder, {.Name = "TStandInUserIconFolder",
                                         .Parent = &TStandInUserFolder::StaticClass,
                                         .Code = 21130,
                                         .Caption = "Icon Folder"})
QC_DEFINE_CLASS(TStandInLinkQMORoot, {.Name = "TStandInLinkQMORoot",
                                      .Parent = &TStandInUserFolder::StaticClass,
                                      .Code = 9060,
                                      .Caption = "Shapes & Text"})
QC_DEFINE_CLASS(TStandInLinkIconRoot, {.Name = "TStandInLinkIconRoot",
                                       .Parent = &TStandInUserFolder::StaticClass,
                                       .Code = 22001,
                                       .Caption = "Map Icons"})

StandInUserTrees::StandInUserTrees() : previous_(GetUserTreeClasses())
{
    // The list fills TB8UserTreeClasses by position, so a new order there needs the same order
    // here; previous_ was read in the initializer list, before this replaces it.
    SetUserTreeClasses({&TStandInUserQMOFolder::StaticClass(), &TStandInUserIconFolder::StaticClass(),
                        &TStandInLinkQMORoot::StaticClass(), &TStandInLinkIconRoot::StaticClass()});
}

StandInUserTrees::~StandInUserTrees() { SetUserTreeClasses(previous_); }

} // namespace testsupport
