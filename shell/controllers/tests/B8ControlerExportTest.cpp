/*
 * Tests the shell's tables of feature controllers and sidebar page classes, and the exporter's
 * copy of the main map's view. The feature tests put recording fakes behind the access functions,
 * run the install and remove passes, and compare the log they leave. The tables and singletons
 * belong to the whole process, so each test puts back, clears or releases what it changed before
 * it ends.
 */
#include "shell/controllers/B8ControlerExport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "shell/images/B8Registries.h"

namespace {

// Shared by the fakes of all features, so that the order between different features shows in one
// list. It outlives a test, so each feature test clears it first.
std::vector<std::string> gLog;

// A recording fake per feature: its access function makes one on request 1,
// and the fake writes its steps to the log.
template <TB8Feature F>
struct FakeFeature : TB8FeatureControler {
    // Each feature number gives a class of its own, and so an instance pointer of its own.
    static inline FakeFeature* instance = nullptr;
    static TB8FeatureControler* Access(int request) {
        if (request == 1 && !instance) instance = new FakeFeature;
        // Request 2 only forgets the pointer and deletes nothing. The removal pass has to free the
        // object itself, which the "freed" entries prove. Any other request, such as 0, is a plain
        // lookup.
        if (request == 2) instance = nullptr;
        return instance;
    }
    void Install() override { gLog.push_back(std::string("install ") + FeatureName(F)); }
    void Remove() override { gLog.push_back(std::string("remove ") + FeatureName(F)); }
    ~FakeFeature() override { gLog.push_back(std::string("freed ") + FeatureName(F)); }
};

// The feature is a template argument and must be known at compile time, so a run-time loop could
// not pick the fake. The index sequence 0 to Count - 1 is expanded instead, with one
// SetFeatureAccess call per number.
template <size_t... I>
void SetFakes(std::index_sequence<I...>) {
    (SetFeatureAccess(static_cast<TB8Feature>(I), &FakeFeature<static_cast<TB8Feature>(I)>::Access), ...);
}

// Null is a valid entry and means that the feature has no controller. No template argument is
// needed here, so an ordinary loop will do.
void ClearFeatures() {
    for (int i = 0; i < static_cast<int>(TB8Feature::Count); ++i) SetFeatureAccess(static_cast<TB8Feature>(i), nullptr);
}

} // namespace

// Removal is not the reverse of installation. It follows the same order with one exception:
// backups are installed fourth, after the property report, but removed third, before it. Each
// controller is freed right after its own removal, before the next one is touched, so ten features
// give 10 install entries and 20 removal entries.
TEST(FeatureControlers, InstalledInOrderRemovedWithBackupsBeforeTheReport) {
    gLog.clear();
    SetFakes(std::make_index_sequence<static_cast<size_t>(TB8Feature::Count)>());
    InstallFeatureControlers();
    RemoveFeatureControlers();
    const std::vector<std::string> expected = {
        "install printing",       "install profile",      "install property report", "install backups",
        "install google earth",   "install cmi builder",  "install datalink",        "install dbf viewer",
        "install gps",            "install scripting",    "remove printing",         "freed printing",
        "remove profile",         "freed profile",        "remove backups",          "freed backups",
        "remove property report", "freed property report", "remove google earth",    "freed google earth",
        "remove cmi builder",     "freed cmi builder",    "remove datalink",         "freed datalink",
        "remove dbf viewer",      "freed dbf viewer",     "remove gps",              "freed gps",
        "remove scripting",       "freed scripting"};
    EXPECT_EQ(gLog, expected);
    // Every one forgotten: a second removal does nothing.
    gLog.clear();
    RemoveFeatureControlers();
    EXPECT_TRUE(gLog.empty());
    // Without this the fakes would stay in the table and answer in later tests.
    ClearFeatures();
}

// A subsystem that has not landed has no access function: its steps are skipped.
TEST(FeatureControlers, MissingFeaturesAreSkipped) {
    gLog.clear();
    ClearFeatures();
    // With a single entry set, the passes must step over empty entries both before and after it.
    SetFeatureAccess(TB8Feature::GPS, &FakeFeature<TB8Feature::GPS>::Access);
    InstallFeatureControlers();
    RemoveFeatureControlers();
    EXPECT_EQ(gLog, (std::vector<std::string>{"install gps", "remove gps", "freed gps"}));
    ClearFeatures();
}

