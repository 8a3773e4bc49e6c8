// ZAZezovaOTAControllerFacade: what the reader update controller asks of the
// reader device facade, each operation optional. The controller asks
// `answers` before each call: a facade that lacks `isDevicePresent` counts
// as present, one that lacks `sendOTACommand` simply gets no commands, one
// that lacks `getOTAController` cannot run an update. Before binding the
// controller holds `placeholder()`, which answers nothing.
//
// `of` shows the driver's facade (ZAZezovaController) through this interface;
// tests give the controller a double of their own. Called on the update
// controller's queue; the driver's facade is safe from any thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>

namespace trovix {

class ZAZezovaController;

class ZAZezovaOTAControllerFacade {
public:
    enum class Operation {
        validateZAZezovaController,
        setOTAController,
        getOTAController,
        isDevicePresent,
        sendOTACommand,
        forceDisconnectBT,
        getCurrentCommMode,
        getApiVersion,
        getCurrentControllerName,
        Count
    };
    using Operations = CH3_OptionalOperations<Operation>;

    explicit ZAZezovaOTAControllerFacade(Operations answered = Operations::all()) : answered_(answered) {}
    virtual ~ZAZezovaOTAControllerFacade() = default;
    bool answers(Operation op) const { return answered_.answers(op); }

    // {"otaControllerName": ...}: whether the facade takes this controller.
    virtual bool validateZAZezovaController(const platform::Dictionary& /*validation*/) { return false; }
    virtual void setOTAController(platform::ObjectRef /*controller*/) {}
    virtual platform::ObjectRef getOTAController() { return nullptr; }
    virtual bool isDevicePresent() { return true; }
    // One `OTACommandDict`, unchanged from here on.
    virtual void sendOTACommand(const platform::Value& /*otaCommandDict*/) {}
    virtual void forceDisconnectBT() {}
    virtual int getCurrentCommMode() { return 0; }
    virtual std::string getApiVersion() { return ""; }
    virtual std::string getCurrentControllerName() { return ""; }

    static std::shared_ptr<ZAZezovaOTAControllerFacade> of(std::shared_ptr<ZAZezovaController> facade);
    static std::shared_ptr<ZAZezovaOTAControllerFacade> placeholder();

private:
    Operations answered_;
};

}  // namespace trovix
