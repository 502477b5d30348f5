#pragma once
// Offers each mouse event of a control to the registered interactors in
// their order until one of them handles it.
#include <cstdint>
#include <memory>
#include <vector>

#include "display/view/QInteractorInterfaces.h"

// One registered interactor: the reference as registered and its mouse view
// (empty when it offers none).
struct TInteractorInfo {
    TQInteractorRef Registered;
    std::shared_ptr<IQMouseInteractor> Mouse;
    explicit TInteractorInfo(TQInteractorRef interactor);
    void Assign(TQInteractorRef interactor);
};

class TQInteractorManager : public IQInteractionManager {
public:
    TQInteractorManager() = default;
    ~TQInteractorManager() override;

    bool GetEnabled() const override { return Enabled; }
    void SetEnabled(bool value) override { Enabled = value; }
    // -1 for an empty interactor; an index below 0 appends. An index beyond
    // the end raises EQSError.
    int32_t AddInteractor(const TQInteractorRef& interactor, int32_t index) override;
    // The former position of the first entry registered as this reference, or -1.
    int32_t RemoveInteractor(const TQInteractorRef& interactor) override;
    void ReplaceInteractor(const TQInteractorRef& oldInteractor, const TQInteractorRef& newInteractor) override;

    void ClearInteractors() override;
    void MouseDown(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x, int32_t y) override;
    void MouseMove(platform::TControl* sender, uint8_t shift, int32_t x, int32_t y) override;
    void MouseUp(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x, int32_t y) override;
    void MouseLeave(platform::TControl* sender) override;
    void DblClick(platform::TControl* sender) override;
    void MouseWheelUp(platform::TControl* sender, uint8_t shift, TPoint mousePos, bool& handled) override;
    void MouseWheelDown(platform::TControl* sender, uint8_t shift, TPoint mousePos, bool& handled) override;

    int32_t Count() const { return static_cast<int32_t>(Interactors.size()); }
    const TInteractorInfo& Item(int32_t index) const { return *Interactors.at(index); }
    uint8_t GetLastButton() const { return LastButton; }

protected:
    // Offers the event to the entries in order until one sets Handled.
    void Dispatch(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift, int32_t x, int32_t y,
                  bool& handled);

private:
    std::vector<std::unique_ptr<TInteractorInfo>> Interactors;
    bool Enabled = true;
    uint8_t LastButton = 0;
};
