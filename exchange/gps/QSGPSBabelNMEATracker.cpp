#include "exchange/gps/QSGPSBabelNMEATracker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "exchange/gpsbabel/QSGPSBabelWrapper.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Files.h"
#include "platform/gui/Clock.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/Timer.h"
#include "shell/images/B8Registries.h"

namespace {

constexpr int kTrackerPollMs = 10;
constexpr size_t kReadSize = 64 * 1024;
// A "line" without an end this long is taken as it is: GPSBabel's lines are
// short, and the queue must not grow without bound.
constexpr size_t kLongestLine = 64 * 1024;
const char kPositionTag[] = "BNNMEA_POS";

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
    return text;
}

// A trimmed field as a number written with '.', or the no-value.
double ReadSentenceField(std::string_view field) {
    const std::string_view text = TrimmedView(field);
    if (text.empty()) return kTrackerNoValue;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return kTrackerNoValue;
    return value;
}

bool IsPositionLine(std::string_view line) { return line.substr(0, 10) == kPositionTag; }

// The comma-text split of a line without double quotes (commas and blanks
// separate, a comma at the end gives an empty last field), as views into
// the line: every fix is split, and the general split's strings cost more
// than the parsing. Stops counting past max + 1 fields.
int SplitUnquoted(std::string_view text, std::string_view* fields, int max) {
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    const size_t n = text.size();
    size_t p = 0;
    int count = 0;
    auto add = [&](std::string_view field) {
        if (count < max) fields[count] = field;
        ++count;
    };
    while (p < n && Blank(text[p])) ++p;
    while (p < n && count <= max) {
        const size_t start = p;
        while (p < n && !Blank(text[p]) && text[p] != ',') ++p;
        add(text.substr(start, p - start));
        while (p < n && Blank(text[p])) ++p;
        if (p < n && text[p] == ',') {
            if (p + 1 == n) add({});
            do
                ++p;
            while (p < n && Blank(text[p]));
        }
    }
    return count;
}

} // namespace

bool ReadTrackerPositionLine(std::string_view line, double values[5]) {
    if (!IsPositionLine(line)) return false;
    if (line.find('"') == std::string_view::npos) {
        std::string_view fields[7];
        if (SplitUnquoted(line, fields, 7) != 7) return false;
        for (int i = 0; i < 5; ++i) values[i] = ReadSentenceField(fields[i + 1]);
        return true;
    }
    // Quotes group: the general comma-text split.
    TQStringList fields;
    SetCommaText(line, fields);
    if (fields.size() != 7) return false;
    for (int i = 0; i < 5; ++i) values[i] = ReadSentenceField(fields[static_cast<size_t>(i) + 1]);
    return true;
}

bool CutTrackerOutput(std::string& pending, bool all, TQStringList& lines) {
    size_t scanned = 0;
    return CutTrackerOutput(pending, scanned, all, lines);
}

bool CutTrackerOutput(std::string& pending, size_t& scanned, bool all, TQStringList& lines) {
    // Whole lines only: a fix cut between two polls waits for its end, and a
    // poll that brought several fixes gives one entry each. The bytes before
    // scanned hold no line end: only the new ones are searched.
    if (scanned > pending.size()) scanned = 0;
    size_t cut = std::string::npos;
    for (size_t i = pending.size(); i > scanned; --i)
        if (pending[i - 1] == '\n') {
            cut = i - 1;
            break;
        }
    scanned = pending.size();
    if (cut == std::string::npos) {
        if (!all && pending.size() < kLongestLine) return false;
        cut = pending.size();
    } else if (all) {
        cut = pending.size();
    } else {
        ++cut;
    }
    std::string chunk = pending.substr(0, cut);
    pending.erase(0, cut);
    scanned = pending.size(); // what is left follows the last line end
    TQStringList cutLines;
    FlushGPSBabelOutput(chunk, true, true, cutLines);
    bool any = false;
    for (std::string& line : cutLines)
        if (!line.empty()) {
            lines.push_back(std::move(line));
            any = true;
        }
    return any;
}

void ListLiveTrackingPorts(TQStringList& ports, const std::string& sysfsRoot) {
    EnumerateComPorts(ports, 10, false, sysfsRoot);
    // A Bluetooth receiver bound with rfcomm is a serial port too.
    std::vector<long> numbers;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(sysfsRoot) / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 6 || name.compare(0, 6, "rfcomm") != 0 ||
            name.find_first_not_of("0123456789", 6) != std::string::npos || name.size() > 12)
            continue;
        numbers.push_back(std::stol(name.substr(6)));
    }
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < numbers.size() && i < 10; ++i) ports.push_back("/dev/rfcomm" + std::to_string(numbers[i]));
}

const char* TQSGPSBabelNMEATracker::CommaInStylePathText() {
    return "Live-tracking cannot start: the folder of GPSBabel's style file has a comma in its name";
}

