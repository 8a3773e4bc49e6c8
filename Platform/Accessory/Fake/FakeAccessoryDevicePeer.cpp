/*
 * Gives the simulated far side do-nothing event handlers, so a test's peer overrides just the
 * events it wants to react to.
 */
#include "Platform/Accessory/Fake/FakeAccessoryDevicePeer.h"

namespace platform {

FakeAccessoryDevicePeer::~FakeAccessoryDevicePeer() = default;
void FakeAccessoryDevicePeer::accessorySessionOpened(FakeAccessoryDevice&, const std::string&) {}
void FakeAccessoryDevicePeer::accessorySessionClosed(FakeAccessoryDevice&) {}
void FakeAccessoryDevicePeer::accessoryDidReceive(FakeAccessoryDevice&, const Bytes&) {}

}  // namespace platform
