// EmvDevice3_MainController: the reader identity, power and link replies of
// the message decoder. The Init result identifies the reader and sizes the
// link, then reports the connection or resumes the request that waited for
// it; the device-information reply serves its pending use; power, reset and
// force-disconnect notices end a Bluetooth LE link 1.12 s later.
//
// Runs on the decoding thread (send-and-decode for Bluetooth, main for
// audio), after the decoder's common path; reports go out 0.12 s later on
// the same queue unless said otherwise.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"

#include <cstdlib>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Dictionary;
using platform::Value;

namespace {

// Looked up only when an Init result arrives. While the flag is set, that result completes the
// connection set-up and does not resume a waiting request.
constexpr const char* kWaitingInitResultKey = "kEmvDevice3_AfterRec0x66AndSent0x50_Waiting0x51or0x5001";
// The Init replay clears the same entry under the same text in its own file, so both spellings
// must stay equal or a served presence check would be left pending.
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";
// Used when DF3A is absent or unreadable. The channel default below also serves as both sizes on a
// link that is none of USB, BTv2, BTv4 or audio.
constexpr int kDefaultCommandBlockSize = 256;
constexpr int kDefaultChannelBlockSize = 100;

EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }

// A hex tag value read as a number; none when absent, empty or not hex.
std::optional<long> hexValue(const Dictionary& tlv, const char* tag) {
    // "0100" gives 256. "01G0" gives none, because strtol stops at the G and the end pointer is
    // not at the terminator. More than eight digits, that is more than 32 bits, is refused before
    // parsing.
    const std::string text = tlv.textOr(tag);
    if (text.empty() || text.size() > 8) return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 16);
    if (!end || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace

// The pair is the command block size, then the channel block size. USB and BTv2 are tested first
// because their sizes are fixed, whatever the reader states in its tags.
std::pair<int, int> C::initResultBlockSizes(const Dictionary& tlv) const {
    if (modes().isUsbMode()) return {kUsbBlockSize, kUsbBlockSize};
    if (modes().isBTv2Mode()) return {kBTv2BlockSize, kBTv2BlockSize};
    const int commandSize = static_cast<int>(hexValue(tlv, "DF3A").value_or(kDefaultCommandBlockSize));
    if (channel()->isConnectedBTv4Device()) {
        // A channel block size of 0 would make every write empty: taken as absent.
        const long channelSize = hexValue(tlv, "DF8607").value_or(0);
        // With DF3A "0200" and DF8607 "14" the pair is 512 and 20. Without DF8607 it is 512 and
        // 100.
        return {commandSize, channelSize > 0 ? static_cast<int>(channelSize) : kDefaultChannelBlockSize};
    }
    // Here the two sizes are equal: an audio link takes the reader's command size for both, while
    // the remaining links use 100 and ignore DF3A.
    const int base = modes().isAudioMode() ? commandSize : kDefaultChannelBlockSize;
    return {base, base};
}

void C::handleReply_InitResult(const Dictionary& tlv, Dictionary) {
    auto ch = channel();
    // 1. The Init exchange is over.
    data().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandName", ""); });
    // 2.
    const auto [commandSize, channelSize] = initResultBlockSizes(tlv);
    // An absent tag gives an empty text, so the fields below are written on each Init result even
    // when the reader leaves a tag out.
    const auto ascii = [&](const char* tag) {
        const auto text = tlv.text(tag);
        return text ? ch->hexStringToAscii(text.value()) : std::string();
    };
    // isInitSuccess answers from this entry. It is set before the deferred request is resumed
    // further down, so the replayed request finds the handshake complete.
    data().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_IsInitCompleted", true);
    data().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", commandSize);
    data().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommChannelBlockSize", channelSize);
    data().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_BTChipsetModel",
                                              ch->isConnectedBTv4Device() ? ascii("DF8608") : std::string());
    data().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_FirmwareVersion", ascii("D7"));
    data().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", ascii("D3"));
    // 3. Init followed the Bluetooth start-up answer: the connection is up.
    if (getInit0x50Or0x5001Flag(kWaitingInitResultKey, "Decode DeviceResult_Init_0x5001").value_or(false)) {
        // Removed before the report, so that a later Init result takes the session and resume path
        // instead of announcing the connection again.
        removeInit0x50Or0x5001Flag(kWaitingInitResultKey, "Decode DeviceResult_Init_0x5001");
        if (modes().isBTv2Mode()) {
            performCallback("PS_onBTv2Connected:", {});
        } else if (modes().isBTv4Mode()) {
            Dictionary record;
            // The peripheral is optional in the record; the connected report goes out with or
            // without it.
            if (auto peripheral = ch->getConnectedPeripheral()) record.set(kEmvDevice3_Wrapper_NSObject, Value(peripheral));
            performCallback("PS_onBTv4Connected:", std::move(record));
        }
        // Ends here even when neither Bluetooth mode matched. The session fields are not read and
        // no deferred request is resumed on this path.
        return;
    }
    // 4. The session fields.
    const bool requesting = isRequestingSessionToken(true, "Decode DeviceResult_Init_0x5001");
    auto& session = EmvDevice3_SessionTokenUtility::sharedInstance();
    // Without a vendor token no session is in use, so the session fields are skipped and the
    // deferred request is resumed directly.
    if (!session.getCurrentVendorToken("Decode DeviceResult_Init_0x5001").empty()) {
        const auto result = session.handleSessionTokenTlvDict_AllCmdFormat(tlv);
        // No result stops everything that follows: no session report is made and the deferred
        // request stays where it is stored.
        if (!result) return;
        // When the host asked for a session, its outcome is the answer to that request, so nothing
        // is resumed. Otherwise the error text is not looked at and the flow goes on to the
        // deferred request.
        if (requesting) {
            if (!result->textOr("errorMessage").empty())
                postCallbackWithDelay("PS_onSessionError:", *result);
            else
                postCallbackWithDelay("PS_onSessionInitialized:", {});
            return;
        }
    }
    // 5.
    continuePreviousCommandAfterInit("Received 0x5001");
    // The resumed request has only been posted as a task by now, so on this thread's own queue it
    // runs after this call.
    if (modes().isUsbMode()) performCallback("PS_onUsbConnected:", {});
}

