// EmvDevice3_MainController: the send side. The send gate every request
// passes, the pending-command record, the block generator (session
// encryption and splitting into the reader's block size), the hand-over to
// the channel layer on its send-and-decode thread with the parameters of the
// current link, and the channel and response acknowledgements.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"

#include <cstdlib>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kInit = "HostCmd_Init_0x50";
constexpr const char* kStartUp = "kCmdSet_BluetoothStartUp_0x55";
constexpr const char* kForceDisconnect = "HostCmd_ForceDisconnectBT_0x802A";
constexpr const char* kWaitingInitResultKey = "kEmvDevice3_AfterRec0x66AndSent0x50_Waiting0x51or0x5001";
// Like the key above, this flag lives in the pending command record and survives its clearing. It
// is how the result of Init can be told to belong to a session request.
constexpr const char* kRequestingSessionKey = "kEmvDevice3_init0x51_isRequestingSessionToken";
// The name, function and input of a call that waits for Init are kept with the device information,
// not in the pending record, because Init overwrites the latter.
constexpr const char* kCmdNameAfterInitKey = "kEmvDevice3_CmdNameAfterInitCmd";
constexpr const char* kCmdDataDictAfterInitKey = "kEmvDevice3_CmdDataDictAfterInitCmd";
constexpr const char* kLogChannelCommandKey = "kEmvDevice3_currDeviceInfoDictionary_IsLogChannelCommand";

// Device values may be stored as integers, floating-point numbers or text, and this reads all
// three. 2.9 becomes 2 and "255" becomes 255, while "12a" gives no value.
std::optional<long long> intOf(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    if (auto n = v->toSigned()) return *n;
    if (auto d = v->toDouble()) return static_cast<long long>(*d);
    if (const std::string* t = v->ifText()) {
        char* end = nullptr;
        const long long n = std::strtoll(t->c_str(), &end, 10);
        // The whole text must have been used up. The test for empty text is needed as well, since
        // the parser stops at the terminator there too and would pass it off as 0.
        if (end && *end == '\0' && !t->empty()) return n;
    }
    return std::nullopt;
}

CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

}  // namespace

// ---------------------------------------------------------------- send gate

