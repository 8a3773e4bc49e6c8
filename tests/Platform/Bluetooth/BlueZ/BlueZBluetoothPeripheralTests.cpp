#include "tests/Platform/Bluetooth/BlueZ/BlueZTestSupport.h"

#include <algorithm>

namespace bluez_test {

using namespace platform;
using Events = std::vector<std::string>;

class BlueZGattTest : public BlueZTest {
protected:
    // Connects the reader, discovers FFA0 and its characteristics and turns FFA1's notifications on.
    void openReader() {
        reader = connectReader();
        ASSERT_TRUE(reader);
        addReaderGatt();
        reader->discoverServices({BluetoothUUID("FFA0")});
        ASSERT_TRUE(recorder->waitFor("services FFA0 ok"));
        auto service = reader->services().at(0);
        reader->discoverCharacteristics({}, service);
        ASSERT_TRUE(recorder->waitFor("characteristics*"));
        for (const auto& c : service->characteristics()) characteristic[c->UUID().UUIDString()] = c;
        reader->setNotifyValue(true, characteristic.at("FFA1"));
        ASSERT_TRUE(recorder->waitFor("notifying FFA1 on ok"));
    }

    // The WriteValue calls the mock logged on `path`: "<length> <type>" each.
    std::string writesOn(const std::string& path, std::size_t count) {
        return mock.run("m = mock('" + path + "')\n"
                        "wait_until(lambda: len(m.GetMethodCalls('WriteValue')) >= " + std::to_string(count) + ")\n"
                        "for _, args in m.GetMethodCalls('WriteValue'): print(len(args[0]), str(args[1]['type']))");
    }

    void notify(const std::string& hex) {
        mock.run("mock('" + std::string(kFFA1) +
                 "').EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
                 "['org.bluez.GattCharacteristic1', {'Value': dbus.Array(bytes.fromhex('" + hex +
                 "'), signature='y', variant_level=1)}, dbus.Array([], signature='s')])");
    }

