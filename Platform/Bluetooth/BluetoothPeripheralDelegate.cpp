/*
 * Gives every peripheral event an empty default, so a delegate overrides just the answers it waits
 * for. None of the callbacks is pure virtual, so forgetting one, or changing its signature without
 * marking it override, still compiles and the event is silently lost.
 */
#include "Platform/Bluetooth/BluetoothPeripheralDelegate.h"

namespace platform {

BluetoothPeripheralDelegate::~BluetoothPeripheralDelegate() = default;

void BluetoothPeripheralDelegate::peripheralDidDiscoverServices(const std::shared_ptr<BluetoothPeripheral>&,
                                                                const std::optional<BluetoothError>&) {}
void BluetoothPeripheralDelegate::peripheralDidDiscoverCharacteristicsForService(
    const std::shared_ptr<BluetoothPeripheral>&, const std::shared_ptr<BluetoothService>&,
    const std::optional<BluetoothError>&) {}
// The new bytes are not passed along: an override reads them with the characteristic's value(),
// which holds just the latest ones.
void BluetoothPeripheralDelegate::peripheralDidUpdateValueForCharacteristic(
    const std::shared_ptr<BluetoothPeripheral>&, const std::shared_ptr<BluetoothCharacteristic>&,
    const std::optional<BluetoothError>&) {}
void BluetoothPeripheralDelegate::peripheralDidWriteValueForCharacteristic(
    const std::shared_ptr<BluetoothPeripheral>&, const std::shared_ptr<BluetoothCharacteristic>&,
    const std::optional<BluetoothError>&) {}
void BluetoothPeripheralDelegate::peripheralDidUpdateNotificationStateForCharacteristic(
    const std::shared_ptr<BluetoothPeripheral>&, const std::shared_ptr<BluetoothCharacteristic>&,
    const std::optional<BluetoothError>&) {}
// The strength is not an argument either; an override asks the peripheral's RSSI(), where 127
// means unavailable.
void BluetoothPeripheralDelegate::peripheralDidUpdateRSSI(const std::shared_ptr<BluetoothPeripheral>&,
                                                          const std::optional<BluetoothError>&) {}

}  // namespace platform
