// EmvDevice3_MainController: the frame intake. Every record the channel
// layer hands up is sorted here: raw Bluetooth classic input, the start-up
// answer, legacy-protocol frames (old firmware), frames the channel layer
// rejected, the reader's channel ACKs and NACKs of the host's blocks, and
// blocks of reader messages, which are acknowledged, put back together,
// checked and handed to the decoder. Also the state after each host send and
// the outcome of a command whose sends are used up.
//
// Runs on the thread the channel layer delivers on: "sendAndDecodeThread"
// for Bluetooth and USB, the main thread for audio; delayed reports go on
// that thread's queue.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"

#include "Platform/Dispatch/Scheduler.h"

#include <cstdio>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using Keys = CH3_ReceivedFrameDictionary;
using C = EmvDevice3_MainController;

namespace {

constexpr const char* kStartUp = "kCmdSet_BluetoothStartUp_0x55";
constexpr const char* kForceDisconnect = "HostCmd_ForceDisconnectBT_0x802A";
// The flag under this key is kept in the pending command record. Clearing that record for a new
// command leaves the key in place, so it outlives the Init that follows the start-up answer, until
// the old firmware branch or another caller removes it.
constexpr const char* kWaitingInitResultKey = "kEmvDevice3_AfterRec0x66AndSent0x50_Waiting0x51or0x5001";
constexpr const char* kProductIDKey = "kEmvDevice3_currDeviceInfoDictionary_deviceProductID";
constexpr const char* kCrcErrorCounterKey = "kEmvDevice3_currDeviceInfoDictionary_CrcErrorCounter";
constexpr const char* kPreviousChannelDataKey = "kEmvDevice3_outCmdDictionaryKey_PreviousChannelData";
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";
constexpr const char* kOldZodeRer = "ProductID_OldFW_ZodeRer";
constexpr const char* kOldZodIdiza = "ProductID_OldFW_ZodIdiza";
// Compared for equality with a counter that goes up by one for a NACK that counts. An accepted
// channel ACK and the start of a new command set the counter back to zero, so only an unbroken run
// reaches this number.
constexpr int kNacksInARowToGiveUp = 5;
constexpr double kNextBlockWaitSeconds = 2.0;

EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }

int intOf(const Dictionary& d, const char* key) { return static_cast<int>(d.signedInteger(key).valueOr(0)); }

// The frame's bytes under `key` where they lie; empty when absent.
const Bytes& bytesIn(const Dictionary& frame, const char* key) {
    // The function returns a reference, so the empty case needs an object that outlives the call.
    // A found value is referenced inside the frame itself and must not be used after the frame is
    // gone.
    static const Bytes kNone;
    const Value* v = frame.get(key);
    const Bytes* bytes = v ? v->ifBytes() : nullptr;
    return bytes ? *bytes : kNone;
}

// Whether the pending command is `name`, read in place.
bool isPending(const char* name) {
    // The reader callback works on the stored record, so no copy of the dictionary with its
    // command data is made for a mere comparison. A missing or non-text name counts as not
    // pending.
    return EmvDevice3_CmdTempData::sharedInstance().readOutCmdDictionary([name](const Dictionary& d) {
        const Value* v = d.get("apiCommandName");
        const std::string* text = v ? v->ifText() : nullptr;
        return text && *text == name;
    });
}

