/*
 * Supplies do-nothing defaults for discovery and connection events, so a delegate overrides just
 * those it needs. The state-change callback gets no default, because it is pure virtual and a
 * concrete delegate must implement it. An event left at its default is dropped silently, with
 * nothing logged or passed on.
 */
#include "Platform/Bluetooth/BluetoothCentralDelegate.h"

namespace platform {

// As the first virtual function that is neither pure nor inline, this ties the class's vtable to
// this file under the Itanium C++ ABI.
BluetoothCentralDelegate::~BluetoothCentralDelegate() = default;

void BluetoothCentralDelegate::centralManagerDidDiscoverPeripheral(BluetoothCentral&,
                                                                   const std::shared_ptr<BluetoothPeripheral>&,
                                                                   const Dictionary&, int) {}
void BluetoothCentralDelegate::centralManagerDidConnectPeripheral(BluetoothCentral&,
                                                                  const std::shared_ptr<BluetoothPeripheral>&) {}
void BluetoothCentralDelegate::centralManagerDidFailToConnectPeripheral(BluetoothCentral&,
                                                                        const std::shared_ptr<BluetoothPeripheral>&,
                                                                        const std::optional<BluetoothError>&) {}
void BluetoothCentralDelegate::centralManagerDidDisconnectPeripheral(BluetoothCentral&,
                                                                     const std::shared_ptr<BluetoothPeripheral>&,
                                                                     const std::optional<BluetoothError>&) {}

}  // namespace platform