bool EmvDevice3_MainController::isAllowToSendCommand(const std::string& cmdName, const std::string& functionName,
                                                     const std::optional<Dictionary>& functionInputDict) {
    // The gate returns true only when the caller may send at once. False has two meanings: the
    // request was refused, or it was stored for replay after Init. In neither case may the caller
    // send it itself. Resources released earlier are set up again first, as the later checks work
    // on them.
    if (channel()->isReleasedAudioResource() || data().isReleasedAudioResource()) initAllObject();
    // A receipt printer on the classic link speaks no reader protocol.
    if (EmvDevice3_PrinterUtility::isRevazoZudavPro()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                "ErrorType_CommandNotAvailable (RevazoZudav 01)");
        return false;
    }
    if (!EmvDevice3_CommModeController::sharedController().isPassCommModeChecking_isAllowToSendCommand()) return false;

    // A connection still being set up accepts no other requests. It counts as such while the
    // start-up command is pending or the Init that follows its answer is unanswered. The start-up
    // call itself is let through, or no attempt could be repeated.
    if (!channel()->isConnectedBTv2Device() && functionName != "sendStartUpCommand") {
        const bool startUpPending = pendingCommandName() == kStartUp;
        const bool waitingInit = getInit0x50Or0x5001Flag(kWaitingInitResultKey, "isAllowToSendCommand").value_or(false);
        if (startUpPending || waitingInit) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized,
                                    "ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed.");
            return false;
        }
    }

    // Init and start-up must pass here, since they are what makes the product known. The nested
    // gate call made for Init below relies on this and so does not defer itself again.
    if (isUnknownProduct() && cmdName != kInit && cmdName != kStartUp) {
        // Deferred: Init goes out first and the call is replayed after its
        // result. Only one call waits: a second one is refused rather than
        // silently replacing the first, whose caller would never hear back.
        if (isCallWaitingForInit()) {
            printDebugMessage("ErrorType_IllegalStateException - waiting for Init: " + cmdName);
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_IllegalStateException,
                                    "ErrorType_IllegalStateException");
            return false;
        }
        data().setCurrDeviceInfoDictionaryWithKey(kCmdNameAfterInitKey, cmdName);
        data().setCurrDeviceInfoDictionaryWithKey(kEmvDevice3_Wrapper_FunctionName, functionName);
        if (functionInputDict && !functionInputDict->empty())
            data().setCurrDeviceInfoDictionaryWithKey(kCmdDataDictAfterInitKey, *functionInputDict);
        // The stored name, function and input have to be complete before Init starts, as its
        // result may arrive on another thread. This Init passes through the gate itself.
        init0x50(true, "init0x50 Unknown Product 3");
        return false;
    }

    {
        std::lock_guard lock(data().mutex());
        // Start-up and Init establish the link, so a state that reflects its absence must not stop
        // them. An Init sent as a presence check is the exception: it is a request like others and
        // is refused while another command waits.
        const bool skipStateCheck =
            cmdName == kStartUp || (cmdName == kInit && pendingDeviceInfoType() != "isDeviceHere");
        if (!skipStateCheck) {
            const int state = getEmvDevice3_MainControllerState();
            if (state == kState_CommLinkUninitialized) {
                instantStopOtaController();
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized,
                                        "ErrorType_CommLinkUninitialized");
                return false;
            }
            // A cancel goes to the reader while the command it cancels waits.
            const bool cancelsOpenOperation = cmdName == "HostCmd_GenericCancel_0x8010" && isOperationOpen();
            // Two kinds of command may go out while a response is awaited: print data, and a
            // cancel as long as there is an open operation to cancel. A cancel without one is
            // refused like the rest.
            if (state == kState_WaitingForResponse && cmdName != "HostCmd_SendPrintData_0x8116" &&
                !cancelsOpenOperation) {
                printDebugMessage("ErrorType_IllegalStateException - cmdName: " + cmdName);
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_IllegalStateException,
                                        "ErrorType_IllegalStateException");
                return false;
            }
        }
    }

    // "ZodeRer0Cmd" is let through without a lookup in the format table. Other names must be
    // listed there, or the request ends here with an error.
    if (cmdName != "ZodeRer0Cmd" && !EmvDevice3_FormatProtocol::sharedInstance().containsCommandName(cmdName)) {
        printDebugMessage("Unrecognized cmdName: " + cmdName);
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError, "ErrorType_CommError: Err_URCID_1");
        return false;
    }
    // Timers are stopped only after all checks have passed. A request refused further up thereby
    // leaves the timer of the command in progress running.
    stopTimerInAllThread();
    updateDRProjectSettings();
    return true;
}

// Only the fields named here are reset. Other keys of the pending record stay, among them the two
// Init flags, and the start-up and session handling depends on that. A new key that must not leak
// into the next command has to be added to the list.
void EmvDevice3_MainController::clearTempCommandDataAndDictionary() {
    std::lock_guard lock(data().mutex());
    // This also discards a half-received message. Its index is gone with it, which reads as -1, so
    // the next message is expected to begin with block 0.
    data().setAllReceivedDataDict({});
    data().setCurrCmdChannelPayloadData({});
    // A new command starts its own NACK count and card or PIN wait.
    data().setContinuousNackCounter(0);
    nextOperationWaitSeconds_.reset();
    data().updateOutCmdDictionary([](Dictionary& d) {
        // An empty name is the sign that nothing is pending. A transmission already queued on the
        // send thread finds it and ends without sending.
        d.set("apiCommandName", "");
        d.set("apiCommandID", "");
        d.set("apiCommandData", Bytes{});
        d.set("intChannelStatus", 0);
        d.set("currentBlockIndex", 0);
        d.set("maxBlockIndex", 0);
        d.set("isResend", false);
        d.set("isAudioCommand", false);
        d.set("isEnabledChannelEncryption", false);
    });
}

// ---------------------------------------------------------------- blocks