bool containsHex(const Bytes& bytes, const char* hex) {
    return platform::hexFromBytes(bytes).find(hex) != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- frame dispatch

void C::onDataReceived(const Dictionary& frame) {
    // The order of the steps is part of the protocol handling: a step that recognises its kind of
    // frame returns, and the later steps rely on that. Steps up to 7 decide for themselves whether
    // the running timer stops; from step 8 on it has been stopped.
    auto ch = channel();
    // 1.
    if (isAudioMode()) {
        char line[80];
        std::snprintf(line, sizeof line, "--------- onDataReceived (Freq %.2f) ---------", ch->receivedFrequency());
        printDebugMessage(line);
    }
    // 2. Raw Bluetooth classic input.
    if (frame.boolean(Keys::isSendBT2DataWithoutCommandProtocol).valueOr(false)) {
        // With no delegate, or one that does not answer this operation, the input is dropped. The
        // return below holds in that case too, so raw bytes are not read as protocol frames.
        auto d = delegate();
        if (d && d->answers(EmvDevice3_MainControllerDelegate::Operation::onEmvDeviceReturnBT2Data))
            d->onEmvDeviceReturnBT2Data(frame.bytes(Keys::BT2Data).valueOr({}));
        return;
    }
    // 3. The start-up answer: Init follows.
    if (frame.boolean(Keys::SwitchAPI_isBT0x66StartUpResponse).valueOr(false)) {
        // The flag has to be set before Init is sent, since handleOldFirmwareCommand looks for it
        // when the reply arrives. It is also what makes the send gate refuse other commands on
        // links other than Bluetooth classic during this time.
        setInit0x50Or0x5001Flag(kWaitingInitResultKey, true, "onDataReceived");
        // The gate is skipped on purpose: the flag set just above would make isAllowToSendCommand
        // refuse this very Init on a Bluetooth LE link.
        init0x50(false, "init0x50 1");
        return;
    }
    // 4. The old firmware's power-off notice.
    const Bytes& channelData = bytesIn(frame, Keys::channelData);
    // The length is tested first so that a frame of one byte or none is not indexed. The test
    // precedes the old firmware step, so the notice switches no protocol, and the return leaves a
    // running timer alone.
    if (channelData.size() >= 2 && channelData[0] == 0x00 && channelData[1] == 0x10) {
        printDebugMessage("Received DeviceResult_OldFW_onPowerDown_0x0010 (power off)");
        return;
    }
    // 5. Old firmware.
    if (frame.boolean(Keys::SwitchAPI_isReceivedOldFirmwareCommand).valueOr(false) && handleOldFirmwareCommand(frame))
        return;
    // 6.
    if (isPending(kStartUp)) updateControllerState("onDataReceived", kState_CommLinkUninitialized);
    // 7. A frame the channel layer rejected.
    if (auto error = frame.text(Keys::ChannelValidationError)) {
        printDebugMessage("ChannelValidationError - " + error.value());
        // Returning here leaves the timer running, and that timer is what leads to the next Init.
        // Stopping it or answering with a NACK would interrupt the wait.
        if (isWaiting0x50Result()) {
            printDebugMessage("Waiting 0x50 result but received code fragment or noise, do not send NACK and wait "
                              "for API resend 0x50");
            return;
        }
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kPreviousChannelDataKey, Bytes{}); });
        const std::string type = pendingDeviceInfoType();
        // For these three request types the timer keeps running through a rejected frame, so their
        // timeout can still report the outcome. For other requests the timer stops before the NACK
        // goes out.
        if (type != "isDeviceHere" && type != "getDeviceInfo" && type != "getDeviceInfo_OTA") stopTimerInAllThread();
        // The reader sees status 1 for a CRC error and status 2 for a length or format error; the
        // text in the last argument goes only to the debug log. The block indexes are 0/0, as
        // those of a rejected frame are not used.
        if (error.value() == Keys::ChannelValidationError_Crc)
            generateChannelAck(1, 0, 0, "Ch.Err CRC");
        else
            generateChannelAck(2, 0, 0,
                               error.value() == Keys::ChannelValidationError_Length ? "Ch.Err Length" : "Ch.Err Format");
        return;
    }
    // 8.
    stopTimerInAllThread();
    // The key's presence matters, not its value: an ACK or NACK carries a length of 0, while a
    // frame without the key has nothing for the steps below. The timer has been stopped in both
    // cases.
    if (!frame.contains(Keys::channelDataLength)) return;  // nothing of the current protocol
    const int length = intOf(frame, Keys::channelDataLength);
    // Length and status together sort the frame. Length 0 with status 0 is an ACK, length 0 with
    // status 6 is a NACK, and length 20 is a message block whatever its status. A missing status
    // reads as 0.
    const int status = intOf(frame, Keys::channelStatus);
    // 9. The reader's channel ACK of a host block.
    if (length == 0 && status == 0) {
        handleChannelAck(frame);
        return;
    }
    // 10. A NACK.
    if (length == 0) {
        handleChannelNack(frame);
        return;
    }
    // 11. A block of a reader message.
    const auto message = takeReceivedBlock(frame);
    // No message means that the block was dropped, was a repeat, came out of order or was not the
    // last one. Any channel reply it needed has been sent inside takeReceivedBlock.
    if (!message) return;
    // 12. The answer to a forced disconnect is not read.
    if (isPending(kForceDisconnect)) {
        disconnectBTv4AndResetState("onDataReceived");
        return;
    }
    // 13.
    handleCompleteMessage(frame, *message);
}

// ---------------------------------------------------------------- ACKs and NACKs

