// Accessory: one connected Bluetooth classic accessory, as the accessory
// manager lists it: its name, its protocol strings, a connection number, and
// the model number and maker the device tells (empty when it tells none).
// One object per connection of a device: the manager hands out the same
// object for as long as the device stays connected, and a new one when it
// connects again. An object reference (platform::Object), so records can
// carry it.
//
// Made by an AccessoryManager backend; every operation is safe from any
// thread.
#pragma once

#include "Platform/Accessory/AccessoryDelegate.h"
#include "Platform/Records/Object.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Accessory : public Object {
public:
    Accessory(std::string name, std::vector<std::string> protocolStrings, unsigned connectionID,
              std::string address = {}, std::string modelNumber = {}, std::string manufacturer = {});
    ~Accessory() override;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& protocolStrings() const { return protocolStrings_; }
    unsigned connectionID() const { return connectionID_; }
    // Backend-specific device address ("00:11:22:33:44:55" for RFCOMM).
    const std::string& address() const { return address_; }
    const std::string& modelNumber() const { return modelNumber_; }
    const std::string& manufacturer() const { return manufacturer_; }
    bool isConnected() const;

    void setDelegate(std::weak_ptr<AccessoryDelegate> delegate);
    std::shared_ptr<AccessoryDelegate> delegate() const;

    // ---- For backends: the accessory went away; tells the delegate.
    void markDisconnected();

private:
    const std::string name_;
    const std::vector<std::string> protocolStrings_;
    const unsigned connectionID_;
    const std::string address_;
    const std::string modelNumber_;
    const std::string manufacturer_;
    mutable std::mutex mutex_;
    bool connected_ = true;
    std::weak_ptr<AccessoryDelegate> delegate_;
};

}  // namespace platform
