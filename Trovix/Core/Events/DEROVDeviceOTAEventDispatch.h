// DEROVDeviceOTAEventDispatch: the update bus. The reader update controller
// has exactly one delegate; this bus is it, and it hands each of the nine
// update callbacks on to every subscribed update listener
// (TVXDEROVDeviceOTAControllerDelegate), with the same subscriber rules as the
// reader event bus (TVXEventSubscribers: identity, order, snapshot delivery).
//
// Delivered arguments: the result as an unsigned number, a message text or
// null, the data dictionary or null, the list or null; the progress as a
// double. The bus keeps the last progress value (`firmwareUpdateProgress`,
// 0 until the first): it is stored before the delivery starts, also with no
// listener, and nothing resets it when a new operation starts.
//
// One bus per process, made and kept by the card-reader controller. Main
// thread (the update controller calls its delegate there); no lock.
#pragma once

#include <memory>
#include <vector>

#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerDelegate.h"
#include "Trovix/Core/Events/TVXDEROVDeviceOTAControllerDelegate.h"
#include "Trovix/Core/Events/TVXEventSubscribers.h"

namespace trovix {

class DEROVDeviceOTAEventDispatch : public ZAZezovaOTAControllerDelegate {
public:
    using Listener = std::shared_ptr<TVXDEROVDeviceOTAControllerDelegate>;
    using Listeners = std::vector<Listener>;

    // Empty subscriber list, progress 0; answers all nine callbacks.
    DEROVDeviceOTAEventDispatch() = default;

    // ---- Subscribers (as DEROVDeviceEventDispatch)
    void addSubscriber(const Listener& listener) { subscribers_.add(listener); }
    void addSubscribers(const Listeners& listeners) { subscribers_.add(listeners); }
    void removeSubscriber(const Listener& listener) { subscribers_.remove(listener); }
    void removeSubscribers(const Listeners& listeners) { subscribers_.remove(listeners); }
    const Listeners& getSubscribers() const { return subscribers_.list(); }
    const Listeners& subscribers() const { return subscribers_.list(); }
    void setSubscribers(const Listeners& listeners) { subscribers_.set(listeners); }

    // Offers the callback with its delivered arguments to a snapshot of the
    // list. Only the bus's own callbacks call it.
    void fireDeviceEvent(Operation callback, const platform::Array& arguments) {
        subscribers_.deliver(callback, arguments);
    }

    float firmwareUpdateProgress() const { return firmwareUpdateProgress_; }
    void setFirmwareUpdateProgress(float percent) { firmwareUpdateProgress_ = percent; }

    // ---- The update controller's callbacks
    void onReturnRemoteKeyInjectionResult(ZAZezovaOTAResult, const Text&) override;
    void onReturnRemoteFirmwareUpdateResult(ZAZezovaOTAResult, const Text&) override;
    void onReturnRemoteConfigUpdateResult(ZAZezovaOTAResult, const Text&) override;
    void onReturnLocalFirmwareUpdateResult(ZAZezovaOTAResult, const Text&) override;
    void onReturnLocalConfigUpdateResult(ZAZezovaOTAResult, const Text&) override;
    void onReturnTargetVersionResult(ZAZezovaOTAResult, const std::optional<platform::Dictionary>&) override;
    void onReturnSetTargetVersionResult(ZAZezovaOTAResult, const Text&) override;
    void onReturnTargetVersionListResult(ZAZezovaOTAResult, const std::optional<platform::Array>&,
                                         const Text&) override;
    void onReturnOTAProgress(float percent) override;

private:
    TVXEventSubscribers<TVXDEROVDeviceOTAControllerDelegate> subscribers_;
    float firmwareUpdateProgress_ = 0;
};

}  // namespace trovix