void C::handleChannelAck(const Dictionary& frame) {
    // ACKs drive the sending of a split command: one block is out at a time, and its ACK releases
    // the next. With blocks 0 to 2, the ACK of 1/2 sends block 2 and the ACK of 2/2 finishes the
    // transfer. A command in one frame is acknowledged as 0/0, which counts as the last block at
    // once.
    const int current = intOf(frame, Keys::currentBlockIndex);
    bool isLastBlock = false;
    {
        // The in-flight test and the change of the state it depends on happen under one lock, so
        // that a repeated ACK cannot pass the test between them and send the next block twice. The
        // scope ends before the next block is generated.
        std::lock_guard lock(data().mutex());
        if (!isAckForBlockInFlight(current)) {
            printDebugMessage("Channel ACK of block " + std::to_string(current) +
                          " with no such block in flight, ignored");
            return;
        }
        data().setContinuousNackCounter(0);
        isLastBlock = current >= intOf(frame, Keys::maxBlockIndex);
        if (isLastBlock) awaitingChannelAck_ = false;
    }
    if (!isLastBlock) {
        generateCommandBlockWithBlockIndex(current + 1);
        return;
    }
    // A command that waits for its answer stays busy until the answer.
    if (!isOperationOpen()) updateControllerState("onDataReceived ACK", kState_Idle);
}

// A NACK is first matched to a command, then checked for a usable block index, then counted, and
// only then acted on. An ignored NACK therefore does not bring the command closer to being given
// up.
void C::handleChannelNack(const Dictionary& frame) {
    const int status = intOf(frame, Keys::channelStatus);
    // A NACK that asks for a resend concerns only a command frame the reader
    // has not taken yet; a channel failure concerns any command still
    // pending; a session failure (3) spoils the session whatever was sent.
    const bool concerns = status == 3 ? true : status == 7 ? isCommandPending() : isNackForCommandInFlight();
    if (!concerns) {
        printDebugMessage("Channel NACK (Ch.S:" + std::to_string(status) + ") with no command it concerns, ignored");
        return;
    }
    const int named = intOf(frame, Keys::currentBlockIndex);
    // The highest valid index comes from the host's own record of the command, not from the frame.
    // For a command in three blocks it is 2, so a status 6 NACK that names block 3 is dropped
    // before it is counted.
    const int maxBlock = data().readOutCmdDictionary(
        [](const Dictionary& d) { return static_cast<int>(d.signedInteger("maxBlockIndex").valueOr(0)); });
    if (status == 6 && named > maxBlock) {
        printDebugMessage("NACK names block " + std::to_string(named) + ", past the command's last, ignored");
        return;
    }
    int counter = 0;
    {
        std::lock_guard lock(data().mutex());
        // NACKs of different statuses share this counter. Two with status 1 followed by three with
        // status 6 make five and end the command.
        counter = data().continuousNackCounter() + 1;
        data().setContinuousNackCounter(counter);
    }
    printDebugMessage("🔴CH3_Received 🚧 NACK <<< " + channel()->getChannelStatusDesc(status) +
                      " (Ch.S:" + std::to_string(status) + ") [B:" + std::to_string(intOf(frame, Keys::currentBlockIndex)) +
                      "/" + std::to_string(intOf(frame, Keys::maxBlockIndex)) + "]");
    const std::string nackText = "NACK-" + std::to_string(status);
    // This test comes before the switch, so the fifth NACK ends the command whatever its status
    // and nothing is resent for it. The records are reset before the error is reported, so that a
    // command started in answer to the report is not wiped by the reset.
    if (counter == kNacksInARowToGiveUp) {
        data().setContinuousNackCounter(0);
        ResetTimerAndResetTempData();
        stopTimerInAllThread();
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                                "ErrorType_CommError - DeviceNoRespond (ERROR N5-" + std::to_string(status) + ")");
        return;
    }
    // Statuses 1, 2, 4 and 5 repeat the frame last put in the pending record, 6 sends the block
    // the reader names, and 3 and 7 end the command. Any other status has been counted above and
    // has no further effect.
    switch (status) {
    case 1: {
        std::lock_guard lock(data().mutex());
        const auto stored = data().getCurrDeviceInfoDictionaryWithKey(kCrcErrorCounterKey);
        // A counter that is absent or not a number starts at 1. The lock covers the read and the
        // write, so that no increment is lost, and is released before the resend is requested.
        const long long n = stored && stored->toSigned() ? *stored->toSigned() + 1 : 1;
        data().setCurrDeviceInfoDictionaryWithKey(kCrcErrorCounterKey, n);
    }
        // Each such resend uses up one of the remaining sends. When none is left,
        // sendCommandWithIsResendFlag reports the error itself and puts the NACK text into it, so
        // this method need not check the outcome.
        sendCommandWithIsResendFlag(true, true, true, nackText);
        break;
    case 2:
    case 4: sendCommandWithIsResendFlag(true, true, true, nackText); break;
    case 5:
        // The resend is requested before the status is reported. The report is for information:
        // the command stays pending and its outcome still comes separately.
        sendCommandWithIsResendFlag(true, true, true, nackText);
        postCallbackWithDelay("PS_onReturnChannelStatus:", Dictionary{{kEmvDevice3_Wrapper_IntValue1, 5}});
        break;
    case 3:
        // A session failure cannot be mended by sending again, so the pending command is discarded
        // and the caller hears of it through the session error alone, without a communication
        // error beside it.
        data().setContinuousNackCounter(0);
        ResetTimerAndResetTempData();
        stopTimerInAllThread();
        postCallbackWithDelay("PS_onSessionError:",
                              Dictionary{{kEmvDevice3_Wrapper_EnumValue1,
                                          EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession},
                                         {kEmvDevice3_Wrapper_StringData1, "Invalid session (E01)."}});
        break;
    // The block is sent as a fresh transmission, which refills the remaining send count. What
    // limits repeated requests of this kind is therefore the count of NACKs in a row, not the send
    // count.
    case 6: generateCommandBlockWithBlockIndex(intOf(frame, Keys::currentBlockIndex)); break;
    case 7:
        // Two reports follow: the communication error first, then the channel status through the
        // delayed callback. Both come after the pending command has been dropped.
        data().setContinuousNackCounter(0);
        ResetTimerAndResetTempData();
        stopTimerInAllThread();
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                                "ErrorType_CommError - Communication channel error (7).");
        postCallbackWithDelay("PS_onReturnChannelStatus:", Dictionary{{kEmvDevice3_Wrapper_IntValue1, 7}});
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- block reassembly

