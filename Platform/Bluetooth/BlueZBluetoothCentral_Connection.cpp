// Connect and Disconnect of BlueZBluetoothCentral. The calls run on the bus
// thread; their replies, and every delegate call, on the central's queue.
#include "Platform/Bluetooth/BlueZBluetoothCentral.h"

#include "Platform/Bluetooth/BlueZBluetoothPeripheral.h"
#include "Platform/Bluetooth/BlueZBus.h"
#include "Platform/Logging/Log.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform {

void BlueZBluetoothCentral::connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    std::weak_ptr<BlueZBluetoothCentral> weak = weak_from_this();
    queue_->post([weak, peripheral] {
        auto self = weak.lock();
        if (!self) return;
        auto own = self->ownPeripheral(peripheral);
        if (!own || self->state() != BluetoothCentralState::PoweredOn) return;
        if (own->state() != BluetoothPeripheralState::Disconnected) return;
        const unsigned attempt = own->beginAttempt();
        own->setState(BluetoothPeripheralState::Connecting);
        const std::string path = own->devicePath();
        logDebug("BlueZ: connecting " + path);
        auto queue = self->queue_;
        self->onBus([queue, path, own, attempt](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral> weak) {
            std::weak_ptr<BlueZBluetoothPeripheral> weakPeripheral = own;
            bus.proxy(path)
                .callMethodAsync("Connect")
                .onInterface(kBlueZDeviceInterface)
                .uponReplyInvoke([queue, weak, weakPeripheral, attempt, path](const sdbus::Error* error) {
                    std::optional<BluetoothError> failure;
                    if (error) failure = BluetoothError{BluetoothError::ConnectionFailed, error->getName()};
                    queue->post([weak, weakPeripheral, attempt, failure, path] {
                        auto self = weak.lock();
                        auto p = weakPeripheral.lock();
                        // A cancel or a newer attempt has taken over.
                        if (!self || !p || p->attempt() != attempt ||
                            p->state() != BluetoothPeripheralState::Connecting)
                            return;
                        auto delegate = self->delegate_.lock();
                        if (failure) {
                            logDebug("BlueZ: connecting " + path + " failed: " + failure->message);
                            p->setState(BluetoothPeripheralState::Disconnected);
                            if (delegate) delegate->centralManagerDidFailToConnectPeripheral(*self, p, failure);
                            return;
                        }
                        logDebug("BlueZ: connected " + path);
                        p->setState(BluetoothPeripheralState::Connected);
                        if (delegate) delegate->centralManagerDidConnectPeripheral(*self, p);
                        // BlueZ may have resolved the services before the reply.
                        if (auto d = self->device(path); d && d->servicesResolved) p->servicesResolved();
                    });
                });
        });
    });
}

void BlueZBluetoothCentral::cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    std::weak_ptr<BlueZBluetoothCentral> weak = weak_from_this();
    queue_->post([weak, peripheral] {
        auto self = weak.lock();
        if (!self) return;
        auto own = self->ownPeripheral(peripheral);
        if (!own) return;
        const auto state = own->state();
        if (state != BluetoothPeripheralState::Connecting && state != BluetoothPeripheralState::Connected) return;
        // A new number: the pending Connect's reply is dropped when it comes.
        const unsigned attempt = own->beginAttempt();
        own->setState(BluetoothPeripheralState::Disconnecting);
        own->dropDiscoveries();
        const std::string path = own->devicePath();
        logDebug("BlueZ: disconnecting " + path);
        auto queue = self->queue_;
        self->onBus([queue, path, own, attempt](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral> weak) {
            std::weak_ptr<BlueZBluetoothPeripheral> weakPeripheral = own;
            bus.proxy(path)
                .callMethodAsync("Disconnect")
                .onInterface(kBlueZDeviceInterface)
                .uponReplyInvoke([queue, weak, weakPeripheral, attempt, path](const sdbus::Error* error) {
                    // Refused (not connected after all) or done: the link is down either way.
                    if (error) logDebug("BlueZ: disconnecting " + path + ": " + error->getName());
                    queue->post([weak, weakPeripheral, attempt] {
                        auto self = weak.lock();
                        auto p = weakPeripheral.lock();
                        if (!self || !p || p->attempt() != attempt ||
                            p->state() != BluetoothPeripheralState::Disconnecting)
                            return;
                        p->setState(BluetoothPeripheralState::Disconnected);
                        if (auto delegate = self->delegate_.lock())
                            delegate->centralManagerDidDisconnectPeripheral(*self, p, std::nullopt);
                    });
                });
        });
    });
}

}  // namespace platform
