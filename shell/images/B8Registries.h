#pragma once
// Small registries of the shell: the sidebar page classes in page order,
// the main map as the script interface reaches it, and the serial ports the
// GPS windows offer.
#include <string>
#include <vector>

namespace platform {
class TControl;
}
// A sidebar page class (the sidebar defines it).
class TB8PageClass;

class TB8ControlerClassFactory {
public:
    // 0 the instance or none, 1 made on first use, 2 forget; others raise.
    static TB8ControlerClassFactory* AccessInstance(int request);
    static TB8ControlerClassFactory* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    ~TB8ControlerClassFactory();

    void RegisterClass(const TB8PageClass* cls) { Classes.push_back(cls); }
    // None outside the range.
    const TB8PageClass* ClassAt(int index) const;
    int ClassCount() const { return static_cast<int>(Classes.size()); }

    std::vector<const TB8PageClass*> Classes; // not owned
};

class TB8ControlerObjAccess {
public:
    static TB8ControlerObjAccess* AccessInstance(int request);
    static TB8ControlerObjAccess* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    ~TB8ControlerObjAccess();

    platform::TControl* Mapper = nullptr; // the main map, or none
};

// Adds up to Count serial devices of the system by their device paths
// ("/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0"): USB and ACM devices, and
// ttyS ports backed by real hardware. Clear empties the list first. The
// devices are read from sysfsRoot + "class/tty" (tests give their own).
void EnumerateComPorts(std::vector<std::string>& list, int count, bool clear,
                       const std::string& sysfsRoot = "/sys/");
