#pragma once
// The gesture rule engine: a short history of recent mouse events matched
// against rules of up to ten steps (kind, button, Shift/Ctrl conditions,
// time limits, a condition), each step with an optional handler that acts on
// the map. Rules are grouped into interaction models, one of them current;
// the manager also hosts the interaction modes and sub-modes of the map.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/view/QInteractorInterfaces.h"
#include "foundation/base/QInterfaced.h"
#include "platform/core/Types.h"

namespace platform {
class TControl;
}

struct TQMapEvent {
    platform::TControl* Sender = nullptr;
    uint8_t Kind = 0;   // TQMapEventKind
    uint8_t Button = 0; // 0 left, 1 right, 2 middle
    uint8_t Shift = 0;  // bit 0 Shift, bit 2 Ctrl
    int32_t X = 0;
    int32_t Y = 0;
    bool Handled = false; // set after a step handler ran
};

struct TQMapEventHistoryEntry {
    double Time = 0; // local date-time of the latest merged event (days)
    uint8_t Kind = 0;
    uint8_t Button = 0;
    uint8_t Shift = 0;
    int32_t EventCount = 0;
    int32_t X = 0; // of the latest merged event, written after matching
    int32_t Y = 0;
    TRect ViewRect{}; // the map view's world rectangle when the entry was made
};

struct TQMapEventHistory {
    static constexpr int32_t kCapacity = 10;
    int32_t Count = 0;
    std::array<TQMapEventHistoryEntry, kCapacity> Entries{};
    // Entries are numbered from 1.
    TQMapEventHistoryEntry& Entry(int32_t i) { return Entries.at(i - 1); }
    const TQMapEventHistoryEntry& Entry(int32_t i) const { return Entries.at(i - 1); }
};

using TQInteractionHandler = std::function<void(TQMapEvent& event, TQMapEventHistory& history)>;
using TQInteractionCondition = std::function<bool(const TQMapEventHistoryEntry& entry)>;

struct TQInteractionRuleStep {
    uint8_t Kind = 0;
    uint8_t Button = 0;
    bool CtrlAllowed = false;
    bool CtrlRequired = false;
    bool ShiftAllowed = false;
    bool ShiftRequired = false;
    TQInteractionCondition Condition;
    bool Activates = false; // the rule becomes current when this step matches in a search
    bool Final = false;     // the current rule ends after this step's handler
    TQInteractionHandler Handler;
    int32_t MaxTime = 0; // ms to the event matched by the next step; 0 no limit
    int32_t MinTime = 0;

    // Alt and the button bits of the shift set are ignored.
    bool Matches(const TQMapEventHistoryEntry& entry) const;
};

class TQManagerInteractionModelRule {
public:
    static constexpr int32_t kMaxSteps = 10;

    std::string Name;
    bool MapOnly = true; // ignores events whose sender is not a map view
    uint32_t ModeMask = 0; // bit m: the rule applies in mode m
    int32_t StepCount = 0;
    std::array<TQInteractionRuleStep, kMaxSteps> Steps{};
    TQInteractionHandler Abort;

    // Appends a step; of the shift sets only Ctrl and Shift count. An
    // eleventh step raises EQSError.
    TQManagerInteractionModelRule& AddStep(uint8_t kind, uint8_t button, uint8_t requiredShift, bool activates,
                                           bool final, TQInteractionHandler handler = {},
                                           uint8_t allowedShift = 0, TQInteractionCondition condition = {},
                                           int32_t maxTime = 0, int32_t minTime = 0);
    // Steps are numbered from 1.
    TQInteractionRuleStep& Step(int32_t i) { return Steps.at(i - 1); }
    const TQInteractionRuleStep& Step(int32_t i) const { return Steps.at(i - 1); }
};

class TQManagerInteractionModel {
public:
    std::string Name = "Default";
    std::vector<std::unique_ptr<TQManagerInteractionModelRule>> Rules;
    int32_t MoveThreshold = 3; // pixels

    void ClearRules() { Rules.clear(); }
    TQManagerInteractionModelRule* NewRule(const std::string& name);
};

class TQManagerMapInteractionBase {
public:
    static constexpr int32_t kRememberedCount = 12;

