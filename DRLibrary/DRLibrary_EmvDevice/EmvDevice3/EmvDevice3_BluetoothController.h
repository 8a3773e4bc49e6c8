// EmvDevice3_BluetoothController: the Bluetooth connection manager above the
// channel layer, as far as the protocol controller's callback funnel needs
// it: whether a Bluetooth classic or Bluetooth LE connection is reported
// under its own callback name ("PS_onBTv2Connected:", "PS_onBTv4Connected:")
// or as the generic Bluetooth connection ("PS_onBTConnected:"). Scanning,
// connecting and the link events are built with the link management.
//
// One process-wide instance (`sharedController`); the flags are atomic, so
// any thread may read and set them.
#pragma once

#include <atomic>

namespace trovix {

class EmvDevice3_BluetoothController {
public:
    static EmvDevice3_BluetoothController& sharedController();
    EmvDevice3_BluetoothController(const EmvDevice3_BluetoothController&) = delete;
    EmvDevice3_BluetoothController& operator=(const EmvDevice3_BluetoothController&) = delete;

    // NO until a caller asks for the link's own callbacks.
    bool isTriggerBTv2Callback() const { return triggerBTv2_.load(); }
    bool isTriggerBTv4Callback() const { return triggerBTv4_.load(); }
    void setIsTriggerBTv2Callback(bool value) { triggerBTv2_.store(value); }
    void setIsTriggerBTv4Callback(bool value) { triggerBTv4_.store(value); }

private:
    EmvDevice3_BluetoothController() = default;
    std::atomic<bool> triggerBTv2_{false};
    std::atomic<bool> triggerBTv4_{false};
};

}  // namespace trovix