TQSGPSBabelNMEATracker::TQSGPSBabelNMEATracker()
    : pollTimer_(std::make_unique<platform::TTimer>()), restartTimer_(std::make_unique<platform::TTimer>()) {
    const char* path = std::getenv("PATH");
    SearchPath = path ? path : "/usr/local/bin:/usr/bin:/bin";
    ListSerialPorts = [](TQStringList& ports) { ListLiveTrackingPorts(ports); };
    pollTimer_->SetInterval(kTrackerPollMs);
    pollTimer_->OnTimer = [this](platform::TTimer*) {
        platform::RunReportingErrors([&] { Poll(); });
    };
    restartTimer_->OnTimer = [this](platform::TTimer*) {
        platform::RunReportingErrors([&] { RestartCheck(); });
    };
    FillPorts();
}

TQSGPSBabelNMEATracker::~TQSGPSBabelNMEATracker() {
    // Timers first, so that nothing fires into a half-destroyed tracker; the
    // child is then killed and reaped before the queue goes.
    pollTimer_.reset();
    restartTimer_.reset();
    child_.reset();
}

void TQSGPSBabelNMEATracker::SetFolder(const std::string& folder) {
    Folder = folder;
    if (!Folder.empty() && !platform::IsPathDelimiter(Folder.back())) Folder += '/';
}

void TQSGPSBabelNMEATracker::ListProtocols(TQStringList& strings) { strings = {"Garmin PVT", "NMEA"}; }

void TQSGPSBabelNMEATracker::FillPorts() {
    Ports.clear();
    if (Protocol == 0) Ports.push_back("USB");
    if (ListSerialPorts) ListSerialPorts(Ports);
    PortIndex = Ports.empty() ? -1 : 0;
}

void TQSGPSBabelNMEATracker::SetProtocol(int protocol) {
    if (protocol < 0 || protocol > 1 || protocol == Protocol) return;
    Protocol = static_cast<uint8_t>(protocol);
    FillPorts();
    PassSource();
}

void TQSGPSBabelNMEATracker::SetPortIndex(int index) {
    const int count = static_cast<int>(Ports.size());
    PortIndex = count == 0 ? -1 : index < 0 ? 0 : index >= count ? count - 1 : index;
    PassSource();
}

void TQSGPSBabelNMEATracker::PassSource() {
    if (!running_) return;
    inputFormat_ = Protocol == 0 ? "garmin" : "nmea";
    port_.clear();
    if (PortIndex >= 0 && PortIndex < static_cast<int>(Ports.size())) {
        port_ = Ports[static_cast<size_t>(PortIndex)];
        if (port_ == "USB") port_ = "usb:";
    }
}

TQStringList TQSGPSBabelNMEATracker::RunArguments() const {
    if (inputFormat_.empty() || port_.empty()) return {};
    // Each one argument: no quoting, the style path goes as it is.
    return {"-T", "-i", inputFormat_, "-f", port_, "-o", "xcsv,style=" + Folder + "bnlivetracking.style", "-F", "-"};
}

int TQSGPSBabelNMEATracker::GPSBabelProcessId() const { return child_ ? child_->ProcessId() : 0; }

void TQSGPSBabelNMEATracker::SetRunning(bool running) {
    if (running)
        Start();
    else
        Stop();
}

void TQSGPSBabelNMEATracker::Start() {
    if (running_) return;
    exePath_ = LocateGPSBabel(Folder + "gpsbabel", SearchPath);
    if (exePath_.empty()) return;
    if (Folder.find(',') != std::string::npos) {
        // GPSBabel's own option syntax splits "xcsv,style=..." at commas:
        // such a path would reach it as a different style and options.
        LastMessage = CommaInStylePathText();
        if (OnMessage) OnMessage(this);
        return;
    }
    running_ = true;
    ending_ = false;
    intervalMs_ = static_cast<int32_t>(std::lround(Interval * 1000));
    PassSource();
    LastMessage.clear();
    if (OnStateChanged) OnStateChanged(this);
    if (running_ && !ending_) RunGPSBabel();
}

bool TQSGPSBabelNMEATracker::Stop() {
    if (!running_ || ending_) return false;
    ending_ = true;
    // The end is reported from the next poll, never from inside this call:
    // the caller's own texts come first.
    restartTimer_->SetEnabled(false);
    pollTimer_->SetEnabled(true);
    return true;
}

void TQSGPSBabelNMEATracker::RunGPSBabel() {
    runMessage_.clear();
    const TQStringList args = RunArguments();
    if (args.empty()) {
        Lines.push_back("Source/Port not specified");
        ProcessLines();
        if (!ending_) RunEnded(); // else the next poll reports the stop
        return;
    }
    child_ = std::make_unique<platform::TChildProcess>();
    int error = 0;
    const auto started = child_->Start(exePath_, args, error);
    if (started != platform::TChildProcess::TStart::Started) {
        child_.reset();
        Lines.push_back(GPSBabelResultText(started == platform::TChildProcess::TStart::PipeFailed
                                               ? kGPSBabelNoPipe
                                               : kGPSBabelNoProcess | (static_cast<uint32_t>(error & 0xFFFF) << 16)));
        ProcessLines();
        if (!ending_) RunEnded(); // else the next poll reports the stop
        return;
    }
    pending_.clear();
    scanned_ = 0;
    pollTimer_->SetEnabled(true);
}