int EmvDevice3_MainController::getCommCmdBlockSizeFromInitResult() const {
    // Five is taken off the size the reader announced: 261 leaves 256 bytes of data for a block.
    // Without a usable size, the two Bluetooth modes take a default and the others get 0 or less,
    // which callers read as no splitting.
    const long long v =
        intOf(data().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize"))
            .value_or(0);
    // A size of 5 or less leaves no room for data (5 would give blocks of
    // nothing): such a size counts as none.
    if (v > 5) return static_cast<int>(v - 5);
    const int mode = EmvDevice3_CommModeController::sharedController().getCurrentCommMode();
    if (mode == 2 || mode == 3) return kDefaultBluetoothBlockSize;
    return static_cast<int>(v - 5);  // never splits
}

void EmvDevice3_MainController::generateCommandBlock() {
    // The command is first completed with its session token, then built once to learn its length.
    // If it fits, the record is sent as one frame; if not, the built bytes are kept and block 0 is
    // sent. The lock is held across this so that the record cannot change between measuring and
    // sending.
    std::unique_lock lock(data().mutex());
    openOperation();
    const std::string name = pendingCommandName();
    // Init and start-up skip this part: they are sent without session encryption and are not
    // split.
    if (name != kInit && name != kStartUp) {
        // An empty token means that there is no session, and the command goes out unencrypted.
        // Both values must be in the record before the channel data is built from it.
        const std::string token = EmvDevice3_SessionTokenUtility::sharedInstance().getCurrentSessionToken("generateCommandBlock");
        data().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("isEnabledChannelEncryption", !token.empty());
            d.set("sessionToken", token);
        });
        const Bytes channelData =
            channel()->getChannelData_C11(data().outCmdDictionary()).bytes("channelData").valueOr({});
        const int blockSize = getCommCmdBlockSizeFromInitResult();
        // A size of 0 or less never splits (the reader announced no usable size).
        if (blockSize > 0 && channelData.size() > static_cast<std::size_t>(blockSize)) {
            // The whole command is kept here because the record's data field will hold one block
            // at a time. Later blocks are cut from this copy when the reader's ACKs ask for them.
            data().setCurrCmdChannelPayloadData(channelData);
            const auto size = static_cast<std::size_t>(blockSize);
            // The division rounds up, and one is taken off to get an index. With a block size of
            // 256, 600 bytes give 855 / 256 = 3 blocks and a last index of 2, while 512 bytes give
            // 767 / 256 = 2 blocks and a last index of 1.
            const int maxBlockIndex = static_cast<int>((channelData.size() + size - 1) / size) - 1;
            data().updateOutCmdDictionary([&](Dictionary& d) { d.set("maxBlockIndex", maxBlockIndex); });
            if (isDebugHookSet())
                printDebugMessage("generateCommandBlock - " + name + " length " + std::to_string(channelData.size()) +
                                  " in " + std::to_string(maxBlockIndex + 1) + " blocks");
            // Only the first block leaves here. The following ones are sent by handleChannelAck as
            // their predecessors are acknowledged.
            generateCommandBlockWithBlockIndex(0);
            return;
        }
    }
    sendCommandWithIsResendFlag(false, false, true, "");
}

void EmvDevice3_MainController::generateCommandBlockWithBlockIndex(int blockIndex) {
    std::lock_guard lock(data().mutex());
    // The size is worked out anew for each block and has to match the one used for the split. If
    // the recorded size changed in between, the offsets would no longer fit the number of blocks
    // announced.
    const int blockSize = getCommCmdBlockSizeFromInitResult();
    if (blockSize <= 0 || blockIndex < 0) return;
    const Bytes whole = data().currCmdChannelPayloadData();
    // For 600 bytes in blocks of 256, block 2 starts at 512 and holds the remaining 88 bytes.
    // Block 3 would start at 768, past the end, so nothing is sent for it.
    const std::size_t offset = static_cast<std::size_t>(blockIndex) * static_cast<std::size_t>(blockSize);
    if (offset >= whole.size()) return;
    const std::size_t chunk = std::min(static_cast<std::size_t>(blockSize), whole.size() - offset);
    // The block takes the place of the command data in the pending record, together with its
    // index. A later resend therefore repeats just this block, without cutting it again.
    data().updateOutCmdDictionary([&](Dictionary& d) {
        d.set("currentBlockIndex", blockIndex);
        d.set("apiCommandData", Bytes(whole.begin() + static_cast<long>(offset),
                                      whole.begin() + static_cast<long>(offset + chunk)));
    });
    // Each block counts as a new transmission, so it gets the full number of sends and its own
    // timer.
    sendCommandWithIsResendFlag(false, false, true, "");
}

