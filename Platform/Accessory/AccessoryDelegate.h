// What an accessory tells its delegate: it went away (`accessoryDidDisconnect:`).
// Called on the main queue, before the disconnect notification; held weakly.
#pragma once

namespace platform {

class Accessory;

class AccessoryDelegate {
public:
    virtual ~AccessoryDelegate();
    virtual void accessoryDidDisconnect(Accessory& accessory) = 0;
};

}  // namespace platform
