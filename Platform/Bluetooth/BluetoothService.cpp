/*
 * Keeps a service's characteristic list behind a mutex: discovery appends to it, and readers get a
 * copy they can walk without the lock.
 */
#include "Platform/Bluetooth/BluetoothService.h"

namespace platform {

BluetoothService::BluetoothService(BluetoothUUID uuid, std::weak_ptr<BluetoothPeripheral> peripheral)
    : uuid_(std::move(uuid)), peripheral_(std::move(peripheral)) {}

std::vector<std::shared_ptr<BluetoothCharacteristic>> BluetoothService::characteristics() const {
    std::lock_guard lock(mutex_);
    return characteristics_;
}

// Duplicates are judged by pointer, not by UUID, so two objects with equal UUIDs are both kept. A
// pointer repeated within `found` is added once, because each pass also searches the entries just
// appended.
void BluetoothService::addCharacteristics(const std::vector<std::shared_ptr<BluetoothCharacteristic>>& found) {
    std::lock_guard lock(mutex_);
    for (const auto& c : found) {
        bool listed = false;
        for (const auto& have : characteristics_)
            if (have == c) listed = true;
        if (!listed) characteristics_.push_back(c);
    }
}

}  // namespace platform
