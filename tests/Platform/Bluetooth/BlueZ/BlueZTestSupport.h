// The fixture of the BlueZ backend's tests: a private bus with the BlueZ
// mock (skipped, with the reason, where dbus-daemon or python3-dbusmock are
// missing), a real serial queue named as the reader link names its own, and
// a recorder that is both the central's and the peripherals' delegate. The
// bus round trips are real, so the tests wait on conditions with a bound:
// each test runs on the real scheduler, put in place of any other for the
// test and the previous one put back after it, and the adapter setting is
// put back too.
#pragma once

#include "Platform/Bluetooth/BlueZBluetoothCentral.h"
#include "Platform/Dispatch/Scheduler.h"
#include "support/BlueZMockBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bluez_test {

inline constexpr const char* kAdapter = "/org/bluez/hci0";
inline constexpr const char* kReaderAddress = "11:22:33:44:55:66";
inline constexpr const char* kReader = "/org/bluez/hci0/dev_11_22_33_44_55_66";
inline constexpr const char* kService = "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010";
inline constexpr const char* kFFA2 = "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010/char0011";
inline constexpr const char* kFFA3 = "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010/char0013";
inline constexpr const char* kFFA1 = "/org/bluez/hci0/dev_11_22_33_44_55_66/service0010/char0015";

// Records every event as a line of text, checks each came on the central's queue.
class Recorder : public platform::BluetoothCentralDelegate, public platform::BluetoothPeripheralDelegate {
public:
    std::shared_ptr<platform::TaskQueue> queue;

    std::vector<std::string> events() const;
    // Waits up to 10 s until some event equals `event` (or, ending in '*', starts with it).
    bool waitFor(const std::string& event);
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& condition);
    std::size_t count(const std::string& event) const;
    bool offQueue() const;
    std::shared_ptr<platform::BluetoothPeripheral> lastPeripheral() const;
    std::shared_ptr<platform::BluetoothService> lastService() const;

    void centralManagerDidUpdateState(platform::BluetoothCentral& central) override;
    void centralManagerDidDiscoverPeripheral(platform::BluetoothCentral&,
                                             const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                             const platform::Dictionary& advertisementData, int RSSI) override;
    void centralManagerDidConnectPeripheral(platform::BluetoothCentral&,
                                            const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) override;
    void centralManagerDidFailToConnectPeripheral(platform::BluetoothCentral&,
                                                  const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                                  const std::optional<platform::BluetoothError>& error) override;
    void centralManagerDidDisconnectPeripheral(platform::BluetoothCentral&,
                                               const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                               const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidDiscoverServices(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                       const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidDiscoverCharacteristicsForService(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothService>& service,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidUpdateValueForCharacteristic(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidWriteValueForCharacteristic(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidUpdateNotificationStateForCharacteristic(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidUpdateRSSI(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                 const std::optional<platform::BluetoothError>& error) override;

private:
    void add(std::string event, const std::shared_ptr<platform::BluetoothPeripheral>& peripheral = nullptr);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    bool offQueue_ = false;
    std::shared_ptr<platform::BluetoothPeripheral> lastPeripheral_;
    std::shared_ptr<platform::BluetoothService> lastService_;
};

// Puts the real scheduler in place for its lifetime when another is
// current, and the previous one back after.
class RealSchedulerScope {
public:
    RealSchedulerScope();
    ~RealSchedulerScope();
    RealSchedulerScope(const RealSchedulerScope&) = delete;
    RealSchedulerScope& operator=(const RealSchedulerScope&) = delete;

private:
    std::shared_ptr<platform::Scheduler> replaced_;
};

class BlueZTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<platform::BlueZBluetoothCentral> makeCentral(const std::shared_ptr<Recorder>& recorder);
    // An adapter "hci0", powered, and the reader advertising FFA0 as "Reader".
    void addAdapter();
    void addReader(int rssi = -50);
    // The reader's FFA0 service with FFA2 (write), FFA3 (write without
    // response) and FFA1 (notify), in handle order, then ServicesResolved.
    void addReaderGatt(bool resolve = true);
    // A central that has scanned and connected the reader.
    std::shared_ptr<platform::BluetoothPeripheral> connectReader();
    // `c`, powered on, scans for FFA0 and finds the reader the mock then adds (recorded by `r`).
    void expectScanFindsReader(platform::BluetoothCentral& c, Recorder& r);
    // The mock's adapter hci0 is discovering ("True") or not ("False"), once it is.
    void waitDiscovering(bool on);

    // Declared first: ends after the mock and the centrals.
    RealSchedulerScope realScheduler;
    std::string adapterSetting = platform::BlueZBluetoothCentral::adapter();
    testsupport::BlueZMockBus mock;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<platform::BlueZBluetoothCentral> central;
};

}  // namespace bluez_test