// ---------------------------------------------------------------- transmissions

void EmvDevice3_MainController::sendCommandWithIsResendFlag(bool isResend, bool isDecreaseTotalRemainingSendCount,
                                                            bool isStartNewTimer, const std::string& NACKMessage) {
    std::unique_lock lock(data().mutex());
    // The order matters: a send that is not a repeat refills the count after any decrease. A
    // repeat with two sends left takes the count to one and goes out; the next takes it to zero
    // and ends the command instead.
    if (isDecreaseTotalRemainingSendCount) data().setTotalRemainingSendCount(data().totalRemainingSendCount() - 1);
    if (!isResend) data().setTotalRemainingSendCount(kDefaultSendCount);
    if (data().totalRemainingSendCount() > 0) {
        const bool audio = isAudioMode();
        // The transmission happens later, on the send thread, and reads these values from the
        // record then. They have to be stored before the request is queued.
        data().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("isResend", isResend);
            d.set("isStartNewTimer", isStartNewTimer);
            d.set("isAudioCommand", audio);
        });
        // The lock is released before the hand-over, because the send thread needs it to read the
        // record.
        lock.unlock();
        channel()->addToThread(*this, CH3_GenericChannelController::kSendAndDecodeThreadName,
                               "sendCommandInCurrentCommChannel");
        return;
    }
    // A forced disconnect that gets no reply raises no error here, and its state and timers are
    // left as they are.
    if (pendingCommandName() == kForceDisconnect) return;  // ends silently
    // State, records and timers are settled before the report, so that the caller can start a new
    // command from it. The lock is released for the same reason: foreign code should not run while
    // it is held.
    updateControllerState("sendCommandWithIsResendFlag", kState_Idle);
    printDebugMessage("No more resend");
    ResetTimerAndResetTempData();
    stopTimerInAllThread();
    lock.unlock();
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                            "ErrorType_CommError - DeviceNoRespond (" + (NACKMessage.empty() ? "RS" : NACKMessage) +
                                ")");
}

// This runs on the send thread some time after the request, so it goes by the pending record as it
// is now. It adjusts the record for the link, takes a copy under the lock and sends that copy
// without holding the lock.
void EmvDevice3_MainController::sendCommandInCurrentCommChannel() {
    if (pendingCommandName().empty()) {
        // Reset between the request and its turn on this thread.
        printDebugMessage("Nothing pending to send");
        return;
    }
    handleWaitingForResultCmd();
    // Two conditions must meet: the deferred call is the presence probe, and the command to be
    // sent is Init. Any other command is sent normally even while that name is still recorded.
    const auto waiting = data().getCurrDeviceInfoDictionaryWithKey(kCmdNameAfterInitKey);
    if (waiting && waiting->ifText() && *waiting->ifText() == "HostCmd_IsDeviceHere_Freq_9000and5000" &&
        pendingCommandName() == kInit) {
        // The audio presence probe, deferred until the reader is known: two
        // tones go out instead of Init, and the one timer period gives up,
        // so that the timeout handling reports what the probe found. The
        // name stays recorded after Init's result; only Init is replaced.
        startNewTimer(1.9, 0, false, "sendCommandInCurrentCommChannel - IsDeviceHere_Freq");
        channel()->GenerateTone_Frequency(9000, 0.8, 5000, 0.1);
        return;
    }

    Dictionary command;
    {
        std::lock_guard lock(data().mutex());
        const Dictionary pending = data().outCmdDictionary();
        const std::string name = pending.textOr("apiCommandName");
        const bool resend = pending.boolean("isResend").valueOr(false);
        if (isDebugHookSet())
            printDebugMessage(std::string(resend ? "Resend " : "Send ") + name + " [B: " +
                              std::to_string(pending.signedInteger("currentBlockIndex").valueOr(0)) + "/" +
                              std::to_string(pending.signedInteger("maxBlockIndex").valueOr(0)) + "]");
        // A repeated send is taken as a sign that the reader did not hear the higher frequency, so
        // the lower one is used for audio from then on. Firmware update requests do not set this
        // mark.
        if (resend && pendingDeviceInfoType() != "getDeviceInfo_OTA" && name != "HostCmd_OTA_GenericCmd_0x8300")
            data().setIsDeviceRequireLowOutputFreq(true);
        if (isAudioMode()) {
            // The higher frequency needs three things: a command other than Init, a received
            // frequency whose whole part is 7350, and no mark for low output. 7350.6 qualifies,
            // 7351.0 does not and gives 3000.
            int frequency = 3000;
            if (name != kInit && static_cast<int>(channel()->receivedFrequency()) == 7350)
                frequency = data().isDeviceRequireLowOutputFreq() ? 3000 : 11025;
            channel()->setOutputFrequency(frequency);
        }
        const auto logFlag = data().getCurrDeviceInfoDictionaryWithKey(kLogChannelCommandKey);
        // Logging counts as on when the flag is missing or not a boolean, so it has to be turned
        // off explicitly.
        const bool log = logFlag && logFlag->ifBool() ? *logFlag->ifBool() : true;
        data().updateOutCmdDictionary([&](Dictionary& d) { d.set(kLogChannelCommandKey, log); });
        // The copy is taken after the changes above so that it includes them. From here on,
        // changes to the record by other threads do not affect the frame being sent.
        command = data().outCmdDictionary();
    }
    noteTransmission(Transmission::Command);
    sendOnLink(command);
    // The timer starts once the frame is built, so that its period holds the
    // time this frame takes to play, not the previous one's.
    if (command.boolean("isStartNewTimer").valueOr(false)) startCommandTimeoutTimer(command.textOr("apiCommandName"));
    armOperationDeadlineAtFirstSend();
}

