// The SDK's record of a card reader: identity, versions, key serial numbers,
// battery, capabilities, how it is connected, whether it is connected, and
// which card interface (the reader's check-card mode) transactions use. Each
// reader model class derives from it and answers its own display name,
// default card interface and default connection method; the model decides
// which transaction workflow a transaction gets.
//
// Filled by key from the reader's device-information record
// (setValuesForKeysWithDictionary): keys that name a field set it, the others
// are ignored; "productID" is normalised (a product code reported as hex
// digit pairs becomes the plain code).
//
// Owned by the card-reader controller while connected, and kept by the card
// transactions created meanwhile, so a record can outlive its connection.
// Main thread.
#pragma once

#include "Trovix/Core/Reader/TVXCardReaderInterfaces.h"
#include "Trovix/Core/Reader/TVXPeripheralDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace trovix {

class TVXTransaction;
class TVXTransactionWorkflow;

class TrovixCardReader : public TVXPeripheralDevice {
public:
    // Connection methods.
    static constexpr std::int64_t kConnectionMethodNone = 0;
    static constexpr std::int64_t kConnectionMethodAudioJack = 1;
    static constexpr std::int64_t kConnectionMethodBluetooth = 2;
    static constexpr std::int64_t kConnectionMethodUSB = 3;
    // The connection status number that means "connected" (a new record has 0).
    static constexpr std::int64_t kConnectionStatusConnected = 2;

    // The display name of the reader model (what the local store records).
    virtual std::string name() const { return "UNKNOWN"; }
    // The card interface a new record of the class selects.
    virtual TVXCardReaderInterface defaultCardInterface() const { return TVXCardReaderInterface::SwipeOrInsert; }
    // How a reader of the class is connected unless told otherwise; none here.
    virtual std::int64_t defaultConnectionMethod() const { return kConnectionMethodNone; }

    // The stored method when one was set (not 0), else the class's default.
    std::int64_t connectionMethod() const {
        return connectionMethod_ != kConnectionMethodNone ? connectionMethod_ : defaultConnectionMethod();
    }
    void setConnectionMethod(std::int64_t v) { connectionMethod_ = v; }
    std::int64_t connectionStatus() const { return connectionStatus_; }
    void setConnectionStatus(std::int64_t v) { connectionStatus_ = v; }
    bool isConnected() const { return connectionStatus_ == kConnectionStatusConnected; }

    // The class's default card interface until one is set.
    TVXCardReaderInterface selectedCardInterface() const {
        return selectedCardInterface_ ? *selectedCardInterface_ : defaultCardInterface();
    }
    void setSelectedCardInterface(TVXCardReaderInterface v) { selectedCardInterface_ = v; }
    // The selected card interface, the check-card mode a transaction starts the reader in.
    TVXCardReaderInterface cardInterface() const { return selectedCardInterface(); }

    bool isCharging() const { return isCharging_; }
    void setIsCharging(bool v) { isCharging_ = v; }
    bool isSupportedNfc() const { return isSupportedNfc_; }
    void setIsSupportedNfc(bool v) { isSupportedNfc_ = v; }
    bool isSupportedTrack1() const { return isSupportedTrack1_; }
    void setIsSupportedTrack1(bool v) { isSupportedTrack1_ = v; }
    bool isSupportedTrack2() const { return isSupportedTrack2_; }
    void setIsSupportedTrack2(bool v) { isSupportedTrack2_ = v; }
    bool isSupportedTrack3() const { return isSupportedTrack3_; }
    void setIsSupportedTrack3(bool v) { isSupportedTrack3_ = v; }
    bool isUsbConnected() const { return isUsbConnected_; }
    void setIsUsbConnected(bool v) { isUsbConnected_ = v; }

    // Key serial numbers of the reader's EMV, track, PIN and MAC keys; only
    // the device information (or a restored record) fills them.
    const Text& emvKsn() const { return emvKsn_; }
    const Text& trackKsn() const { return trackKsn_; }
    const Text& pinKsn() const { return pinKsn_; }
    const Text& macKsn() const { return macKsn_; }

    const Text& hardwareVersion() const { return hardwareVersion_; }
    void setHardwareVersion(Text v) { hardwareVersion_ = std::move(v); }
    const Text& formatID() const { return formatID_; }
    void setFormatID(Text v) { formatID_ = std::move(v); }
    const Text& bootloaderVersion() const { return bootloaderVersion_; }
    void setBootloaderVersion(Text v) { bootloaderVersion_ = std::move(v); }
    const Text& deviceSettingVersion() const { return deviceSettingVersion_; }
    void setDeviceSettingVersion(Text v) { deviceSettingVersion_ = std::move(v); }
    const Text& serialNumber() const { return serialNumber_; }
    void setSerialNumber(Text v) { serialNumber_ = std::move(v); }
    const Text& terminalSettingVersion() const { return terminalSettingVersion_; }
    void setTerminalSettingVersion(Text v) { terminalSettingVersion_ = std::move(v); }
    const Text& uid() const { return uid_; }
    void setUid(Text v) { uid_ = std::move(v); }
    const Text& vendorID() const { return vendorID_; }
    void setVendorID(Text v) { vendorID_ = std::move(v); }
    const Text& bID() const { return bID_; }
    void setBID(Text v) { bID_ = std::move(v); }

    // Sets the field named `key`; "productID" is normalised: a product code of
    // the reader models table is kept, any other text is read as hex digit
    // pairs and the characters they encode are stored (possibly an empty text).
    bool setValueForKey(const platform::Value& value, const std::string& key) override;

    // A new workflow for the transaction, owned by the caller: the plain
    // workflow, which has no reader steps.
    virtual std::shared_ptr<TVXTransactionWorkflow> transactionWorkflow(std::shared_ptr<TVXTransaction> transaction);

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    void setEmvKsn(Text v) { emvKsn_ = std::move(v); }
    void setTrackKsn(Text v) { trackKsn_ = std::move(v); }
    void setPinKsn(Text v) { pinKsn_ = std::move(v); }
    void setMacKsn(Text v) { macKsn_ = std::move(v); }

    bool isCharging_ = false;
    bool isSupportedNfc_ = false;
    bool isSupportedTrack1_ = false;
    bool isSupportedTrack2_ = false;
    bool isSupportedTrack3_ = false;
    bool isUsbConnected_ = false;
    std::int64_t connectionMethod_ = kConnectionMethodNone;
    std::int64_t connectionStatus_ = 0;
    Text emvKsn_;
    Text trackKsn_;
    Text pinKsn_;
    Text macKsn_;
    Text hardwareVersion_;
    Text formatID_;
    Text bootloaderVersion_;
    Text deviceSettingVersion_;
    Text serialNumber_;
    Text terminalSettingVersion_;
    Text uid_;
    Text vendorID_;
    Text bID_;
    // Unset until the host (or a restore) selects one: the class's default
    // shows through, as a record made by the class starts with it.
    std::optional<TVXCardReaderInterface> selectedCardInterface_;
};

}  // namespace trovix