    std::shared_ptr<BluetoothPeripheral> reader;
    std::map<std::string, std::shared_ptr<BluetoothCharacteristic>> characteristic;
};

// FFA0's characteristics come in handle order with their properties, after BlueZ resolved the services; StartNotify reaches FFA1.
TEST_F(BlueZGattTest, Discover_ReaderService_CharacteristicsInHandleOrderAndNotifyStarted) {
    reader = connectReader();
    ASSERT_TRUE(reader);
    addReaderGatt(false);
    reader->discoverServices({});
    // Not before BlueZ has resolved the services.
    mock.run("mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'RSSI': dbus.Int16(-41)})");
    ASSERT_TRUE(Scheduler::current()->waitUntil([&] { return reader->RSSI() == -41; }, std::chrono::seconds(10)));
    EXPECT_EQ(recorder->count("services FFA0 ok"), 0u);
    mock.run("mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'ServicesResolved': True})");
    ASSERT_TRUE(recorder->waitFor("services FFA0 ok"));
    auto service = reader->services().at(0);
    reader->discoverCharacteristics({}, service);
    ASSERT_TRUE(recorder->waitFor("characteristics*"));
    EXPECT_EQ(recorder->events().back(), "characteristics FFA2:8 FFA3:4 FFA1:16");
    reader->setNotifyValue(true, service->characteristics().at(2));
    ASSERT_TRUE(recorder->waitFor("notifying FFA1 on ok"));
    EXPECT_EQ(mock.run("print(len(mock('" + std::string(kFFA1) + "').GetMethodCalls('StartNotify')))"), "1\n");
    reader->readRSSI();
    EXPECT_TRUE(recorder->waitFor("rssi -41"));
    EXPECT_FALSE(recorder->offQueue());
}

// BlueZ resolves the services before its Connect reply (its own order) or after it: either way a
// discovery right after the connect is answered once, with FFA0, for each connection.
TEST_F(BlueZGattTest, Discover_ServicesResolvedBeforeOrAfterConnectReply_AnsweredOnce) {
    addAdapter();
    addReader();
    addReaderGatt(false);
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    auto found = central->retrievePeripheralsWithIdentifiers(
        {BlueZBluetoothCentral::identifierFor(
            mock.run("print(props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Address'))").substr(0, 17),
            kReaderAddress)});
    ASSERT_EQ(found.size(), 1u);
    reader = found[0];
    reader->setDelegate(recorder);
    std::size_t connections = 0;
    for (const char* when : {"before", "after"}) {
        SCOPED_TRACE(when);
        mock.run("bluez.SetServicesResolved('" + std::string(kReader) + "', '" + when + "')");
        central->connectPeripheral(reader);
        ++connections;
        ASSERT_TRUE(recorder->waitUntil([&](const Events& e) {
            return static_cast<std::size_t>(std::count(e.begin(), e.end(), "connect")) == connections;
        }));
        reader->discoverServices({BluetoothUUID("FFA0")});
        ASSERT_TRUE(recorder->waitUntil([&](const Events& e) {
            return static_cast<std::size_t>(std::count(e.begin(), e.end(), "services FFA0 ok")) == connections;
        }));
        central->cancelPeripheralConnection(reader);
        ASSERT_TRUE(recorder->waitUntil([&](const Events& e) {
            return static_cast<std::size_t>(std::count(e.begin(), e.end(), "disconnect none")) == connections;
        }));
    }
    // Nothing late: a marker round trip through the mock, then the counts still hold.
    mock.run("mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'RSSI': dbus.Int16(-44)})");
    ASSERT_TRUE(Scheduler::current()->waitUntil([&] { return reader->RSSI() == -44; }, std::chrono::seconds(10)));
    EXPECT_EQ(recorder->count("services FFA0 ok"), 2u);
    EXPECT_FALSE(recorder->offQueue());
}

// Notifications split into pieces arrive as they came, in order; a look-alike signal from another client is not taken.
TEST_F(BlueZGattTest, Notify_Pieces_ArriveInOrderAndOnlyFromBlueZ) {
    openReader();
    // Another bus client posing as the reader's characteristic.
    mock.run("m = dbus.lowlevel.SignalMessage('" + std::string(kFFA1) +
             "', 'org.freedesktop.DBus.Properties', 'PropertiesChanged')\n"
             "m.append('org.bluez.GattCharacteristic1', {'Value': dbus.Array([0xEE], signature='y')}, "
             "dbus.Array([], signature='s'), signature='sa{sv}as')\n"
             "bus.send_message(m)\nbus.flush()");
    notify("6607003F00");
    notify("0003E801");
    notify("BD");
    ASSERT_TRUE(recorder->waitFor("value FFA1 BD"));
    Events values;
    for (const auto& e : recorder->events())
        if (e.rfind("value", 0) == 0) values.push_back(e);
    EXPECT_EQ(values, (Events{"value FFA1 6607003F00", "value FFA1 0003E801", "value FFA1 BD"}));
}

// 40 bytes in 18-byte writes with response reach the mock as 18, 18, 4 of type "request", each confirmed.
TEST_F(BlueZGattTest, Write_WithResponseInChunks_ReachesMockInOrderAndConfirmed) {
    openReader();
    Bytes data(40);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    for (std::size_t at = 0; at < data.size(); at += 18)
        reader->writeValue(Bytes(data.begin() + static_cast<long>(at),
                                 data.begin() + static_cast<long>(std::min(at + 18, data.size()))),
                           characteristic.at("FFA2"), BluetoothWriteType::WithResponse);
    EXPECT_EQ(writesOn(kFFA2, 3), "18 request\n18 request\n4 request\n");
    ASSERT_TRUE(recorder->waitUntil(
        [](const Events& e) { return std::count(e.begin(), e.end(), "write FFA2 ok") == 3; }));
    EXPECT_EQ(mock.run("print(list(mock('" + std::string(kFFA2) + "').GetMethodCalls('WriteValue')[0][1][0]))"),
              "[dbus.Byte(0), dbus.Byte(1), dbus.Byte(2), dbus.Byte(3), dbus.Byte(4), dbus.Byte(5), dbus.Byte(6), "
              "dbus.Byte(7), dbus.Byte(8), dbus.Byte(9), dbus.Byte(10), dbus.Byte(11), dbus.Byte(12), dbus.Byte(13), "
              "dbus.Byte(14), dbus.Byte(15), dbus.Byte(16), dbus.Byte(17)]\n");
}

// A write without response reaches the mock as "command" and is not confirmed.
TEST_F(BlueZGattTest, Write_WithoutResponse_CommandAndNoConfirmation) {
    openReader();
    reader->writeValue(Bytes{1, 2, 3}, characteristic.at("FFA3"), BluetoothWriteType::WithoutResponse);
    // A confirmed write after it marks the end of its chance to be confirmed.
    reader->writeValue(Bytes{4}, characteristic.at("FFA2"), BluetoothWriteType::WithResponse);
    ASSERT_TRUE(recorder->waitFor("write FFA2 ok"));
    EXPECT_EQ(writesOn(kFFA3, 1), "3 command\n");
    EXPECT_EQ(recorder->count("write FFA3 ok"), 0u);
}

// A WriteValue error comes back in the confirmation.
TEST_F(BlueZGattTest, Write_Refused_ConfirmationCarriesError) {
    openReader();
    mock.run("mock('" + std::string(kFFA2) +
             "').AddMethod('org.bluez.GattCharacteristic1', 'WriteValue', 'aya{sv}', '', "
             "'raise dbus.exceptions.DBusException(\"no\", name=\"org.bluez.Error.NotPermitted\")')");
    reader->writeValue(Bytes{1}, characteristic.at("FFA2"), BluetoothWriteType::WithResponse);
    EXPECT_TRUE(recorder->waitFor("write FFA2 103 org.bluez.Error.NotPermitted"));
}

}  // namespace bluez_test