// The parameters a link needs are put into a local copy, so they do not stay in the pending record
// and cannot reach a resend over a different link.
void EmvDevice3_MainController::sendOnLink(const Dictionary& pending) {
    Dictionary command = pending;
    const std::string name = command.textOr("apiCommandName");
    const bool isInit = name == kInit;
    const Bytes payload = command.bytes("apiCommandData").valueOr({});
    auto ch = channel();
    switch (EmvDevice3_CommModeController::sharedController().getCurrentCommMode()) {
    case 2:
        // On classic Bluetooth Init has its own format with a fixed command number and without the
        // resend mark, so a repeated Init looks the same as the first. Other commands use the
        // record's fields.
        if (isInit) {
            ch->sendBTv2Data_OldCmdFormat(Dictionary{{"cCmdID", 0x50u},
                                                     {"isResend", false},
                                                     {"BT2ChannelBlockSize", -1},
                                                     {"sendNextBlockDelay", -1.0},
                                                     {"data", payload}});
        } else {
            command.set("BT2ChannelBlockSize", 218);
            command.set("sendNextBlockDelay", -1.0);
            ch->sendBTv2Data(command);
        }
        break;
    case 3: {
        command.set("writeValueDelay", is501ToshibaAndIpadPro() ? 0.015 : 0.0);
        // These three commands are written to the Bluetooth LE link without waiting for a write
        // response. The automatic configuration below can overrule this choice.
        bool withResponse = !(name == "HostCmd_OTA_GenericCmd_0x8300" || name == "HostCmd_SendPrintData_0x8116" ||
                              name == "HostCmd_Echo_0x800E");
        if (isInit) withResponse = true;
        const Dictionary ble = data().BLEAutoConfigDictionary();
        // Once the configuration has started, it decides. While it runs, writes go without
        // response, which is what it tries out. Afterwards a response is requested only if the
        // trial is recorded as failed; a missing result counts as working.
        if (ble.boolean("kEmvDevice3_BLEAutoConfigDictionary_IsStarted").valueOr(false)) {
            withResponse = ble.boolean("kEmvDevice3_BLEAutoConfigDictionary_IsRunning").valueOr(false)
                               ? false
                               : !ble.boolean("kEmvDevice3_BLEAutoConfigDictionary_IsWithoutResponseWorking")
                                      .valueOr(true);
        }
        command.set("isWithResponse", withResponse);
        if (isInit) {
            ch->sendBTv4Data(0x50, false, payload, 0, true, nullptr);
        } else {
            // Start-up comes before the reader has announced a size, so it uses a fixed one. For
            // other commands the recorded size is used, and without one the key is left out.
            if (name == kStartUp) {
                command.set("BT4ChannelBlockSize", 100);
            } else if (auto size = intOf(data().getCurrDeviceInfoDictionaryWithKey(
                           "kEmvDevice3_currDeviceInfoDictionary_CommChannelBlockSize"))) {
                command.set("BT4ChannelBlockSize", static_cast<int>(*size));
            }
            ch->sendBTv4Data(command);
        }
        break;
    }
    // Init needs no special path on USB: its record already carries the ID made for this link in
    // init0x50.
    case 4: ch->sendUsbData(command); break;
    // Every mode other than 2, 3 and 4 ends up here, so a command without a recognised link goes
    // out as audio. Acknowledgements are handled differently and are dropped in that case.
    default:
        if (isInit) {
            ch->GenerateCommand(0x50, false, payload);
        } else {
            command.set("isFSK", false);
            ch->GenerateAudioCommand(command);
        }
        break;
    }
}

