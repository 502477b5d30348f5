/*
 * Holds three pieces of program-wide state in function-local statics: the sidebar page makers, the
 * feature access functions and the export controller. Page makers and access functions have to be
 * set before RegisterSidebarPageClasses and InstallFeatureControlers read them, since both work
 * from what the tables hold at that moment. Features are installed by walking the enum and removed
 * by a separate hand-written list, and both passes skip a feature that has no access function. The
 * export controller sits apart from these: once subscribed to the bus, it copies the main map's
 * view and bounds into its own fields.
 */
#include "shell/controllers/B8ControlerExport.h"

#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QWidget>

#include <array>
#include <memory>

#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QSError.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/images/B8Registries.h"
#include "shell/properties/B8GuiRQPropertiesView.h"
#include "shell/widgets/QSActionbar.h"
#include "shell/sidebar/pages/B8SidebarPageBooks.h"
#include "shell/sidebar/pages/B8SidebarPageLog.h"
#include "shell/sidebar/pages/B8SidebarPageMain.h"
#include "shell/sidebar/pages/B8SidebarPageMyData.h"
#include "shell/sidebar/pages/B8SidebarPageOnlineMap.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"
#include "shell/sidebar/pages/B8SidebarPageSettings.h"
#include "shell/sidebar/pages/B8SidebarPageTideView.h"

// --- Sidebar page classes ---------------------------------------------------------
// (Making a page needs the complete types of its members: the pages' own
// headers leave some declared only.)

namespace {

// Gives one captureless maker per page type; the unique_ptr to Page converts to the base pointer
// on return, so differently typed pages fit one table.
template <class Page>
TB8SidebarPageClass MakerOf() {
    return [](TB8ControlerSidebarBase* sidebar) -> std::unique_ptr<TB8CustomControlerSidebarPage> {
        return std::make_unique<Page>(sidebar);
    };
}

// The position in this table is the page index and also the order in which the sidebar receives
// the pages. The table is built on first call and handed out by reference, so a replaced maker
// stays replaced.
std::array<TB8SidebarPageClassEntry, cB8SidebarPageCount>& PageClasses() {
    static std::array<TB8SidebarPageClassEntry, cB8SidebarPageCount> classes = {{
        {"TB8SidebarPageMain", MakerOf<TB8SidebarPageMain>()},
        {"TB8SidebarPageMyData", MakerOf<TB8SidebarPageMyData>()},
        {"TB8SidebarPageBrowser", MakerOf<TB8SidebarPageBrowser>()},
        {"TB8SidebarPageBooks", MakerOf<TB8SidebarPageBooks>()},
        {"TB8SidebarPageSettings", MakerOf<TB8SidebarPageSettings>()},
        {"TB8SidebarPageTideView", MakerOf<TB8SidebarPageTideView>()},
        {"TB8SidebarPageHelp", MakerOf<TB8SidebarPageHelp>()},
        {"TB8SidebarPageLog", MakerOf<TB8SidebarPageLog>()},
    }};
    return classes;
}

} // namespace

int SidebarPageCount() { return cB8SidebarPageCount; }

// The pointer leads into the static table, so it stays valid for the program's run, and a later
// SetSidebarPageClass shows through it. An index such as 8 or -1 gives null here, whereas the
// setter raises.
const TB8SidebarPageClassEntry* SidebarPageClass(int index) {
    if (index < 0 || index >= cB8SidebarPageCount) return nullptr;
    return &PageClasses()[static_cast<size_t>(index)];
}

void SetSidebarPageClass(int index, TB8SidebarPageClass create) {
    if (index < 0 || index >= cB8SidebarPageCount) throw EQSError("No sidebar page " + std::to_string(index));
    // Only the maker changes; the name stays. An empty maker is accepted and makes registration
    // fall back to the plain page.
    PageClasses()[static_cast<size_t>(index)].Create = std::move(create);
}

void RegisterSidebarPageClasses() {
    TB8ControlerClassFactory* factory = TB8ControlerClassFactory::Instance();
    for (int i = 0; i < SidebarPageCount(); ++i) {
        const TB8SidebarPageClassEntry* entry = SidebarPageClass(i);
        TQAppControl::Trace(std::string("page class ") + entry->Name);
        // The factory keeps the entries (they live as long as the program);
        // the sidebar makes one page of each, in this order.
        factory->RegisterClass(reinterpret_cast<const TB8PageClass*>(entry));
        // The list receives a copy of the maker, so SetSidebarPageClass has to run before this
        // point to affect the sidebar. Each call appends again, so a second call would list every
        // page twice.
        if (entry->Create)
            SidebarPageClasses().push_back(entry->Create);
        else
            SidebarPageClasses().push_back([](TB8ControlerSidebarBase* sidebar) {
                return std::make_unique<TB8CustomControlerSidebarPage>(sidebar);
            });
    }
}

// --- Feature controllers ----------------------------------------------------------