std::optional<Bytes> C::takeReceivedBlock(const Dictionary& frame) {
    // Blocks are gathered in one stored dictionary, under their index as text. Its
    // currMaxReceivedIndex is the highest index received without a gap, -1 when none is. The
    // method returns bytes only when the message is whole; otherwise it returns nothing and the
    // caller stops there.
    const Bytes& channelData = bytesIn(frame, Keys::channelData);
    const int c = intOf(frame, Keys::currentBlockIndex);
    const int m = intOf(frame, Keys::maxBlockIndex);
    const int status = intOf(frame, Keys::channelStatus);
    if (m < 0) return std::nullopt;
    // Such a block gets no channel reply and does not touch the blocks gathered so far.
    if (c > m) {
        if (isDebugHookSet())
            printDebugMessage("CH3_Received block " + std::to_string(c) + "/" + std::to_string(m) +
                              " past the message's last, ignored");
        return std::nullopt;
    }
    // A message of one block bypasses the gathering: it is neither stored nor acknowledged on the
    // channel here, and it leaves the stored index unchanged.
    if (m == 0) {
        if (isDebugHookSet()) printDebugMessage("CH3_Received block 0/0 (Ch.S:" + std::to_string(status) + ")");
        return channelData;
    }
    if (isDebugHookSet())
        printDebugMessage("CH3_Received block " + std::to_string(c) + "/" + std::to_string(m) +
                          " (Ch.S:" + std::to_string(status) + ")");
    // This keeps the index as it stood before the current block, even when the block moves it on.
    // The duplicate and gap tests after the lock depend on that older value.
    int r = -1;
    Bytes message;
    bool complete = false;
    {
        std::lock_guard lock(data().mutex());
        Dictionary blocks = data().allReceivedDataDict();
        // The block is stored before its place in the order is known. A block that came too early
        // does no harm there, since the index does not advance for it and the copy sent later
        // overwrites it.
        blocks.set(std::to_string(c), channelData);
        blocks.set("maxBlockIndex", m);
        r = static_cast<int>(blocks.signedInteger("currMaxReceivedIndex").valueOr(-1));
        // Only the direct successor moves the index. For a message with m = 2 it goes from -1 to
        // 0, 1 and 2, and the third step makes the message complete.
        if (c > r && c == r + 1) {
            blocks.set("currMaxReceivedIndex", c);
            if (c == m) {
                // All blocks are in: joined in order, as received.
                for (int i = 0; i <= c; ++i) {
                    // Blocks of an earlier message may still lie in the dictionary, but none gets
                    // into this one: the index had to climb from 0 through each position, and each
                    // step overwrote the entry at that position.
                    const Bytes part = blocks.bytes(std::to_string(i)).valueOr({});
                    message.insert(message.end(), part.begin(), part.end());
                }
                // The next message has to begin with block 0 again. Left at the last index, this
                // value would make its first blocks look like duplicates.
                blocks.set("currMaxReceivedIndex", -1);
                complete = true;
            }
        }
        data().setAllReceivedDataDict(blocks);
    }
    // A repeated block gets a positive ACK again, since the reader may have missed the first one
    // and would otherwise have no reason to go on. It yields no message a second time.
    if (c <= r) {
        generateChannelAck(0, c, m, "Received duplicated block");
        return std::nullopt;
    }
    if (c != r + 1) {
        // The NACK names the first missing block, not the one received. With block 0 in and block
        // 2 arriving, r is 0 and the reader is asked for block 1; block 2 is then expected again
        // after it.
        generateChannelAck(6, r + 1, m, "BlockIndexError");
        return std::nullopt;
    }
    // The lock has been released by now, so sending does not hold up other users of the shared
    // data. The last block is acknowledged too, before the message is decoded.
    generateChannelAck(0, c, m, "Received block");
    if (!complete) {
        TriggerCallback_onDetectedLargeTlvData(bytesIn(frame, Keys::wholeReceivedData), c);
        // The frame that brought this block stopped the previous timer in onDataReceived, so the
        // wait starts anew for each block still to come. The last block starts none.
        startNewTimer(kNextBlockWaitSeconds, kDefaultSendCount, true, "Waiting Next Block");
        return std::nullopt;
    }
    if (isDebugHookSet()) printDebugMessage("API received all [" + std::to_string(c + 1) + "] block");
    return message;
}

