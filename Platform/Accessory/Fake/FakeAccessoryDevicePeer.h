// The far side of a FakeAccessoryDevice: what runs "inside" the simulated
// accessory (a simulated card reader). Every operation has an empty default.
// Session events come on the thread that opened or closed the session;
// bytes on the thread that wrote them, in order. Held weakly.
#pragma once

#include "Platform/Records/Hex.h"

#include <string>

namespace platform {

class FakeAccessoryDevice;

class FakeAccessoryDevicePeer {
public:
    virtual ~FakeAccessoryDevicePeer();
    virtual void accessorySessionOpened(FakeAccessoryDevice& device, const std::string& protocolString);
    virtual void accessorySessionClosed(FakeAccessoryDevice& device);
    virtual void accessoryDidReceive(FakeAccessoryDevice& device, const Bytes& data);
};

}  // namespace platform
