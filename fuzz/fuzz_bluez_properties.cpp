// BlueZ's property values as the central takes them into its records: the
// object list, InterfacesAdded, PropertiesChanged and InterfacesRemoved with
// property sets built from the input (every value kind the bus side copies
// out of D-Bus: bool, integer, text, text list, bytes, and kinds it ignores)
// go through the central's mirror (adapters, devices with their addresses,
// names, RSSI and UUID lists, GATT services and characteristics with their
// UUIDs and flags, paths below paths), its state reports, advertisements
// while it scans and value notices. The typed look-ups, UUID texts, flag
// lists and path tests of BlueZObjects run on the same values.
//
// The central is a real one on a private bus (a dbus-daemon of this process
// with no BlueZ on it, stopped with the process); where dbus-daemon is
// missing only the look-ups run.
//
// Input: events, each a kind byte (0 object list, 1 interfaces added, 2
// properties changed, 3 interfaces removed, 4 BlueZ leaving or coming, 5 a
// scan, 6 a connect, 7 the queries) and its path and property sets: a path
// is a byte (an index into known paths, or 0xFF and a text run), a property
// set is a count and then key (index or text), kind byte and value.
#include "fuzz/FuzzFlags.h"
#include "fuzz/FuzzInput.h"

#include "Platform/Bluetooth/BlueZBluetoothCentral.h"
#include "Platform/Bluetooth/BlueZObjects.h"
#include "Platform/Bluetooth/BluetoothCentralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Log.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using fuzzsupport::FuzzInput;

namespace {

const char* const kPaths[] = {
    "/org/bluez/hci0",
    "/org/bluez/hci1",
    "/org/bluez/hci0/dev_11_22_33_44_55_66",
    "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010",
    "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010/char0011",
    "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010/char0015",
    "/org/bluez/hci0/dev_11_22_33_44_55_6",
    "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF",
    "/",
    "",
};
const char* const kInterfaces[] = {kBlueZAdapterInterface, kBlueZDeviceInterface, kBlueZServiceInterface,
                                   kBlueZCharacteristicInterface, "org.freedesktop.DBus.Properties"};
const char* const kKeys[] = {"Address", "Powered", "Adapter", "Name",  "RSSI", "UUIDs", "Connected",
                             "ServicesResolved", "Device", "Service", "UUID", "Flags", "Value", "Alias"};

template <std::size_t N>
std::string pick(FuzzInput& in, const char* const (&table)[N]) {
    const std::uint8_t b = in.byte();
    if (b == 0xFF) return in.textRun();
    return table[b % N];
}

BlueZValue valueOf(FuzzInput& in) {
    switch (in.byte() % 7) {
    case 0: return std::monostate{};
    case 1: return (in.byte() & 1) != 0;
    case 2: {
        std::int64_t v = 0;
        for (int i = 0; i < 8; ++i) v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 8 | in.byte());
        return v;
    }
    case 3: return static_cast<std::int64_t>(static_cast<std::int8_t>(in.byte()));  // an RSSI-sized number
    case 4: return in.textRun();
    case 5: {
        std::vector<std::string> texts;
        for (int n = in.byte() % 8; n > 0; --n) texts.push_back(in.textRun());
        return texts;
    }
    default: return in.run();
    }
}

BlueZProperties propertiesOf(FuzzInput& in) {
    BlueZProperties p;
    for (int n = in.byte() % 10; n > 0 && !in.done(); --n) {
        std::string key = pick(in, kKeys);
        p[key] = valueOf(in);
    }
    return p;
}

BlueZInterfaces interfacesOf(FuzzInput& in) {
    BlueZInterfaces interfaces;
    for (int n = 1 + in.byte() % 3; n > 0 && !in.done(); --n) {
        std::string name = pick(in, kInterfaces);
        interfaces[name] = propertiesOf(in);
    }
    return interfaces;
}

// The look-ups and conversions of BlueZObjects on one property set.
void lookUps(const BlueZProperties& p, const std::string& path) {
    for (const char* key : kKeys) {
        blueZBool(p, key);
        blueZInteger(p, key);
        blueZText(p, key);
        blueZBytes(p, key);
        if (auto texts = blueZTexts(p, key)) {
            blueZCharacteristicProperties(*texts);
            for (const auto& t : *texts) blueZUUIDText(BluetoothUUID(t));
        }
        if (auto text = blueZText(p, key)) {
            blueZUUIDText(BluetoothUUID(*text));
            blueZPathWithin(*text, path);
            blueZPathWithin(path, *text);
        }
    }
}

