#pragma once
// The shape functions: batch operations on all or on the selected objects of
// a private copy of one user collection's map-data block (thick-line
// polygons, centre lines through polygon chains, thinning and smoothing
// lines, selecting by kind, deleting the selected objects). Each function
// carries its options, which the dialog edits, and counts what it did.
//
// The workers trust only what the block check guarantees: an object whose
// data would have to move but whose later objects are not laid out one after
// the other is left alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QSBoolList.h"
#include "mapdata/objects/QMOBlock.h"

class TB8MOBlockManipulatorFunction;

struct TB8MOBlockManipulatorFunctionValue {
    enum : uint8_t { vkInteger = 1, vkReal = 2, vkBoolean = 3 };
    uint8_t Kind = 0;
    std::string Key = "Unknown";
    std::string Caption = "Unknown";
    int32_t IntValue = 0;
    double RealValue = 0.0;
    bool BoolValue = false;
    double MinValue = -1.0; // -1: no limit
    double MaxValue = -1.0;
    void* Control = nullptr; // the option dialog's editor, not owned
};

using TB8ManipulatorHandler = std::function<void(TB8MOBlockManipulatorFunction& function)>;

class TB8MOBlockManipulatorFunction {
public:
    // Selection conditions of Requires (bits).
    enum : uint8_t {
        rqOne = 1 << 0,
        rqTwoOrMore = 1 << 1,
        rqOneLine = 1 << 2,
        rqTwoOrMoreLines = 1 << 3,
        rqOnePolygon = 1 << 4,
        rqTwoOrMorePolygons = 1 << 5,
    };
    enum : uint8_t { rfAdded = 1, rfSelectionChanged = 2, rfDeleted = 4, rfChanged = 8 };

    TB8MOBlockManipulatorFunction();
    ~TB8MOBlockManipulatorFunction();

    TB8MOBlockManipulatorFunctionValue* AddValue(uint8_t kind, const std::string& key, double minimum,
                                                 double maximum, const std::string& caption);
    // Case-insensitive; the fallback value when missing.
    TB8MOBlockManipulatorFunctionValue* FindValue(const std::string& key);
    double GetReal(const std::string& key, double fallback);
    bool GetBool(const std::string& key, bool fallback);
    void ResetResults();
    int32_t ValueCount() const { return static_cast<int32_t>(Values.size()); }
    TB8MOBlockManipulatorFunctionValue* GetValue(int32_t i) const;
    // Whether the menu item is enabled for the selected objects' counts
    // (total, polygons, polylines).
    bool IsEnabledFor(int32_t total, int32_t polygons, int32_t polylines) const;

    uint8_t Requires = 0;
    void* Action = nullptr; // the action the menu item shows instead of a caption
    std::string Caption = "Unknown";
    std::string Group;
    bool SeparatorBefore = false;
    TB8ManipulatorHandler OnBefore, OnExecute, OnCancel;
    std::vector<std::unique_ptr<TB8MOBlockManipulatorFunctionValue>> Values;
    TB8MOBlockManipulatorFunctionValue Fallback;
    uint8_t ResultFlags = 0;
    int32_t Added = 0, Changed = 0, Deleted = 0, SelectionChanged = 0;
    // The option dialog and the menu item; the dialog that made them owns them.
    void* OptionForm = nullptr;
    void* MenuItem = nullptr;
    bool ShowApply = false;
};

class TB8MOBlockManipulator {
public:
    TB8MOBlockManipulator();
    ~TB8MOBlockManipulator();
    TB8MOBlockManipulator(const TB8MOBlockManipulator&) = delete;
    TB8MOBlockManipulator& operator=(const TB8MOBlockManipulator&) = delete;

    int32_t AddFunction(std::unique_ptr<TB8MOBlockManipulatorFunction> function);
    TB8MOBlockManipulatorFunction* GetFunction(int32_t i) const;
    int32_t FunctionCount() const { return static_cast<int32_t>(Functions.size()); }
    TB8MOBlockManipulatorFunction* FindFunction(const std::string& caption) const;

    void EnsureBlockCapacity(uint32_t n);
    // A copy of the source; nil empties the block. Objects whose data leave
    // gaps or overlap get data of their own, in index order.
    void SetBlock(const uint8_t* source);
    int32_t ObjectCount() const;
    void MakeBackup();
    void RestoreBackup();
    TRect GetBounds(bool selectedOnly) const;
    void CountByKind(int32_t counts[12], bool selectedOnly) const;
    void AppendObject(uint8_t kind, const TPoint* points, int32_t count);
    bool BeginRun(TB8MOBlockManipulatorFunction* function);
    void EndRun(TB8MOBlockManipulatorFunction& function);
    // Ends a run however the function leaves.
    struct RunEnd {
        TB8MOBlockManipulator& M;
        TB8MOBlockManipulatorFunction& F;
        ~RunEnd() { M.EndRun(F); }
    };
    // Runs a function: before-step when asked, worker, flags.
    void Execute(TB8MOBlockManipulatorFunction& function);

    // The workers.
    void BuildThickLines(TB8MOBlockManipulatorFunction& f);
    void CreateCentreLines(TB8MOBlockManipulatorFunction& f);
    void ThinLines(TB8MOBlockManipulatorFunction& f);
    void SmoothLines(TB8MOBlockManipulatorFunction& f);
    void SelectByKind(TB8MOBlockManipulatorFunction& f);
    void DeleteSelected(TB8MOBlockManipulatorFunction& f);

    uint8_t* GetBlock() { return Block.empty() ? nullptr : Block.data(); }
    const uint8_t* GetBlock() const { return Block.empty() ? nullptr : Block.data(); }
    uint32_t BlockCapacity() const { return static_cast<uint32_t>(Block.size()); }
    uint32_t BlockSize() const { return Block.empty() ? 0 : GetMapDataBlockSize(Block.data()); }
    bool IsSelected(int32_t index) const { return Selection.GetBit(index - 1); }

    std::vector<std::unique_ptr<TB8MOBlockManipulatorFunction>> Functions;
    // The working block and its backup; their sizes are the capacities.
    TQMOBlock Block;
    TQMOBlock Backup;
    std::function<void(TB8MOBlockManipulator&)> OnBlockMoved;
    TQSBoolList Selection; // bit i is object i + 1

private:
    bool Considered(int32_t index, bool selectedOnly) const;
    bool AnyConsidered(uint8_t kind, bool selectedOnly) const;
    // Shrinks object I's data to `length` bytes, moving the later data;
    // laidOut when the caller knows the block is laid out from I on.
    bool ShrinkObject(int32_t index, uint32_t length, bool laidOut = false);
};

// Directions and turns of the shape functions (radians, counter-clockwise
// from +x).
double AngleBetweenVectors(double ux, double uy, double wx, double wy);
double TurnToward(double in, double out, double step);