// ---------------------------------------------------------------- the complete message

void C::handleCompleteMessage(const Dictionary& frame, const Bytes& message) {
    // The result holds either a command ID, which marks the message as valid, or an error text. A
    // bad message is treated according to whether the product is known yet: before that it leads
    // to another Init, afterwards to an error report or to no more than a change of state.
    Dictionary result =
        validatePayloadCommand(message, frame.boolean(Keys::isEnabledChannelEncryption).valueOr(false));
    if (result.contains("apiCommandID")) {
        // While a command waits, the decoder decides whether this is its answer.
        if (!isOperationOpen()) updateControllerState("onDataReceived valid", kState_Idle);
        // This serves messages of one frame. For a message in several blocks the index here is
        // that of the last one, so the call does nothing, and the notice was given when block 0
        // came in.
        TriggerCallback_onDetectedLargeTlvData(bytesIn(frame, Keys::wholeReceivedData),
                                               intOf(frame, Keys::currentBlockIndex));
        // The flag must be added before the next call, which takes over the result.
        result.set("isResendFromFw", frame.boolean(Keys::isResend).valueOr(false));
        decodeTlvCommandFormat(std::move(result));
        return;
    }
    const std::string error = result.textOr("ApiCmdValidationError");
    if (isUnknownProduct()) {
        // Outside the wait for Init's result an unreadable message in this mode is logged and
        // dropped; state and counter stay as they are.
        if (!isWaiting0x50Result()) {
            printDebugMessage("Received command in unknownProduct mode (currCmdName: " + pendingCommandName() + ")");
            return;
        }
        int counter = 0;
        {
            std::lock_guard lock(data().mutex());
            counter = data().receivedInvalidCommandCounter() + 1;
            data().setReceivedInvalidCommandCounter(counter);
        }
        // The first four unreadable answers send Init again, past the gate. The fifth falls
        // through, clears the counter for a later attempt, resets the controller and reports the
        // failure.
        if (counter <= 4) {
            init0x50(false, "init0x50 2");
            return;
        }
        data().setReceivedInvalidCommandCounter(0);
        resetEmvDeviceController(true);
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                                "ErrorType_CommError - DeviceNoRespond (Unknown command format)");
        return;
    }
    if (error == "ApiCmdValidationError_Length" || error == "ApiCmdValidationError_Crc") {
        printDebugMessage("ValidationError - " + error);
        // The broken message ends a command that waits: the error is its one ending.
        endOperation(false);
        // The state is idle before the error goes out, because the send gate refuses most commands
        // while a response is awaited. A caller that reacts with a new command would otherwise be
        // turned away.
        updateControllerState("onDataReceived invalid", kState_Idle);
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError, "ErrorType_CommError - " + error);
        return;
    }
    // With other validation errors a waiting command keeps waiting, and nothing is reported to the
    // caller.
    if (!isOperationOpen()) updateControllerState("onDataReceived stop action", kState_Idle);
}

