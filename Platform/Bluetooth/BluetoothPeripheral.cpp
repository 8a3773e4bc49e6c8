/*
 * Keeps a peripheral's weak delegate behind a mutex, so it can be swapped on one thread while
 * another locks it into a shared pointer, which is null once the delegate is gone.
 */
#include "Platform/Bluetooth/BluetoothPeripheral.h"

namespace platform {

BluetoothPeripheral::~BluetoothPeripheral() = default;

void BluetoothPeripheral::setDelegate(std::weak_ptr<BluetoothPeripheralDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<BluetoothPeripheralDelegate> BluetoothPeripheral::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

}  // namespace platform