void TQSGPSBabelNMEATracker::TakeOutput(bool all) {
    if (CutTrackerOutput(pending_, scanned_, all, Lines)) ProcessLines();
}

void TQSGPSBabelNMEATracker::Poll() {
    if (!child_) {
        // Stopping between runs: nothing to kill.
        if (ending_) RunEnded();
        return;
    }
    if (ending_) {
        // Killed now; its output not yet delivered is dropped.
        child_->Kill();
        pending_.clear();
        scanned_ = 0;
        RunEnded();
        return;
    }
    const bool ended = child_->Wait(0);
    std::string buffer(kReadSize, '\0');
    for (;;) {
        const size_t n = child_->Read(buffer.data(), buffer.size());
        if (n == 0) break;
        pending_.append(buffer.data(), n);
        if (!ended && pending_.size() >= 4 * kReadSize) break; // the rest at the next poll
    }
    if (!pending_.empty()) TakeOutput(ended);
    // A handler may have stopped or destroyed the run meanwhile.
    if (ended && child_ && !ending_) RunEnded();
}

void TQSGPSBabelNMEATracker::RunEnded() {
    pollTimer_->SetEnabled(false);
    // Why the run ended: GPSBabel's own newest message, else how it ended.
    std::string why = runMessage_;
    if (why.empty() && child_) {
        using TEnd = platform::TChildProcess::TEnd;
        const TEnd end = child_->End();
        if (end == TEnd::Signalled)
            why = "GPSBabel was ended by signal " + std::to_string(child_->ExitCode() - 128);
        else if (end == TEnd::Lost)
            why = "GPSBabel ended";
        else
            why = "GPSBabel ended with exit code " + std::to_string(child_->ExitCode());
    }
    child_.reset();
    pending_.clear();
    scanned_ = 0;
    lastRunEnd_ = platform::Now();
    if (ending_) {
        running_ = false;
        ending_ = false;
        if (OnStateChanged) OnStateChanged(this);
        return;
    }
    if (!running_) return;
    restartTimer_->SetInterval(static_cast<uint32_t>(std::max(1, intervalMs_)));
    restartTimer_->SetEnabled(true);
    // Tracking stays on and tries again: the user is told so, and why.
    if (why.empty()) why = "GPSBabel ended";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, intervalMs_ % 1000 == 0 ? "%.0f" : "%.1f", intervalMs_ / 1000.0);
    LastMessage = why + "; retrying in " + seconds + " s";
    if (OnMessage) OnMessage(this);
}

void TQSGPSBabelNMEATracker::RestartCheck() {
    if (!running_ || ending_ || child_) {
        restartTimer_->SetEnabled(false);
        return;
    }
    // Whole milliseconds: the clock has no finer steps, and day fractions
    // would put a fraction of a millisecond either side.
    const double passedMs = std::round((platform::Now() - lastRunEnd_) * platform::kMSecsPerDay);
    if (passedMs > intervalMs_) {
        restartTimer_->SetEnabled(false);
        RunGPSBabel();
        return;
    }
    // Not yet (the clock and the timer disagree): look again just after.
    const double left = intervalMs_ - passedMs + 1;
    restartTimer_->SetInterval(static_cast<uint32_t>(std::max(1.0, std::ceil(left))));
}

bool TQSGPSBabelNMEATracker::ParsePosition(std::string_view line) {
    double v[5];
    if (!ReadTrackerPositionLine(line, v)) return false;
    if (v[0] == latitude_ && v[1] == longitude_ && v[2] == altitude_ && v[3] == speed_ && v[4] == heading_)
        return false;
    FixTime = platform::Now();
    latitude_ = v[0];
    longitude_ = v[1];
    altitude_ = v[2];
    speed_ = v[3];
    heading_ = v[4];
    return true;
}

void TQSGPSBabelNMEATracker::ProcessLines() {
    bool accepted = false, messageChanged = false;
    if (!Lines.empty()) {
        TQStringList messages;
        for (size_t i = Lines.size(); i-- > 0;) {
            const std::string_view line = TrimmedView(Lines[i]);
            if (IsPositionLine(line)) {
                if (!accepted && ParsePosition(line)) accepted = true;
            } else if (!line.empty()) {
                messages.push_back(Lines[i]);
            }
        }
        if (!messages.empty()) runMessage_ = std::string(TrimmedView(messages.front()));
        // Visited newest first: the first remaining entry is the oldest.
        if (!messages.empty() && (LastMessage.empty() || LastMessage != messages.back())) {
            LastMessage = messages.back();
            messageChanged = true;
        }
        Lines.clear();
    }
    if (accepted) {
        if (OnPosition) OnPosition(this);
    } else if (messageChanged) {
        if (OnMessage) OnMessage(this);
    }
}