// ---------------------------------------------------------------- old firmware

bool C::handleOldFirmwareCommand(const Dictionary& frame) {
    // The method returns true when the frame is dealt with and must not reach the current
    // protocol's steps. It has two ways to choose the legacy controller: by the connected device
    // when Init followed a start-up answer, and by the communication mode otherwise. The wait is
    // read first, before a switch can change it.
    const bool waitingInit = isWaiting0x50Result();
    // The old command data is preferred, the plain channel data is the fallback, and with neither
    // the search below runs on an empty string and finds nothing.
    const Bytes received = frame.bytes(Keys::SwitchAPI_OldCommandData).valueOr(frame.bytes(Keys::channelData).valueOr({}));
    auto ch = channel();
    if (waitingInit && getInit0x50Or0x5001Flag(kWaitingInitResultKey, "onDataReceived").value_or(false)) {
        // Removing the flag makes this a one-time branch: later old firmware frames go by the
        // communication mode. It also lifts the gate's refusal that rests on the flag.
        removeInit0x50Or0x5001Flag(kWaitingInitResultKey, "onDataReceived");
        stopTimerInAllThread();
        if (ch->isConnectedBTv2DeviceWithProtocolOfDEROV()) {
            switchAPITo_EmvDevice3_ZROldProtocl_BTv2();
            data().setCurrDeviceInfoDictionaryWithKey(kProductIDKey, kOldZodeRer);
        } else if (ch->isConnectedUsbDevice_ZR1()) {
            switchAPITo_EmvDevice3_ZROldProtocl_USB();
            data().setCurrDeviceInfoDictionaryWithKey(kProductIDKey, kOldZodeRer);
            // The switch is made in any case, but the connection is reported only when the frame
            // holds this byte sequence. The Bluetooth LE branch follows the same rule.
            if (containsHex(received, "AAF150F1")) performCallback("PS_onUsbConnected:", {});
        } else {
            switchAPITo_EmvDevice3_ZROldProtocl_BTv4(true, "onDataReceived");
            data().setCurrDeviceInfoDictionaryWithKey(kProductIDKey, kOldZodeRer);
            if (containsHex(received, "AAF150F1")) {
                Dictionary record;
                // The record is passed on even without a peripheral; it then simply lacks that
                // key.
                if (auto p = ch->getConnectedPeripheral()) record.set(kEmvDevice3_Wrapper_NSObject, p);
                PS_onBTv4Connected(std::move(record));
            }
        }
        return true;
    }
    switch (modes().getCurrentCommMode()) {
    case 1:
        // True without any action still consumes the frame, so it goes no further, and the timer
        // keeps running because it has not been stopped yet.
        if (!waitingInit) return true;  // ignored
        stopTimerInAllThread();
        switchAPITo_ZodIdiza0();
        data().setCurrDeviceInfoDictionaryWithKey(kProductIDKey, kOldZodIdiza);
        // The deferred command runs after the switch and the product ID, so that it meets the
        // legacy controller already in place.
        continuePreviousCommandAfterInit("DetectOldCmd Audio");
        if (data().amountDataDict().contains("kEmvDevice3_AmountDataDict_PresetAmountDict")) {
            // The legacy controller takes the preset amount again once it
            // handles amounts.
            printDebugMessage("Preset amount again after received init result");
        }
        return true;
    case 2:
        // In both Bluetooth modes an old firmware frame switches the protocol even when no Init is
        // awaited. A deferred command is continued only if one could be waiting for that Init.
        stopTimerInAllThread();
        switchAPITo_EmvDevice3_ZROldProtocl_BTv2();
        data().setCurrDeviceInfoDictionaryWithKey(kProductIDKey, kOldZodeRer);
        if (waitingInit) continuePreviousCommandAfterInit("DetectOldCmd BTv2");
        return true;
    case 3:
        stopTimerInAllThread();
        switchAPITo_EmvDevice3_ZROldProtocl_BTv4(false, "isReceivedOldFirmwareCommand");
        data().setCurrDeviceInfoDictionaryWithKey(kProductIDKey, kOldZodeRer);
        if (waitingInit) continuePreviousCommandAfterInit("DetectOldCmd BTv4");
        return true;
    default: return false;  // USB or unknown: on to the current protocol's steps
    }
}

