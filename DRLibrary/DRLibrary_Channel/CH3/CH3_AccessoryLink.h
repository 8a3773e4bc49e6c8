// CH3_AccessoryLink: what the channel controller asks of the Bluetooth
// classic link (the accessory link controller and its session): scan for
// paired accessories, connect one, close and reset, write bytes, and the
// link's state. The Bluetooth classic link controller implements it; the
// channel controller reaches the current one through the provider installed
// with CH3_GenericChannelController::setAccessoryLinkProvider (none: no
// Bluetooth classic link, and every forwarded operation does nothing or
// answers NO).
//
// Accessories are object references (platform::Object). The link reports
// back through CH3_BT2_GenericBTv2ControllerDelegate, held weakly. Any
// thread may call it; it guards its own state.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2ControllerDelegate.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace trovix {

class CH3_AccessoryLink {
public:
    virtual ~CH3_AccessoryLink();

    virtual void setDelegate(std::weak_ptr<CH3_BT2_GenericBTv2ControllerDelegate> delegate) = 0;
    virtual void setObjDRProjectCode(int code) = 0;

    virtual bool isConnectedBTv2Device() const = 0;
    // The connected accessory speaks one of the reader vendor's protocols.
    virtual bool isConnectedBTv2DeviceWithProtocolOfDEROV() const = 0;
    virtual platform::ObjectRef getConnectedEAAccessory() const = 0;

    virtual void scanBTv2Device(const std::vector<std::string>& names, const std::vector<std::string>& protocols,
                                int pollingTimeout) = 0;
    virtual void stopScanBTv2() = 0;
    virtual void connectBTv2Device(const platform::Value& accessory) = 0;
    virtual void closeBTv2SessionAndReset() = 0;
    // Writes through the session in blocks of at most `maxSendDataBlockSize`
    // bytes (0 or less: the link's default of 100).
    virtual void sendBTv2Data(const platform::Bytes& data, int maxSendDataBlockSize) = 0;

    // Drops the process-wide link controller; the provider makes a new one
    // when next asked.
    virtual void releaseSharedController() = 0;
};

}  // namespace trovix
