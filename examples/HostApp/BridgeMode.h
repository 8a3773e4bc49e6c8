// The example's bridge mode (argument "bridge"): a card read through the
// reader bridge (Kindra), submitted to the payment platform (Mobrel), in the
// order an app of the bridge runs it: remember the paired reader, set up the
// platform client, find and connect the reader, read the card, log in, find
// the merchant, submit, read the outcome, quit. As in the gateway mode each
// step starts the next from its delegate or handler on the main queue.
//
// It runs alone in its process: the bridge's terminal must be the first
// terminal the SDK is given. The two libraries never call each other: the
// card record crosses here, as a value. Nothing secret is printed: the track
// and key serial number show as lengths only, the session key and password
// not at all.
//
// Main thread. Made by `main` (shared: it is the delegate of the reader
// manager, the bridge and the platform's reader transactions, which hold it
// weakly) and kept until the main queue has stopped.
#pragma once

#include "Kindra/KindraBTMgrDelegate.h"
#include "Kindra/KindraMasterDelegate.h"
#include "Mobrel/PublicInterface/MobrelRDRTransMgrDelegate.h"
#include "Platform/App/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hostapp {

class BridgeApp : public kindra::KindraBTMgrDelegate,
                  public kindra::KindraMasterDelegate,
                  public mobrel::MobrelRDRTransMgrDelegate,
                  public std::enable_shared_from_this<BridgeApp> {
public:
    struct Settings {
        std::string readerSerialNumber;  // saved when the merchant paired the reader
        std::string platformUser;
        std::string platformHostName;  // a setting of the app; here the loopback platform's
        std::string platformURL;
    };
    explicit BridgeApp(Settings settings);

    void start(std::function<void(int exitCode)> finished);
    void giveUp();

    // kindra::KindraBTMgrDelegate
    void didLocateReaders(const std::vector<std::string>& readers) override;
    void didConnectReader() override;
    void didReceiveReaderError(const std::string& error) override;
    void didFailReaderConnection(const std::string& error) override;
    // kindra::KindraMasterDelegate
    void didCompleteCardRead(platform::Dictionary gatewayDict, kindra::CardStatus status,
                             platform::Dictionary cardInfo) override;
    void didReceiveCardIssue(std::string message, kindra::CardStatus status) override;
    // mobrel::MobrelRDRTransMgrDelegate
    void didCompleteRDRTransaction(std::shared_ptr<mobrel::MobrelTransResponse> response,
                                   mobrel::CoreStatus status) override;
    void didFailRDRTransaction(std::vector<std::string> errors, mobrel::CoreStatus status) override;

private:
    void rememberReader();
    void setUpPlatformClient();
    void findReader();
    void readCard();
    void logIn(platform::Dictionary record);
    void findMerchant(platform::Dictionary record, std::string sessionKey);
    void submit(platform::Dictionary record, const std::string& merchant, const std::string& sessionKey);
    void quit(int exitCode);

    Settings settings_;
    std::function<void(int)> finished_;
    std::optional<platform::NotificationToken> flowObserver_;
    std::optional<platform::NotificationToken> statusObserver_;
    bool connecting_ = false;
};

}  // namespace hostapp