// Checks the fixed page table first, then how registration carries it into the list of makers and
// the class factory. The second half changes two entries and empties both targets, so it has to
// restore them at the end.
TEST(SidebarPages, EightClassesInPageOrder) {
    const std::array<const char*, 8> names = {"TB8SidebarPageMain",     "TB8SidebarPageMyData",
                                              "TB8SidebarPageBrowser",  "TB8SidebarPageBooks",
                                              "TB8SidebarPageSettings", "TB8SidebarPageTideView",
                                              "TB8SidebarPageHelp",     "TB8SidebarPageLog"};
    EXPECT_EQ(SidebarPageCount(), 8);
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(SidebarPageClass(i), nullptr);
        EXPECT_STREQ(SidebarPageClass(i)->Name, names[static_cast<size_t>(i)]);
    }
    // Valid page numbers are 0 to 7. Reading outside that range gives null, while setting outside
    // it throws.
    EXPECT_EQ(SidebarPageClass(8), nullptr);
    EXPECT_EQ(SidebarPageClass(-1), nullptr);
    EXPECT_THROW(SetSidebarPageClass(8, {}), EQSError);

    for (int i = 0; i < 8; ++i) EXPECT_TRUE(static_cast<bool>(SidebarPageClass(i)->Create)) << i;
    const TB8SidebarPageClass saved = SidebarPageClass(1)->Create;
    const TB8SidebarPageClass savedLog = SidebarPageClass(7)->Create;
    // An empty maker, to see what registration puts in its place.
    SetSidebarPageClass(7, {});
    // Both targets start empty, so the counts of 8 below come from this one registration and not
    // from an earlier one.
    SidebarPageClasses().clear();
    TB8ControlerClassFactory::ReleaseInstance();
    bool made = false;
    // The maker refers to the local variable made, so it must not stay in the table after this
    // test. The saved maker is put back below.
    SetSidebarPageClass(1, [&made](TB8ControlerSidebarBase* sidebar) {
        made = true;
        return std::make_unique<TB8CustomControlerSidebarPage>(sidebar);
    });
    RegisterSidebarPageClasses();
    ASSERT_EQ(SidebarPageClasses().size(), 8u);
    EXPECT_EQ(TB8ControlerClassFactory::Instance()->ClassCount(), 8);
    // Compares addresses: the factory's last class must be the very entry of the page table, not a
    // copy of it.
    EXPECT_EQ(reinterpret_cast<const TB8SidebarPageClassEntry*>(TB8ControlerClassFactory::Instance()->ClassAt(7)),
              SidebarPageClass(7));
    // Registration alone does not run the maker; this call does, and made turns true.
    EXPECT_NE(SidebarPageClasses()[1](nullptr), nullptr);
    EXPECT_TRUE(made);
    // A page without a maker is a plain page.
    EXPECT_NE(SidebarPageClasses()[7](nullptr), nullptr);
    SidebarPageClasses().clear();
    SetSidebarPageClass(1, saved);
    SetSidebarPageClass(7, savedLog);
    TB8ControlerClassFactory::ReleaseInstance();
}

// Follows one exporter through its subscription: both view messages update ViewRect while it is
// subscribed, and neither the message after Unsubscribe nor the unsubscribing itself changes the
// last value.
TEST(ExportControler, KeepsTheMainMapsViewUntilItLeaves) {
    TB8ControlerExport* exporter = TB8ControlerExport::Instance();
    EXPECT_EQ(TB8ControlerExport::Instance(), exporter);
    // Request 3 is outside the accepted range and must throw instead of returning null.
    EXPECT_THROW(TB8ControlerExport::AccessInstance(3), EQSError);
    exporter->Subscribe();
    const TRect view{100, 900, 700, 300};
    TB8ControlerMsg::Instance()->PostRect(nullptr, view, 0, TB8MsgSet{msgMapViewChanged});
    EXPECT_EQ(exporter->ViewRect, view);
    // Differs from the first rectangle in every field, so the check below fails if only the first
    // message was handled.
    const TRect settled{1, 2, 3, 4};
    TB8ControlerMsg::Instance()->PostRect(nullptr, settled, 0, TB8MsgSet{msgMapViewSettled});
    EXPECT_EQ(exporter->ViewRect, settled);
    exporter->Unsubscribe();
    // Posts the earlier rectangle again. Had the subscription survived, ViewRect would go back
    // from 1, 2, 3, 4 to 100, 900, 700, 300.
    TB8ControlerMsg::Instance()->PostRect(nullptr, view, 0, TB8MsgSet{msgMapViewChanged});
    EXPECT_EQ(exporter->ViewRect, settled);
    TB8ControlerExport::ReleaseInstance();
    EXPECT_EQ(TB8ControlerExport::AccessInstance(0), nullptr);
}