// ---------------------------------------------------------------- acknowledgements

void EmvDevice3_MainController::generateChannelAck(int channelStatus, int currentBlockIndex, int maxBlockIndex,
                                                   const std::string& triggerFrom) {
    if (isDebugHookSet())
        printDebugMessage("Send Ch.Ack status " + std::to_string(channelStatus) + " [B: " +
                          std::to_string(currentBlockIndex) + "/" + std::to_string(maxBlockIndex) + "] " + triggerFrom);
    // An empty command ID and no data make this a pure channel reply. It has a record of its own,
    // so the pending command stays intact and can still be resent. Status 0 accepts a block, 1 and
    // 2 reject a frame, and 6 asks for the block named.
    data().setCurrAckDataDictionary(Dictionary{{"apiCommandID", ""},
                                               {"apiCommandData", Bytes{}},
                                               {"currentBlockIndex", currentBlockIndex},
                                               {"maxBlockIndex", maxBlockIndex},
                                               {"intChannelStatus", channelStatus},
                                               {"isResend", false},
                                               {"isAudioCommand", isAudioMode()},
                                               {"isEnabledChannelEncryption", false}});
    sendAckInCurrCommChannel();
}

void EmvDevice3_MainController::generateChannelAckWithDelay_NewThread() {
    // Despite the name no thread is created: the call is queued on the current thread with no
    // delay. It takes no data along and sends whatever acknowledgement is stored when its turn
    // comes.
    postAfterOnCurrentQueue(0.0, "generateChannelAckWithDelay", {});
}

void EmvDevice3_MainController::generateResponseAckWithAckNameWithDelay_NewThread() {
    postAfterOnCurrentQueue(0.0, "generateResponseAckWithAckNameWithDelay", {});
}

void EmvDevice3_MainController::generateChannelAckWithDelay() { sendAckInCurrCommChannel(); }
void EmvDevice3_MainController::generateResponseAckWithAckNameWithDelay() { sendAckInCurrCommChannel(); }

void EmvDevice3_MainController::generateResponseAckWithAckName(const std::string& ackName) {
    if (isDebugHookSet()) printDebugMessage("------ Send RspAck: " + ackName);
    // Unlike a channel reply, a response acknowledgement belongs to the session: it carries the ID
    // of a command and is marked for encryption when there is a token.
    const std::string token =
        EmvDevice3_SessionTokenUtility::sharedInstance().getCurrentSessionToken("generateResponseAckWithAckName");
    {
        std::lock_guard lock(data().mutex());
        // While a command waits for its answer it stays the pending one: the
        // acknowledgement of a notice in between does not end it.
        if (!isOperationOpen()) data().updateOutCmdDictionary([&](Dictionary& d) { d.set("apiCommandName", ackName); });
        data().setCurrAckDataDictionary(
            Dictionary{{"apiCommandID", EmvDevice3_FormatProtocol::sharedInstance().commandID(ackName)},
                       {"apiCommandData", Bytes{}},
                       {"currentBlockIndex", 0},
                       {"maxBlockIndex", 0},
                       {"intChannelStatus", 0},
                       {"isResend", false},
                       {"isAudioCommand", isAudioMode()},
                       {"isEnabledChannelEncryption", !token.empty()},
                       {"sessionToken", token}});
    }
    sendAckInCurrCommChannel();
}

