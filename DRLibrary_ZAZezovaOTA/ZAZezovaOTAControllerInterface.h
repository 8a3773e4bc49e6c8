// ZAZezovaOTAControllerInterface: what the card reader layer asks of the
// reader update controller: its delegate, its binding to the reader device
// facade, the terminal-management service's address, the four remote
// operations and its debug switch. The one update controller of the process
// is found through ZAZezovaOTAControllerProvider (`sharedController`).
//
// Every operation answers later, through the delegate, on the main queue;
// the delegate is held weakly. The update data records carry the vendor and
// app secrets: an implementation never writes them to a log line, also with
// its debug output on.
//
// Called on the main thread.
#pragma once

#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerDelegate.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class ZAZezovaController;

class ZAZezovaOTAControllerInterface {
public:
    virtual ~ZAZezovaOTAControllerInterface() = default;

    // The update controller the provider holds; none while no update
    // controller is installed.
    static std::shared_ptr<ZAZezovaOTAControllerInterface> sharedController();

    // Where every result and progress callback goes (held weakly).
    virtual void setDelegate(const std::shared_ptr<ZAZezovaOTAControllerDelegate>& delegate) = 0;
    // Binds to the facade when it accepts this controller's name
    // (`ZAZezovaController::validateZAZezovaController`) and takes it as its
    // update controller; answers whether it is bound (false for none).
    virtual bool setZAZezovaController(const std::shared_ptr<ZAZezovaController>& facade) = 0;
    // The service's base URL; none keeps the previous one.
    virtual void setOTAServerURL(const std::optional<std::string>& url) = 0;
    // {"vendorID", "vendorSecret", "appID", "appSecret"};
    // onReturnTargetVersionResult:data:.
    virtual void getTargetVersionWithData(const platform::Dictionary& data) = 0;
    // The same plus "listType" (0 or 1);
    // onReturnTargetVersionListResult:list:responseMessage:.
    virtual void getTargetVersionListWithData(const platform::Dictionary& data) = 0;
    // The same plus "firmwareVersion" and "listType";
    // onReturnSetTargetVersionResult:responseMessage:.
    virtual void setTargetVersionWithData(const platform::Dictionary& data) = 0;
    // The same plus "forceUpdate" and "firmwareType"; onReturnOTAProgress:
    // repeatedly, then onReturnRemoteFirmwareUpdateResult:responseMessage:.
    virtual void startRemoteFirmwareUpdateWithData(const platform::Dictionary& data) = 0;
    virtual void setDebugLogEnabled(bool enabled) = 0;
};

}  // namespace trovix