// ---------------------------------------------------------------- early notice of large EMV data

std::string C::getCommandIdBeforeReceivedAllBlocks(const Bytes& whole) {
    if (whole.size() < 6) return {};  // the command ID is frame bytes 4 and 5
    return platform::hexFromBytes(whole.data() + 4, 2);
}

std::string C::getFirstTagIdBeforeReceivedAllBlocks(const Bytes& whole) {
    if (whole.size() < 11) return {};  // the first tag is frame bytes 9 and 10
    return platform::hexFromBytes(whole.data() + 9, 2);
}

// The command ID and the first tag stand at the front of a message, so only block 0 can tell what
// is coming. The notice thus goes out while the remaining blocks are still on their way.
void C::TriggerCallback_onDetectedLargeTlvData(const Bytes& whole, int currentBlockIndex) {
    if (currentBlockIndex != 0) return;
    if (getCommandNameByCommandID(getCommandIdBeforeReceivedAllBlocks(whole)) != "DeviceCmd_LargeEmvData_0x0248")
        return;
    // A frame too short to hold a tag gives an empty string, which matches none of the three tags
    // and ends the method without a notice.
    const std::string tag = getFirstTagIdBeforeReceivedAllBlocks(whole);
    const char* key = nullptr;
    if (tag == "DF3B") key = "PS_onOnlineProcessDataDetected";
    if (tag == "DF3C") key = "PS_onBatchDataDetected";
    if (tag == "DF3D") key = "PS_onReversalDataDetected";
    if (!key) return;
    {
        std::lock_guard lock(data().mutex());
        Dictionary once = data().oneTimeCallbackDict();
        // The mark is tested and set under one lock, so two deliveries cannot both pass. For one
        // key the callback is made once for as long as its mark stays in the dictionary. It runs
        // after the lock is released.
        if (once.boolean(key).valueOr(false)) return;
        once.set(key, true);
        data().setOneTimeCallbackDict(once);
    }
    performCallback(std::string(key) + ":", {});
}

// ---------------------------------------------------------------- the final timeout of a command

void C::handleOutCmdTimeout() {
    // The device information is cleared here, so what was learned about the reader does not carry
    // over. The rest of the method picks the one report that suits the command: a plain result for
    // some, an error for others, or silence.
    switchAPITo_EmvDevice();
    data().clearCurrDeviceInfoDictionary();
    std::string name, id, infoType;
    // The texts are copied out now because the reset below affects the pending record, and the
    // choice of the report depends on them.
    data().readOutCmdDictionary([&](const Dictionary& pending) {
        name = pending.textOr("apiCommandName");
        id = pending.textOr("apiCommandID");
        infoType = pending.textOr(kDeviceInfoTypeKey);
    });
    printDebugMessage("handleOutCmdTimeout - CurrentCmdName: " + name);
    ResetTimerAndResetTempData();

    // A running automatic configuration takes precedence over the command's own report: the
    // timeout is treated as its outcome, and the method ends there.
    if (data().BLEAutoConfigDictionary().boolean("kEmvDevice3_BLEAutoConfigDictionary_IsRunning").valueOr(false)) {
        finishBLEAutoConfigWithoutResponse();
        return;
    }

    auto ch = channel();
    auto& bluetooth = EmvDevice3_BluetoothController::sharedController();
    if (name.empty() || name == kForceDisconnect) return;
    // Silence during a card check is an answer, not a failure: the caller gets the result that no
    // card is present, with an empty data dictionary.
    if (name == "HostCmd_CheckCardMode_0x8100") {
        performCallback("PS_onReturnCheckCardResult:",
                        Dictionary{{kEmvDevice3_Wrapper_EnumValue1, EmvDevice3_GlobalEnum_CheckCardResult_NoCard},
                                   {kEmvDevice3_Wrapper_DictData, Dictionary{}}});
        return;
    }
    if (name == kStartUp) {
        if (ch->isConnectedBTv2DeviceWithProtocolOfDEROV()) {
            // Read before disconnecting, as in the Bluetooth LE case below. The value decides
            // which of two error types the caller receives.
            const bool ownCallback = bluetooth.isTriggerBTv2Callback();
            disconnectBTv2();
            if (ownCallback)
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_BTv2FailToStart,
                                        "ErrorType_BTv2FailToStart: Startup command no response");
            else
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_BTFailToStart,
                                        "ErrorType_BTFailToStart: Startup command no response");
        }
        if (ch->isConnectedBTv4Device()) {
            // Read before the disconnect, which switches to auto-select mode.
            const bool ownCallback = bluetooth.isTriggerBTv4Callback();
            disconnectBTv4AndResetState("handleOutCmdTimeout");
            if (ownCallback)
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart,
                                        "ErrorType_BTv4FailToStart: Startup command no response");
            else
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_BTFailToStart,
                                        "ErrorType_BTFailToStart: Startup command no response");
        }
        return;
    }
    if (name == "HostCmd_GetDeviceInfo_0x8000" || name == "HostCmd_Init_0x50") {
        // A new command's clearing of the record does not include this key, so it is emptied here;
        // otherwise a later request could be taken for a presence check. The decision below uses
        // the copy made earlier.
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoTypeKey, ""); });
        if (infoType == "isDeviceHere") {
            // At once, through the run loop.
            std::weak_ptr<C> weak = weak_from_this();
            auto queue = platform::Scheduler::current()->currentQueue();
            platform::TaskQueue& target = queue ? *queue : platform::Scheduler::current()->mainQueue();
            // The task holds a weak pointer, so a controller destroyed before the queue gets to it
            // is neither kept alive nor called. A thread without a queue of its own uses the main
            // one.
            target.post([weak] {
                if (auto self = weak.lock())
                    self->performCallback("PS_onReturnDeviceHere:", Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, false}});
            });
            return;
        }
        if (modes().isUsbMode()) {
            // The mode is set to 0 before the report and the disconnect, so a caller that looks at
            // it in the callback no longer finds USB selected.
            modes().setCommMode("handleOutCmdTimeout", 0);
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError, "Failed to connect USB device. (InitCmd)");
            ch->disconnectUsb(false);
            return;
        }
    }
    // This is the common ending for all commands not settled above, including an Init or device
    // information request on a link other than USB. The error names the command by its ID.
    instantStopOtaController();
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                            "ErrorType_CommError - DeviceNoRespond (" + id + ")");
}

