// The peers a real till meets, simulated in this process so that the example
// runs without hardware or network: the card reader (a simulated Bluetooth
// LE reader behind the fake central) and the loopback gateway or payment
// platform (HTTPS on 127.0.0.1 with a certificate of a test CA made at
// start). They run on threads of their own, in real time.
//
// Nothing here is what a host app writes: a real app meets the real gateway
// at the URL its settings name and the readers in reach, and the SDK calls
// are the same. Every line the peers print starts with "[simulated reader]",
// "[simulated gateway]" or "[simulated platform]".
//
// Made and stopped on the main thread; their activity is printed by a timer
// on the main queue, so it stays in order with the app's lines.
#pragma once

#include "Platform/Dispatch/TaskHandle.h"

#include <cstddef>
#include <memory>
#include <string>

namespace simulators {
class SimulatedCertificateAuthority;
class SimulatedGateway;
class SimulatedPayloadReader;
class SimulatedPlatform;
}  // namespace simulators

namespace platform {
class FakeBluetoothEnvironment;
}

namespace hostapp {

// How the loopback gateway answers the sale: the happy path, or one of its
// unhappy paths.
enum class GatewayAnswer {
    Approve,  // approves; then takes the tip and the receipt, lists the sale and takes its void
    Decline,  // declines the sale
    Fail,     // refuses the sale with one of its error codes
    NoReply,  // takes the sale and drops the connection before its answer; the
              // sale is in its books, approved, under the app's order reference
};

class GatewayPeers {
public:
    // Starts the gateway and the reader; the HTTPS client is told to trust
    // the test CA. `orderReference` is the order the app sells: the gateway's
    // books list it when the SDK looks it up.
    GatewayPeers(GatewayAnswer answer, const std::string& terminalKey, const std::string& orderReference);
    ~GatewayPeers();
    GatewayPeers(const GatewayPeers&) = delete;
    GatewayPeers& operator=(const GatewayPeers&) = delete;

    // Where the terminal reaches the gateway.
    std::string gatewayURL() const;
    // Stops the activity timer and the gateway, and puts the default HTTPS client back.
    void stop();

private:
    void showActivity();

    std::shared_ptr<simulators::SimulatedCertificateAuthority> authority_;
    std::unique_ptr<simulators::SimulatedGateway> gateway_;
    std::shared_ptr<platform::FakeBluetoothEnvironment> radio_;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader_;
    platform::TaskHandle timer_;
    std::size_t requestsShown_ = 0;
    bool onlineResultShown_ = false;
};

// The bridge's peers: a reader advertising under its serial number, which
// plays one swiped card, and the loopback payment platform with one user and
// one merchant.
class BridgePeers {
public:
    BridgePeers(const std::string& serialNumber, const std::string& user, const std::string& password);
    ~BridgePeers();
    BridgePeers(const BridgePeers&) = delete;
    BridgePeers& operator=(const BridgePeers&) = delete;

    // The platform's host name and base URL.
    std::string platformHostName() const;
    std::string platformURL() const;
    void stop();

private:
    std::shared_ptr<platform::FakeBluetoothEnvironment> radio_;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader_;
    std::unique_ptr<simulators::SimulatedPlatform> platform_;
};

}  // namespace hostapp
