/*
 * Makes a central whose only activity is one queued state report to its delegate.
 */
#include "Platform/Bluetooth/UnavailableBluetoothCentral.h"

namespace platform {

UnavailableBluetoothCentral::UnavailableBluetoothCentral(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                         std::shared_ptr<TaskQueue> queue)
    : delegate_(std::move(delegate)), queue_(std::move(queue)) {}

std::shared_ptr<UnavailableBluetoothCentral> UnavailableBluetoothCentral::make(
    std::weak_ptr<BluetoothCentralDelegate> delegate, std::shared_ptr<TaskQueue> queue) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<UnavailableBluetoothCentral> central(
        new UnavailableBluetoothCentral(std::move(delegate), std::move(queue)));
    if (central->queue_) {
        std::weak_ptr<UnavailableBluetoothCentral> weak = central;
        // Posting lets the caller receive the central before its delegate hears from it. If the
        // central or the delegate is gone by then, or there is no queue, nothing is reported.
        central->queue_->post([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->delegate_.lock()) delegate->centralManagerDidUpdateState(*self);
        });
    }
    return central;
}

}  // namespace platform
