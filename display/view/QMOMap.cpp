/*
 * Wires the map control's own interactor, forwards clicks for selection and shows the rubber band.
 * Creating the manager also fills Interactor, which is null until then. SetRubberBand stores the
 * band and repaints; DoPaintGDIOverlay then draws it from the stored value.
 */
#include "display/view/QMOMap.h"

#include "display/view/QInteractorManager.h"
#include "foundation/base/QGeom.h"

TQMOMap::TQMOMap(QWidget* parent) : TQMOBaseMapper(parent) {}

TQMOMap::~TQMOMap() = default;

std::shared_ptr<TQInteractorManager> TQMOMap::NewInteractorManager() { return std::make_shared<TQInteractorManager>(); }

std::shared_ptr<TQInterfacedObject> TQMOMap::NewMapInteractor() {
    auto interactor = std::make_shared<TQMOMapInteractor>();
    interactor->Map = this;
    return interactor;
}

std::shared_ptr<IQInteractionManager> TQMOMap::CreateInteractorManager() {
    std::shared_ptr<TQInteractorManager> manager = NewInteractorManager();
    Interactor = NewMapInteractor();
    manager->AddInteractor(Interactor, -1);
    return manager;
}

TQInterfacedObject* TQMOMap::GetInteractor() {
    // Called for its side effect: making the manager on first need sets Interactor.
    GetInteractorManager();
    return Interactor.get();
}

bool TQMOMap::SelectAt(uint8_t button, uint8_t shift, int32_t x, int32_t y, uint8_t action) {
    TQMOAbsMapRenderer* renderer = GetRenderer();
    TQMOAbsMapSelectManager* selector = GetSelectManager();
    if (!renderer || !selector) return false;
    return selector->RunSelectAction(this, OverlayDrawn.data(), button, shift, x, y, action,
                                     renderer->GetDrawnElements(), renderer->GetDrawnCount(), OverlayDrawnCount);
}

void TQMOMap::RequestRender() {
    // A request made during a paint is dropped, not queued.
    if (!IsPainting()) Invalidate();
}

void TQMOMap::SetRubberBand(const TRect& rect) {
    // A band without positive width and height becomes the empty one, so hiding it again causes no
    // repaint.
    const TRect band = (rect.Right > rect.Left && rect.Bottom > rect.Top) ? rect : kEmptyRect;
    if (band == RubberBand) return;
    RubberBand = band;
    // Only the frame over the kept picture changes.
    Repaint();
}

void TQMOMap::DoPaintGDIOverlay() {
    // The base overlay goes first, so the frame inverts the finished picture.
    TQMOBaseMapper::DoPaintGDIOverlay();
    if (!(RubberBand == kEmptyRect)) InvertDottedFrame(RubberBand);
}
