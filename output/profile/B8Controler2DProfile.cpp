/*
 * Offers a profile window through a menu action and feeds it lines of points from the ruler, a
 * trip function or the editing controller. One shared instance sits in a static slot and is
 * reached through AccessInstance by request number. The action leads to ShowProfileWindow, which
 * builds the window on first use and gives it callbacks, so the window pulls points by source
 * number 1 to 3. InstallActions adds nothing unless the action controller already exists.
 */
#include "output/profile/B8Controler2DProfile.h"

#include <QAction>
#include <QMenu>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerRuler.h"
#include "foundation/base/QSError.h"
#include "output/profile/B8Gui2DProfileFm.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

TB8Controler2DProfile*& Registered() {
    static TB8Controler2DProfile* instance = nullptr;
    return instance;
}

struct Controler2DProfileFinalizer {
    ~Controler2DProfileFinalizer() { TB8Controler2DProfile::ReleaseInstance(); }
} gProfileFinalizer;

TB8FeatureControler* ProfileAccess(int request) { return TB8Controler2DProfile::AccessInstance(request); }

constexpr uint16_t kF7 = 0x76;

} // namespace

// Request 0 looks without creating, 1 creates on demand, 2 empties the slot without deleting the
// object, and other numbers throw.
TB8Controler2DProfile* TB8Controler2DProfile::AccessInstance(int request) {
    switch (request) {
    case 0: return Registered();
    case 1:
        if (!Registered()) Registered() = new TB8Controler2DProfile();
        return Registered();
    case 2: Registered() = nullptr; return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8Controler2DProfile::ReleaseInstance() { delete AccessInstance(0); }

void InstallProfileFeature() { SetFeatureAccess(TB8Feature::Profile2D, &ProfileAccess); }

std::function<bool(std::vector<TPoint>&)>& TB8Controler2DProfile::TripPoints() {
    static std::function<bool(std::vector<TPoint>&)> source;
    return source;
}

TB8Controler2DProfile::TB8Controler2DProfile() = default;

TB8Controler2DProfile::~TB8Controler2DProfile() {
    // The action's handler and the window's callbacks hold this, so both are removed while the
    // object is still whole.
    RemoveActions();
    window_.reset();
    // After request 2 the slot may hold a newer instance, which must stay registered.
    if (Registered() == this) Registered() = nullptr;
}

void TB8Controler2DProfile::InstallActions() {
    // Makes a second call replace the action instead of adding another.
    RemoveActions();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions) return;
    // Errors are reported inside the handler, so that they do not escape into Qt's event handling.
    action_ = actions->AddAction("2D Profile...", -1, nullptr, kF7, [this](QAction*) {
        platform::RunReportingErrors([this] { ShowProfileWindow(); });
    });
    if (!action_) return;
    TB8MainFormBase* form = TB8MainFormBase::MainForm();
    if (QMenu* tools = form ? form->ToolsMenu() : nullptr) tools->addAction(action_);
}

void TB8Controler2DProfile::RemoveActions() {
    // Deleting the action takes it out of the menu and the action list.
    delete action_;
    // Without this, a later call from InstallActions or the destructor would delete the same
    // action again.
    action_ = nullptr;
}

void TB8Controler2DProfile::ShowProfileWindow() {
    if (!window_) {
        window_ = std::make_unique<TB82DProfileForm>();
        window_->OnGetSourceLine = [this](int source, std::vector<TPoint>& points) {
            return GetSourceLine(source, points);
        };
        window_->SourcePointCount = [this](int source) { return SourcePointCount(source); };
        // Looked up on each call instead of being stored, so the window gets null while there is
        // no GUI controller.
        window_->MainMap = []() -> TQMOBaseMapper* {
            auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
            return gui ? gui->GetMainMap() : nullptr;
        };
    }
    if (window_->isVisible())
        window_->hide();
    else
        window_->show();
}

bool TB8Controler2DProfile::GetSourceLine(int source, std::vector<TPoint>& points) const {
    points.clear();
    switch (source) {
    case 1: {
        TB8ControlerRuler* ruler = TB8ControlerRuler::AccessInstance(0);
        std::unique_ptr<TPoint[]> copy;
        int32_t count = 0;
        if (!ruler || !ruler->CopyPoints(copy, count) || count < 1) return false;
        points.assign(copy.get(), copy.get() + count);
        return true;
    }
    case 2: {
        const auto& trip = TripPoints();
        if (!trip || !trip(points) || points.empty()) {
            // A source that fails may have left points behind; the caller gets an empty list along
            // with the false.
            points.clear();
            return false;
        }
        return true;
    }
    case 3: {
        TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
        return editing && editing->CopyEditPoints(points) && !points.empty();
    }
    default: return false;
    }
}

int TB8Controler2DProfile::SourcePointCount(int source) const {
    switch (source) {
    case 1: {
        TB8ControlerRuler* ruler = TB8ControlerRuler::AccessInstance(0);
        return ruler ? ruler->GetCount() : 0;
    }
    case 2: {
        // The trip function offers no separate count, so all its points are fetched just to be
        // counted.
        std::vector<TPoint> points;
        const auto& trip = TripPoints();
        return trip && trip(points) ? int(points.size()) : 0;
    }
    case 3: {
        TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
        return editing ? editing->GetEditPointCount() : 0;
    }
    default: return 0;
    }
}
