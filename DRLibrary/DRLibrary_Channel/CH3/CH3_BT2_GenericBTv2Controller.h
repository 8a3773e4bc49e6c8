// CH3_BT2_GenericBTv2Controller: the Bluetooth classic link to readers the
// phone has paired as accessories. It finds readers by polling the
// accessory manager's list once a second, filtered by name and protocol
// string; connects one (through CH3_BT2_EADSessionController, which owns the
// session and its streams); follows the accessory disconnect notifications;
// tests whether the connected accessory speaks one of the reader vendor's
// protocols; and routes bytes both ways. It reports to the channel
// controller through CH3_BT2_GenericBTv2ControllerDelegate and is the
// channel controller's CH3_AccessoryLink.
//
// Process-wide (`sharedInstance`); `releaseSharedController` closes and
// resets the link and drops it, and the next `sharedInstance` makes a new
// one with the defaults. Polls, the scan time-out and the connected event
// (0.2 s after a connect) are delayed tasks on the queue of the thread that
// started the scan or the connect (the main queue, through the facade);
// disconnect notifications come on the main queue; received bytes on the
// session thread; writes on the caller's thread. Flags and lists are guarded
// by one lock, never held while calling out.
//
// The disconnect of any accessory with protocol strings, not only the
// connected one, ends the connected state (as the link has always done); the
// session itself closes only for its own accessory.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AccessoryLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_EADSessionControllerDelegate.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Accessory;
class TaskQueue;
}  // namespace platform

namespace trovix {

class CH3_BT2_EADSessionController;

class CH3_BT2_GenericBTv2Controller : public CH3_AccessoryLink,
                                      public CH3_BT2_EADSessionControllerDelegate,
                                      public std::enable_shared_from_this<CH3_BT2_GenericBTv2Controller> {
public:
    using AccessoryList = std::vector<std::shared_ptr<platform::Accessory>>;

    static std::shared_ptr<CH3_BT2_GenericBTv2Controller> sharedInstance();
    ~CH3_BT2_GenericBTv2Controller() override;

    // The reader vendor's protocol names (compared lower-cased, anywhere in a
    // protocol string).
    static const std::vector<std::string>& readerProtocolNames();

    // ---- CH3_AccessoryLink
    void setDelegate(std::weak_ptr<CH3_BT2_GenericBTv2ControllerDelegate> delegate) override;
    void setObjDRProjectCode(int code) override;
    bool isConnectedBTv2Device() const override;
    bool isConnectedBTv2DeviceWithProtocolOfDEROV() const override;
    platform::ObjectRef getConnectedEAAccessory() const override;
    void scanBTv2Device(const std::vector<std::string>& names, const std::vector<std::string>& protocols,
                        int pollingTimeout) override;
    void stopScanBTv2() override;
    void connectBTv2Device(const platform::Value& accessory) override;
    void closeBTv2SessionAndReset() override;
    void sendBTv2Data(const platform::Bytes& data, int maxSendDataBlockSize) override;
    void releaseSharedController() override;

    int objDRProjectCode() const;
    int pollingScanTimeout() const;
    AccessoryList foundBTv2Accessories() const;
    bool isAccessoryNameValid(const platform::Accessory& accessory) const;

    // ---- CH3_BT2_EADSessionControllerDelegate
    void onBTv2Error(int code) override;
    void onBTv2RawDataSent(const platform::Bytes& data) override;
    void onBTv2RawDataReceived(const platform::Bytes& data) override;

private:
    CH3_BT2_GenericBTv2Controller() = default;
    std::shared_ptr<CH3_BT2_GenericBTv2ControllerDelegate> delegate() const;
    static std::shared_ptr<platform::TaskQueue> callerQueue();
    void pollingScan_BTv2();
    void pollOnce();
    void checkScanTimeout();
    void stopPolling();
    void connectedEvent();
    void openBTv2Session(const std::shared_ptr<platform::Accessory>& accessory, const std::string& protocolString);
    void registerNotifications();
    void unregisterNotifications();
    void accessoryDidDisconnect(const platform::Notification& notification);
    void reportList();
    bool nameValidLocked(const platform::Accessory& accessory) const;

    mutable std::mutex mutex_;
    std::weak_ptr<CH3_BT2_GenericBTv2ControllerDelegate> delegate_;
    bool isConnectedBTv2Device_ = false;
    int objDRProjectCode_ = 5;
    std::shared_ptr<platform::Accessory> accessory_;
    std::vector<std::string> targetDeviceNameArray_;
    std::vector<std::string> targetProtocolStringArray_;
    int pollingScanTimeout_ = 1;
    std::shared_ptr<platform::Accessory> connectedBTv2Accessory_;
    AccessoryList foundBTv2Accessories_;

    std::shared_ptr<platform::TaskQueue> pollQueue_;
    platform::TaskHandle poll_;
    platform::TaskHandle scanTimeout_;
    platform::TaskHandle connectedEvent_;
    std::vector<platform::NotificationToken> tokens_;
    bool registered_ = false;
};

}  // namespace trovix