// The acknowledgement is sent directly on the calling thread, without the queue that commands pass
// through, and no timer is started for it.
void EmvDevice3_MainController::sendAckInCurrCommChannel() {
    std::shared_ptr<const Dictionary> stored;
    {
        std::lock_guard lock(data().mutex());
        const int state = getEmvDevice3_MainControllerState();
        // Sending an acknowledgement ends the wait for a response or for printing, unless an
        // operation is still open. In that case the state must stay, or the gate would admit a
        // second command.
        if ((state == kState_WaitingForResponse || state == kState_Printing) && !isOperationOpen())
            updateControllerState("sendAckInCurrCommChannel", kState_Idle);
        // Holding the shared pointer keeps this record alive after the lock is released, even if
        // another acknowledgement replaces the stored one meanwhile.
        stored = data().currAckDataDictionary();
    }
    const Dictionary& ack = *stored;
    // The stored record is shared: the two paths that add a key send a copy.
    auto withKey = [&ack](const char* key, bool value) {
        Dictionary copy = ack;
        copy.set(key, value);
        return copy;
    };
    noteTransmission(Transmission::Acknowledgement);
    auto ch = channel();
    const int mode = EmvDevice3_CommModeController::sharedController().getCurrentCommMode();
    if (ack.boolean("isAudioCommand").valueOr(false) || mode == 1) {
        ch->GenerateAudioCommand(withKey("isFSK", false));
        return;
    }
    switch (mode) {
    case 2: ch->sendBTv2Data(ack); break;
    case 3:
        // The reply follows the echo command, which is itself written without response by default.
        // Other acknowledgements leave the choice to the channel layer by not setting the key.
        if (pendingCommandName() == "HostCmd_Echo_0x800E")
            ch->sendBTv4Data(withKey("isWithResponse", false));
        else
            ch->sendBTv4Data(ack);
        break;
    case 4: ch->sendUsbData(ack); break;
    default: break;  // no link: the acknowledgement is dropped
    }
}

// ---------------------------------------------------------------- helpers

void EmvDevice3_MainController::setLogChannelCommand(bool enable) {
    // The value is copied into the pending record at each send, so a change takes effect with the
    // next transmission.
    data().setCurrDeviceInfoDictionaryWithKey(kLogChannelCommandKey, enable);
}

std::optional<Bytes> EmvDevice3_MainController::getTlvData(const std::string& tag, const std::string& value) const {
    return util().getTlvData(tag, value);
}

std::string EmvDevice3_MainController::encodeTlv(const Dictionary& tags) const { return util().encodeTlv(tags); }

std::string EmvDevice3_MainController::getTagIdByTagName(const std::string& tagName) const {
    // An unknown name gives an empty string and a log line, not an error, so callers have to check
    // for it.
    const std::string tag = CH3_TlvCodec::getCustomTagDict().textOr(tagName);
    if (tag.empty()) printDebugMessage("ERROR - Tag Mapping Error - TagName: " + tagName);
    return tag;
}

std::string EmvDevice3_MainController::getTagNameByTagID(const std::string& tagID) const {
    // The dictionary is keyed by name, so the way back is a search through its entries. If two
    // names had the same tag, the first one found would be returned.
    for (const auto& [name, tag] : CH3_TlvCodec::getCustomTagDict())
        if (const std::string* t = tag.ifText(); t && *t == tagID) return name;
    return {};
}

std::string EmvDevice3_MainController::getCurrentTimeString() const { return util().getCurrentTimeString("mm:ss.SSS"); }

// ---------------------------------------------------------------- Init and session request

Bytes EmvDevice3_MainController::getInit0x50Data(bool isWithoutHeader) const {
    Bytes out;
    // The three header bytes come first unless the caller asks for the data without them. The
    // session mode follows only when a vendor token is set, so an Init without a session consists
    // of the header alone.
    if (!isWithoutHeader) out = {0x10, 0x03, 0xE8};
    auto& session = EmvDevice3_SessionTokenUtility::sharedInstance();
    if (!session.getCurrentVendorToken("getInit0x50Data").empty()) {
        if (auto tlv = util().getTlvData(EmvDevice3_SessionTokenUtility::kTagSessionMode,
                                         session.getCurrentSessionMode("getInit0x50Data")))
            out.insert(out.end(), tlv->begin(), tlv->end());
    }
    return out;
}

