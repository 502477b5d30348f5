/*
 * Joins a script's lines into one source, compiles it and runs it in a session made for that run,
 * noting each step in the caller's log. The shared engine object holds only settings, the limits
 * and the time stamp source, so one run leaves nothing in it for the next. A process-wide counter
 * is raised for the length of RunScript, which lets other threads ask whether a script is running.
 */
#include "extensions/scripting/B8ClassScriptEngine.h"

#include <ctime>
#include <memory>

#include "extensions/scripting/B8ScriptClasses.h"
#include "foundation/base/QSError.h"
#include "platform/core/Locale.h"

namespace {

std::unique_ptr<TB8ClassScriptEngine>& B8ClassScriptEngineSingleton() {
    static std::unique_ptr<TB8ClassScriptEngine> instance;
    return instance;
}

// Atomic because the script server asks IsRunning from its connection threads while a script runs
// on the GUI thread.
std::atomic<int> gRunning{0};

} // namespace

TB8ClassScriptEngine* TB8ClassScriptEngine::AccessInstance(int request) {
    auto& instance = B8ClassScriptEngineSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ClassScriptEngine>();
        return instance.get();
    // Gives up ownership without destroying the object; ReleaseInstance is the call that destroys
    // it.
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ClassScriptEngine::ReleaseInstance() { B8ClassScriptEngineSingleton().reset(); }

bool TB8ClassScriptEngine::IsRunning() { return gRunning.load() > 0; }

std::string ScriptLogTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const char sep = platform::DateSeparator();
    char d[16], m[16], y[16], clock[32];
    std::snprintf(d, sizeof d, "%d", t.tm_mday);
    // tm_mon counts from 0, so 2 prints as "03"; tm_year counts from 1900, so 99 prints as "1999".
    // The day is not padded.
    std::snprintf(m, sizeof m, "%02d", t.tm_mon + 1);
    std::snprintf(y, sizeof y, "%04d", t.tm_year + 1900);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    std::string date;
    switch (platform::ShortDateOrder()) {
    case platform::DateOrder::MonthDayYear: date = std::string(m) + sep + d + sep + y; break;
    case platform::DateOrder::YearMonthDay: date = std::string(y) + sep + m + sep + d; break;
    default: date = std::string(d) + sep + m + sep + y; break;
    }
    return date + " " + clock;
}

void TB8ClassScriptEngine::Log(TQStringList& log, const std::string& message) const {
    log.push_back((TimeStamp ? TimeStamp() : ScriptLogTimeStamp()) + ": " + message);
}

int TB8ClassScriptEngine::RunScript(const TQStringList& script, TQStringList& log, bool clearLog,
                                    TPoint& errorPos) {
    // A counter, not a flag: if two runs overlap, the end of one leaves 1 and IsRunning stays
    // true. The destructor also lowers it when an exception leaves the run.
    struct TRunning {
        TRunning() { ++gRunning; }
        ~TRunning() { --gRunning; }
    } running;
    errorPos = TPoint{0, 0};
    if (clearLog) log.clear();
    Log(log, "Compiling script.");
    std::string source;
    for (size_t k = 0; k < script.size(); ++k) {
        if (k) source += "\r\n";
        source += script[k];
    }
    // The session's wrappers and globals live exactly as long as the run.
    TSCSession session;
    // The engine keeps a pointer to the session's library, so the session is declared first and
    // destroyed last.
    platform::script::TScriptEngine engine(&session.Library());
    engine.Limits = Limits;
    std::vector<std::string> messages;
    const bool compiled = engine.Compile(source, messages);
    // Compiler messages reach the log even when compiling succeeds.
    for (const auto& m : messages) log.push_back("  " + m);
    if (!compiled) {
        errorPos = TPoint{engine.ErrorPosition().Col, engine.ErrorPosition().Line};
        Log(log, "Compiling failed.");
        return 1;
    }
    Log(log, "Running script.");
    if (!engine.Run({{"BRAKONDATA", session.Data}, {"BRAKONMAP", session.Map}})) {
        errorPos = TPoint{engine.ErrorPosition().Col, engine.ErrorPosition().Line};
        log.push_back("  " + engine.ErrorText());
        Log(log, "Run failed.");
        return 1;
    }
    Log(log, "Run succesfull.");
    return 0;
}
