#pragma once
// The long-operation gate: admits one named process at a time, keeps its
// progress as a percentage with nested sub-ranges, and reports caption,
// position and sub-step text to the display callbacks that the main window
// binds. A process started as cancellable by Escape is cancelled when the
// window layer reports the Escape key (EscapePressed); the running operation
// asks CancelRequested() between its steps.
//
// Progress may process pending window messages; a handler that runs then may
// call into the gate again: a second process is refused, a nested Progress
// does not process messages again, and an EndProcess ends the process for the
// caller's following calls, which then do nothing.
#include <functional>
#include <string>
#include <vector>

class TQProcessGate {
public:
    using CreateFn = TQProcessGate* (*)();
    // caption "#" and sub-text "#" keep the shown text; position -1 keeps the shown position.
    using StatusCallback =
        std::function<void(TQProcessGate* sender, const std::string& caption, int position, const std::string& subText)>;
    using PositionCallback = std::function<void(TQProcessGate* sender, int position)>;

    static TQProcessGate* AccessInstance(int request, CreateFn create = nullptr);
    static TQProcessGate* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TQProcessGate();
    virtual ~TQProcessGate();
    TQProcessGate(const TQProcessGate&) = delete;
    TQProcessGate& operator=(const TQProcessGate&) = delete;

    // The new process count, or -1 when another process runs (after telling
    // the user so when tellWhenBusy is set).
    int StartProcess(const std::string& name, bool escapeCancels, int cursor, bool tellWhenBusy);
    void Progress(const std::string& subText, double fraction, bool processMessages);
    void BeginSubProgress(const std::string& subText, double fraction);
    void EndSubProgress();
    void EndProcess(bool resetCursors); // never raises

    void SetStatusCallback(StatusCallback callback);
    void SetProgressCallback(PositionCallback callback);
    void SetPositionCallback(PositionCallback callback);

    // Escape cancels a process started as cancellable.
    void EscapePressed();
    bool CancelRequested() const { return cancelRequested_; }

    bool Running() const { return running_; }
    bool EscCancel() const { return escCancel_; }
    double Position() const { return position_; }
    const std::string& ProcessName() const { return processName_; }
    int ProcessCount() const { return processCount_; }
    const std::vector<int>& SubRanges() const { return subRanges_; }

    // Hooks of the window layer: processing pending window messages, and an
    // information box with an OK button.
    static void SetProcessMessagesHook(std::function<void()> hook);
    static void SetMessageHook(std::function<void(const std::string& text)> hook);

private:
    void Status(const std::string& caption, int position, const std::string& subText);
    static int Rounded(double value);

    bool running_ = false;
    bool escCancel_ = false;
    double position_ = 0;
    std::string processName_;
    std::vector<int> subRanges_; // pairs (start, end) in thousandths of a percent
    int processCount_ = 0;
    bool cancelRequested_ = false;
    bool pumping_ = false;
    StatusCallback status_;
    PositionCallback progress_, positionCallback_;
};