// Picks the handling by decoded message name. Each branch returns, which also matters because the
// record is moved into the report it makes; a name not listed here has no effect.
void C::handleReply_Identity(const std::string& name, const Dictionary& tlv, Dictionary record) {
    if (name == "DeviceResult_Init_0x5001") {
        handleReply_InitResult(tlv, std::move(record));
        return;
    }
    if (name == "DeviceResult_GetDeviceInfo_0x0001") {
        std::string type;
        // Read and cleared inside one update, so one pending use is served by one reply. A key
        // that was not set counts as a plain getDeviceInfo, while a cleared one reads as empty and
        // the reply is dropped below.
        data().updateOutCmdDictionary([&](Dictionary& d) {
            type = d.textOr(kDeviceInfoTypeKey, "getDeviceInfo");
            d.set(kDeviceInfoTypeKey, "");
        });
        if (type == "isDeviceHere") {
            record.set(kEmvDevice3_Wrapper_BoolStatus1, true);
            postCallbackWithDelay("PS_onReturnDeviceHere:", std::move(record));
            return;
        }
        if (type.empty()) return;
        if (type == "getDeviceInfo_BLEAutoConfig") {
            handleDeviceInfoAnswer_BLEAutoConfig();
            return;
        }
        if (type == "getDeviceInfo_OTA") {
            handleDeviceInfoAnswer_OTA(tlv);
            return;
        }
        // Reached by plain getDeviceInfo and by a type none of the branches above knows; both get
        // the decoded tags.
        record.set(kEmvDevice3_Wrapper_DictData, EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(tlv));
        postCallbackWithDelay("PS_onReturnDeviceInfo:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_onPowerButtonPressed_0x030A") {
        postCallbackWithDelay("PS_onPowerButtonPressed:", std::move(record));
        return;
    }
    // At most one of the two reports below applies, so the record is moved once at most. A
    // force-disconnect request has no report of its own and goes straight to the timed disconnect.
    if (name == "DeviceCmd_onDeviceReset_0x030C" || name == "DeviceCmd_onPowerDown_0x030E" ||
        name == "DeviceCmd_DeviceRequestForceDisconnect_0x0310") {
        if (name == "DeviceCmd_onDeviceReset_0x030C") postCallbackWithDelay("PS_onDeviceReset:", std::move(record));
        if (name == "DeviceCmd_onPowerDown_0x030E") postCallbackWithDelay("PS_onPowerDown:", std::move(record));
        // The report is due after 0.12 s, about a second before this task, so the host hears the
        // reason before the link goes down.
        postAfterOnCurrentQueue(kNoticeDisconnectDelaySeconds, "disconnectBT4_EmvDevice", {});
        return;
    }
    if (name == "DeviceCmd_onEnterStandbyMode_0x0314") {
        postCallbackWithDelay("PS_onEnterStandbyMode:", std::move(record));
        return;
    }
    if (name == "DeviceAck_HostRequestEnableBluetooth_0x0033") {
        const auto de = tlv.text("DE");
        // A reply without DE counts as success.
        record.set(kEmvDevice3_Wrapper_BoolStatus1, de ? getBoolTagValue_DF35_DE(de.value()) : true);
        // The reply does not say which way the switch went; the direction comes from what was
        // stored when the request was made.
        postCallbackWithDelay(data().isEnableBluetoothByAudio() ? "PS_onReturnEnableBluetoothByAudioResult:"
                                                                : "PS_onReturnDisableBluetoothByAudioResult:",
                              std::move(record));
        return;
    }
    if (name == "DeviceResult_OTA_GenericCmd_0x0301") {
        // At once: the update controller paces its own steps.
        handToUpdateController(Dictionary{{"otaDict_EmvDevice", tlv}, {"isTlvCommandFormat", true}});
        return;
    }
}

}  // namespace trovix
