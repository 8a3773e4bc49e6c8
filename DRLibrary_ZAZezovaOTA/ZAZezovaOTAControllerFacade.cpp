/*
 * Adapts the driver's device facade to the optional-operation interface by forwarding each call to
 * a shared object that it keeps alive. The two factories decide what the update controller gets: a
 * full adapter, nothing for a null driver, or a placeholder that answers no operation.
 */
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerFacade.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"

namespace trovix {

namespace {

// Built with the base's default set, so `answers` is true for every operation.
class DriverFacade final : public ZAZezovaOTAControllerFacade {
public:
    // `facade` must not be null, as the forwards dereference it unchecked; `of` ensures this.
    explicit DriverFacade(std::shared_ptr<ZAZezovaController> facade) : facade_(std::move(facade)) {}
    bool validateZAZezovaController(const platform::Dictionary& validation) override {
        return ZAZezovaController::validateZAZezovaController(validation);
    }
    void setOTAController(platform::ObjectRef controller) override { facade_->setOTAController(std::move(controller)); }
    platform::ObjectRef getOTAController() override { return facade_->getOTAController(); }
    bool isDevicePresent() override { return facade_->isDevicePresent(); }
    void sendOTACommand(const platform::Value& otaCommandDict) override { facade_->sendOTACommand(otaCommandDict); }
    void forceDisconnectBT() override { facade_->forceDisconnectBT(); }
    int getCurrentCommMode() override { return facade_->getCurrentCommMode(); }
    std::string getApiVersion() override { return ZAZezovaController::getApiVersion(); }
    std::string getCurrentControllerName() override { return ZAZezovaController::getCurrentControllerName(); }

private:
    std::shared_ptr<ZAZezovaController> facade_;
};

}  // namespace

std::shared_ptr<ZAZezovaOTAControllerFacade> ZAZezovaOTAControllerFacade::of(std::shared_ptr<ZAZezovaController> facade) {
    // A null driver gives no adapter at all, so callers must check the result.
    if (!facade) return nullptr;
    return std::make_shared<DriverFacade>(std::move(facade));
}

std::shared_ptr<ZAZezovaOTAControllerFacade> ZAZezovaOTAControllerFacade::placeholder() {
    return std::make_shared<ZAZezovaOTAControllerFacade>(Operations{});
}

}  // namespace trovix
