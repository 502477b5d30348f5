#pragma once
// Runs one user script at a time against the script classes and writes its
// log: time-stamped steps, the interpreter's messages indented by two blanks.
#include <atomic>
#include <functional>
#include <string>

#include "foundation/base/QStrUtils.h"
#include "platform/core/Types.h"
#include "platform/core/script/ScriptEngine.h"

class TB8ClassScriptEngine {
public:
    // 0 the instance or none, 1 made on first use, 2 forget it.
    static TB8ClassScriptEngine* AccessInstance(int request);
    static TB8ClassScriptEngine* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    // 0 success, 1 failure. ErrorPos: the first error's column (X) and line
    // (Y), both from 1; (0, 0) when none.
    int RunScript(const TQStringList& script, TQStringList& log, bool clearLog, TPoint& errorPos);
    int RunScript(const TQStringList& script, TQStringList& log, bool clearLog) {
        TPoint p;
        return RunScript(script, log, clearLog, p);
    }
    // While a script runs (any instance).
    static bool IsRunning();

    // The stamp of a step line; empty: the date and time now in the user's
    // short date and a 24-hour clock.
    std::function<std::string()> TimeStamp;
    // Every run is bounded: an endless loop ends with "Run failed.".
    platform::script::TLimits Limits;

private:
    void Log(TQStringList& log, const std::string& message) const;
};

// "d/mm/yyyy hh:nn:ss" in the user's date order and separator.
std::string ScriptLogTimeStamp();