namespace {

// Count stands last in the enum, so its value is the number of features: Printing is 0, Scripting
// is 9, Count is 10. A new feature has to go in before Count.
constexpr int kFeatureCount = static_cast<int>(TB8Feature::Count);

// Value-initialised, so each slot starts as a null pointer, which the install and remove loops
// read as a feature that is not there.
std::array<TB8FeatureAccess, kFeatureCount>& Accesses() {
    static std::array<TB8FeatureAccess, kFeatureCount> accesses{};
    return accesses;
}

// Indexed by the enum value, so the order must match TB8Feature. A name left out would compile as
// a null pointer and break the trace lines that build a string from it.
constexpr std::array<const char*, kFeatureCount> kFeatureNames = {
    "printing", "profile", "property report", "backups", "google earth",
    "cmi builder", "datalink", "dbf viewer", "gps", "scripting"};

} // namespace

void SetFeatureAccess(TB8Feature feature, TB8FeatureAccess access) {
    // The checked at() raises std::out_of_range for Count or a stray cast value instead of writing
    // past the table. Passing null takes the feature out again.
    Accesses().at(static_cast<size_t>(feature)) = access;
}

TB8FeatureAccess GetFeatureAccess(TB8Feature feature) { return Accesses().at(static_cast<size_t>(feature)); }

const char* FeatureName(TB8Feature feature) { return kFeatureNames.at(static_cast<size_t>(feature)); }

void InstallFeatureControlers() {
    for (int i = 0; i < kFeatureCount; ++i) {
        const auto feature = static_cast<TB8Feature>(i);
        TB8FeatureAccess access = GetFeatureAccess(feature);
        if (!access) continue;
        TQAppControl::Trace(std::string("install ") + FeatureName(feature));
        // Request 1 makes the controller on first use; one that comes back null is passed over.
        if (TB8FeatureControler* controler = access(1)) controler->Install();
    }
}

// The order is spelled out because it differs from the enum in one place: Backups (3) goes before
// PropertyReport (2). A new feature has to be added here by hand, while the install loop picks it
// up through Count.
void RemoveFeatureControlers() {
    static constexpr TB8Feature kOrder[] = {
        TB8Feature::Printing,    TB8Feature::Profile2D,  TB8Feature::Backups,  TB8Feature::PropertyReport,
        TB8Feature::GoogleEarth, TB8Feature::CMIBuilder, TB8Feature::Datalink, TB8Feature::DBFViewer,
        TB8Feature::GPS,         TB8Feature::Scripting};
    for (TB8Feature feature : kOrder) {
        TB8FeatureAccess access = GetFeatureAccess(feature);
        if (!access) continue;
        // Request 0 rather than 1, so that closing does not make a controller merely to remove it.
        TB8FeatureControler* controler = access(0);
        if (!controler) continue;
        TQAppControl::Trace(std::string("remove ") + FeatureName(feature));
        // One controller's failure leaves the others to be removed.
        try {
            controler->Remove();
        } catch (...) {
        }
        // The access function forgets the instance before it is freed, so it does not go on
        // handing out a dead pointer. This runs after a failed Remove too, because the catch above
        // swallows the exception.
        access(2);
        delete controler;
    }
}

// --- Export controller -------------------------------------------------------------

namespace {
std::unique_ptr<TB8ControlerExport>& ExportInstance() {
    static std::unique_ptr<TB8ControlerExport> instance;
    return instance;
}
} // namespace

// Request 2 destroys the export controller at once, unlike the feature access functions, where the
// caller does the freeing. Callers must not delete the pointer they get, as the static unique_ptr
// owns it.
TB8ControlerExport* TB8ControlerExport::AccessInstance(int request) {
    auto& instance = ExportInstance();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerExport>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerExport::ReleaseInstance() { ExportInstance().reset(); }

TB8ControlerExport::~TB8ControlerExport() {
    // The handler set in Subscribe captures this, so it must be off the bus before the object
    // goes. Request 0 with the null test covers a bus that is no longer there.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8ControlerExport::Subscribe() {
    // One handler serves both messages, registered with this as the owner, which is the key
    // RemoveHandlers later uses to take it off.
    TB8ControlerMsg::Instance()->AddRectHandler(this, TB8MsgSet{msgMapViewChanged, msgMapViewSettled},
                                                [this](void*, const TRect& rect, int32_t) {
                                                    ViewRect = rect;
                                                    auto* gui = dynamic_cast<TB8ControlerGUI*>(
                                                        TB8ControlerGUIBase::AccessInstance(0));
                                                    // The window or its map may be absent when a message
                                                    // arrives; MapBounds then keeps its previous value
                                                    // although ViewRect has already been updated.
                                                    if (TQMOBaseMapper* map = gui ? gui->GetMainMap() : nullptr) {
                                                        const QRect g = map->Widget()->geometry();
                                                        // QRect's right() and bottom() name the last pixel
                                                        // inside, so 1 is added to get exclusive edges. A
                                                        // map at left 10 with width 200 has right() 209 and
                                                        // is stored as 10 to 210, whose difference is the
                                                        // width. The geometry is relative to the widget's
                                                        // parent, not to the screen.
                                                        MapBounds = TRect{g.left(), g.top(), g.right() + 1,
                                                                          g.bottom() + 1};
                                                    }
                                                });
}

void TB8ControlerExport::Unsubscribe() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}