class Watcher : public BluetoothCentralDelegate {
public:
    void centralManagerDidUpdateState(BluetoothCentral&) override {}
    void centralManagerDidDiscoverPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& p,
                                             const Dictionary&, int) override {
        found = p;
    }
    void centralManagerDidConnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&) override {}
    void centralManagerDidFailToConnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&,
                                                  const std::optional<BluetoothError>&) override {}
    void centralManagerDidDisconnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&,
                                               const std::optional<BluetoothError>&) override {}
    std::shared_ptr<BluetoothPeripheral> found;
};

// A dbus-daemon of this process for the central to open: no BlueZ on it.
struct PrivateBus {
    pid_t daemon = -1;
    std::filesystem::path directory;

    bool start() {
        char pattern[] = "/tmp/fuzz-bluez-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        directory = pattern;
        const std::string socket = (directory / "bus").string();
        const std::string address = "--address=unix:path=" + socket;
        daemon = fork();
        if (daemon < 0) return false;
        if (daemon == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the fuzzer, whatever ends it
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", address.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            struct stat st;
            if (stat(socket.c_str(), &st) == 0) {
                setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
                return true;
            }
            int status = 0;
            if (waitpid(daemon, &status, WNOHANG) == daemon) {
                daemon = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    ~PrivateBus() {
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
};

struct World {
    std::shared_ptr<VirtualScheduler> scheduler;
    std::shared_ptr<TaskQueue> queue;
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
    std::shared_ptr<BlueZBluetoothCentral> central;

    World() {
        Log::removeAllDestinations();  // millions of runs: no log lines
        scheduler = VirtualScheduler::install();
        queue = scheduler->makeSerialQueue("bluez");
        static PrivateBus bus;  // stopped at exit, after the central
        if (bus.start()) central = BlueZBluetoothCentral::make(watcher, queue);
        settle();
    }
    // Takes what the bus thread handed the central's queue.
    void settle() { scheduler->runUntilIdle(); }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::addDefaultFlags(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    FuzzInput in(data, size);
    auto central = w.central;
    if (central) {
        central->objectsListed({});  // every input starts from an empty mirror
        w.watcher->found.reset();
    }
    for (int events = 0; !in.done() && events < 32; ++events) {
        const std::uint8_t kind = in.byte() % 8;
        const std::string path = pick(in, kPaths);
        switch (kind) {
        case 0: {
            std::map<std::string, BlueZInterfaces> objects;
            for (int n = in.byte() % 6; n > 0 && !in.done(); --n) {
                std::string objectPath = pick(in, kPaths);
                objects[objectPath] = interfacesOf(in);
            }
            for (const auto& [p, interfaces] : objects)
                for (const auto& [name, properties] : interfaces) lookUps(properties, p);
            if (central) central->objectsListed(objects);
            break;
        }
        case 1: {
            const BlueZInterfaces interfaces = interfacesOf(in);
            for (const auto& [name, properties] : interfaces) lookUps(properties, path);
            if (central) central->interfacesAdded(path, interfaces);
            break;
        }
        case 2: {
            const std::string interface = pick(in, kInterfaces);
            const BlueZProperties changed = propertiesOf(in);
            lookUps(changed, path);
            if (central) central->propertiesChanged(path, interface, changed);
            break;
        }
        case 3: {
            std::vector<std::string> interfaces;
            for (int n = 1 + in.byte() % 3; n > 0; --n) interfaces.push_back(pick(in, kInterfaces));
            if (central) central->interfacesRemoved(path, interfaces);
            break;
        }
        case 4:
            if (central) central->ownerChanged(in.byte() & 1);
            break;
        case 5:
            if (central) {
                if (in.byte() & 1)
                    central->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, true);
                else
                    central->stopScan();
            }
            break;
        case 6:
            if (central && w.watcher->found) central->connectPeripheral(w.watcher->found);
            break;
        default:
            if (central) {
                central->device(path);
                central->servicesBelow(path);
                central->characteristicsBelow(path);
                central->retrieveConnectedPeripheralsWithServices({BluetoothUUID("FFA0")});
                central->state();
            }
            break;
        }
    }
    if (central) {
        central->stopScan();
        w.settle();
    }
    return 0;
}