    TQManagerMapInteractionBase();
    virtual ~TQManagerMapInteractionBase() = default;
    TQManagerMapInteractionBase(const TQManagerMapInteractionBase&) = delete;
    TQManagerMapInteractionBase& operator=(const TQManagerMapInteractionBase&) = delete;

    virtual void ModeChanged(int32_t oldMode, int32_t newMode) {}
    virtual void SubModeChanged(int32_t oldSubMode, int32_t newSubMode) {}
    virtual int32_t GetDefaultMode() { return 0; }
    virtual int32_t GetModeCount() { return 1; }
    virtual void SetMode(int32_t mode);
    virtual int32_t GetSubModeCount(int32_t mode) { return 1; }
    virtual void SetSubMode(int32_t subMode);
    virtual int32_t GetDefaultSubMode(int32_t mode) { return 0; }
    // The mode whose sub-modes are remembered per RememberKey; -1 for none.
    virtual int32_t GetRememberedSubModeMode() { return -1; }
    virtual void GetModeCaption(int32_t mode, std::string& text);
    virtual void GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text);
    virtual void GetCaption(int32_t mode, int32_t subMode, std::string& text);
    virtual uint16_t GetModeShortCut(int32_t mode) { return 0; }
    virtual int32_t GetModeImageIndex(int32_t mode) { return mode; }
    virtual int32_t GetCursorCount() { return 1; }
    virtual int32_t GetCursorID(int32_t index) { return 11; }
    virtual void GetCursorName(int32_t index, std::string& text) { text = "QMODEBROWSE"; }
    virtual int32_t GetCurrentCursor() { return 11; }
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual bool IsModeEnabled(int32_t mode) { return mode == 0; }
    virtual bool IsSubModeEnabled(int32_t mode, int32_t subMode) { return IsModeEnabled(mode); }
    virtual void HandleEvent(TQMapEvent& event, uint8_t ignoreShift);
    // Called with the Shift and Ctrl members of the new key state.
    virtual void ShiftStateChanged(uint8_t shift) {}

    // Appends a rule with the name, mode mask and abort handler to the model.
    static TQManagerInteractionModelRule* AddRule(TQManagerInteractionModel& model, const std::string& name,
                                                  uint32_t modeMask, TQInteractionHandler abort = {});

    TQManagerInteractionModel* CurrentModel() const;
    int32_t CurrentModelIndex() const { return CurrentModelIdx; }
    void SetCurrentModel(int32_t index);
    // The manager keeps the model without owning it.
    int32_t AddModel(TQManagerInteractionModel* model, bool makeCurrent);
    int32_t GetRememberedSubMode(uint8_t key) const;

    int32_t GetMode() const { return Mode; }
    int32_t GetSubMode() const { return SubMode; }
    TQManagerInteractionModelRule* GetCurrentRule() const { return CurrentRule; }
    const TQMapEventHistory& GetHistory() const { return History; }
    uint8_t RememberKey = 0; // subclasses set it (the product: the selected map object's kind)

protected:
    // Finishes the virtual construction: mode and sub-mode from the
    // subclass's defaults. Subclasses that override the defaults call it
    // at the end of their constructor.
    void InitModes();

    int32_t Mode = 0;
    int32_t SubMode = 0;
    std::vector<TQManagerInteractionModel*> Models;
    int32_t CurrentModelIdx = -1;
    TQManagerInteractionModelRule* CurrentRule = nullptr;
    TQMapEventHistory History;
    std::array<int32_t, kRememberedCount> RememberedSubModes;

private:
    TQManagerInteractionModelRule* Search(TQManagerInteractionModel& model, int32_t mode, const TQMapEvent& event,
                                          bool& noCandidate);
    bool TestRule(const TQManagerInteractionModelRule& rule, bool& candidate) const;
    void Advance(TQMapEvent& event, bool& finished);
};

// A map view's mouse interactor that hands every event to a gesture
// manager (which must outlive it) and reports whether a rule step acted.
class TQGestureMouseInteractor : public TQInterfacedObject, public IQMouseInteractor {
public:
    explicit TQGestureMouseInteractor(TQManagerMapInteractionBase& manager) : Manager(manager) {}
    void HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift, int32_t x,
                          int32_t y, bool& handled) override;

private:
    TQManagerMapInteractionBase& Manager;
};

// Whole milliseconds between two date-times, fraction dropped.
int32_t ElapsedMilliseconds(double a, double b);