// ---------------------------------------------------------------- the legacy protocols

// A switch records which protocol serves the reader, makes this controller
// the legacy controller's delegate and has that controller take the channel
// with its own settings (2: Bluetooth classic and USB, 3: Bluetooth LE).
void C::switchToLegacyController(int apiCoreFormat, const char* apiCore, std::optional<int> delegateSetting,
                                 bool isClearDeviceInfo, const std::string& switchName) {
    printDebugMessage(switchName);
    // The protocol name is recorded before the controllers are looked up, so it changes even when
    // there are none and the channel stays with this controller.
    data().setCurrApiCore(apiCore);
    auto legacy = legacyControllers();
    if (!legacy) {
        printDebugMessage("No legacy controller for " + switchName + ", the channel stays as it is");
        return;
    }
    // The delegate is set before the settings call, with which the legacy controller takes over
    // the channel, so its first reports already have a receiver.
    legacy->perform(apiCoreFormat, "setDelegate:", Value(platform::ObjectRef(shared_from_this())));
    if (isClearDeviceInfo) legacy->perform(apiCoreFormat, "clearCurrDeviceInfoDictionary", Value());
    // An empty setting selects a different operation, the one without an argument, and not a
    // default number. Only the switch for audio readers uses it.
    if (delegateSetting)
        legacy->perform(apiCoreFormat, "updateControllerDelegateSetting:", Value(*delegateSetting));
    else
        legacy->perform(apiCoreFormat, "updateControllerDelegateSetting", Value());
}

void C::switchAPITo_ZodIdiza0() { switchToLegacyController(1, "ZodIdiza0", std::nullopt, false, "switchAPITo_ZodIdiza0"); }

void C::switchAPITo_EmvDevice3_ZROldProtocl_BTv2() {
    switchToLegacyController(3, "ZodeRer0", 2, true, "switchAPITo_EmvDevice3_ZROldProtocl_BTv2");
}

void C::switchAPITo_EmvDevice3_ZROldProtocl_USB() {
    switchToLegacyController(3, "ZodeRer0", 2, true, "switchAPITo_EmvDevice3_ZROldProtocl_USB");
}

void C::switchAPITo_EmvDevice3_ZROldProtocl_BTv4(bool, const std::string& callFrom) {
    // The unnamed first argument has no effect, so callers that pass true and false get the same
    // switch. Unlike the classic and USB variants, this one keeps the legacy controller's device
    // information.
    switchToLegacyController(3, "ZodeRer0", 3, false, "switchAPITo_EmvDevice3_ZROldProtocl_BTv4 (" + callFrom + ")");
}

}  // namespace trovix
