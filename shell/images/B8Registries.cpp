/*
 * Holds the two process-wide registry objects and lists the machine's serial ports. Each registry
 * lives behind a file-level pointer that its access and release calls hand to shared helpers, and
 * that its destructor clears. The port listing stands apart from them: it reads device names from
 * sysfs, filters and sorts them, and appends them as /dev paths.
 */
#include "shell/images/B8Registries.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/base/QAccess.h"

namespace {
TB8ControlerClassFactory* gFactory = nullptr;
TB8ControlerObjAccess* gObjAccess = nullptr;

// Natural order: ttyS2 before ttyS10.
bool DeviceLess(const std::string& a, const std::string& b) {
    // Splits off the trailing number: "ttyS10" gives "ttyS" and 10. A name without one gets -1 and
    // so sorts ahead of the same name with 0.
    auto split = [](const std::string& s) {
        size_t i = s.find_last_not_of("0123456789") + 1;
        return std::pair<std::string, long>(s.substr(0, i), i < s.size() ? std::stol(s.substr(i)) : -1);
    };
    return split(a) < split(b);
}
} // namespace

TB8ControlerClassFactory* TB8ControlerClassFactory::AccessInstance(int request) {
    return AccessInstanceOf(gFactory, request);
}

void TB8ControlerClassFactory::ReleaseInstance() { ReleaseInstanceOf(gFactory); }

TB8ControlerClassFactory::~TB8ControlerClassFactory() {
    // Destroying an object that is not the registered one leaves the registered one in place.
    if (gFactory == this) gFactory = nullptr;
}

const TB8PageClass* TB8ControlerClassFactory::ClassAt(int index) const {
    return index >= 0 && index < ClassCount() ? Classes[static_cast<size_t>(index)] : nullptr;
}

TB8ControlerObjAccess* TB8ControlerObjAccess::AccessInstance(int request) {
    return AccessInstanceOf(gObjAccess, request);
}

void TB8ControlerObjAccess::ReleaseInstance() { ReleaseInstanceOf(gObjAccess); }

TB8ControlerObjAccess::~TB8ControlerObjAccess() {
    if (gObjAccess == this) gObjAccess = nullptr;
}

// The count limits how many ports are added, not the length of the list. Clearing comes first, so
// a count of zero still empties the list when asked to.
void EnumerateComPorts(std::vector<std::string>& list, int count, bool clear, const std::string& sysfsRoot) {
    if (clear) list.clear();
    if (count <= 0) return;
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path tty = std::filesystem::path(sysfsRoot) / "class" / "tty";
    // With the error code, a missing directory gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(tty, ec)) {
        const std::string name = entry.path().filename().string();
        const bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
        const bool serial = name.rfind("ttyS", 0) == 0;
        if (!usb && !serial) continue;
        // A ttyS entry without a device behind it is a placeholder of the
        // serial driver, not a port; a real one names its device (and a
        // platform placeholder names the serial8250 driver's platform device).
        if (serial) {
            std::error_code e2;
            const auto device = std::filesystem::canonical(entry.path() / "device", e2);
            if (e2 || device.filename() == "serial8250") continue;
        }
        names.push_back(name);
    }
    // Directory order is unspecified, so sorting before the cut decides which ports a small count
    // keeps.
    std::sort(names.begin(), names.end(), DeviceLess);
    for (const std::string& name : names) {
        if (count-- <= 0) break;
        list.push_back("/dev/" + name);
    }
}