void EmvDevice3_MainController::init0x50(bool isCheckAllowToSend, const std::string& callFrom) {
    // Callers inside the connection process pass false, since the gate would refuse them at that
    // stage. Calls made on behalf of a user request pass true.
    if (isCheckAllowToSend && !isAllowToSendCommand(kInit, "init0x50", std::nullopt)) return;
    printDebugMessage("init0x50 - " + callFrom);
    // The lock stays held until the command has been generated, so no other thread sees the record
    // cleared but not yet filled. The methods called below take the same mutex again on this
    // thread, which it has to allow.
    std::lock_guard lock(data().mutex());
    // Clearing must come first, as it empties the very fields that are filled below.
    clearTempCommandDataAndDictionary();
    const bool usb = EmvDevice3_CommModeController::sharedController().isUsbMode();
    const Bytes initData = getInit0x50Data(false);
    data().updateOutCmdDictionary([&](Dictionary& d) {
        d.set("apiCommandName", kInit);
        // The USB path sends the ID from this record. The other links pass 0x50 to the channel
        // layer directly.
        d.set("apiCommandID", usb ? "D000" : "50");
        d.set("apiCommandData", initData);
    });
    generateCommandBlock();
}

void EmvDevice3_MainController::initSession(const std::string& vendorToken) {
    // A token that is not whole bytes of hex never reaches the reader; the
    // report comes as the reader's would, a moment later.
    if (vendorToken.empty() || !CH3_UtilityController::sharedController().isValidHexString(vendorToken)) {
        postAfterOnCurrentQueue(kCallbackDelaySeconds, "PS_onSessionError:",
                                Value(Dictionary{{kEmvDevice3_Wrapper_EnumValue1,
                                                  EmvDevice3_GlobalEnum_SessionError_InvalidVendorToken},
                                                 {kEmvDevice3_Wrapper_StringData1, "Invalid vendorToken length."}}));
        return;
    }
    // The reset comes before the tokens and the flag are set, so that it cannot undo them.
    resetEmvDeviceController(false);
    auto& session = EmvDevice3_SessionTokenUtility::sharedInstance();
    // A vendor token that is not empty is what makes getInit0x50Data add the session mode, so it
    // must be stored before Init is built.
    session.setCurrentVendorToken(vendorToken, "initSession");
    session.setCurrentSessionMode("00", "initSession");
    // The flag goes into the pending record ahead of init0x50, whose clearing leaves it alone, so
    // it is still there when the result is evaluated.
    setInit0x50Or0x5001Flag(kRequestingSessionKey, true, "initSession");
    init0x50(true, "initSession");
}

bool EmvDevice3_MainController::isRequestingSessionToken(bool isRemoveFlag, const std::string& callFrom) {
    // The value is read before it is removed. With removal requested, the first call tells that a
    // session was asked for and a second one returns false.
    const bool requesting = getInit0x50Or0x5001Flag(kRequestingSessionKey, callFrom).value_or(false);
    if (isRemoveFlag) removeInit0x50Or0x5001Flag(kRequestingSessionKey, callFrom);
    return requesting;
}

void EmvDevice3_MainController::setInit0x50Or0x5001Flag(const std::string& key, bool value, const std::string&) {
    // The last argument, the caller's name, is not used. The flag lies beside the command's own
    // fields and stays until it is removed by its key.
    data().updateOutCmdDictionary([&](Dictionary& d) { d.set(key, value); });
}

std::optional<bool> EmvDevice3_MainController::getInit0x50Or0x5001Flag(const std::string& key,
                                                                       const std::string&) const {
    // No value means that the flag was never set or has been removed, which differs from a stored
    // false. The callers shown treat both alike through value_or(false).
    return data().outCmdDictionary().boolean(key).optional();
}

void EmvDevice3_MainController::removeInit0x50Or0x5001Flag(const std::string& key, const std::string&) {
    data().updateOutCmdDictionary([&](Dictionary& d) { d.remove(key); });
}

}  // namespace trovix
