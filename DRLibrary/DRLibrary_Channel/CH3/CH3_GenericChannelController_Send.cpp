// CH3_GenericChannelController: the send paths. A command is framed for the
// current reader family and sent as an audio waveform, over Bluetooth
// classic (whole or by blocks) or over Bluetooth LE (by packets, waiting for
// each write's confirmation when the link asks for it).
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using BTv4Op = CH3_BTv4ScanAndConnectionDelegate::Operation;

namespace {

std::string apiCommandID(const Dictionary& dict) { return dict.textOr("apiCommandID"); }

std::string hexOf(const Bytes& data) { return platform::hexFromBytes(data); }

}  // namespace

// Passes straight through to the command builder. No debug text, link or history is touched, so a
// caller can inspect the record a command produces without sending anything.
Dictionary CH3_GenericChannelController::getChannelData_C11(const Dictionary& commandDict) {
    return objCommandFormatBuilder()->getChannelData_C11(commandDict);
}

// ---------------------------------------------------------------- send paths: audio

int CH3_GenericChannelController::waveformLength(std::size_t frameBytes) const {
    auto link = audioLink();
    const double output = objCommandFormatBuilder()->outputFrequency();
    // Written as !(output > 0) so that a NaN is refused along with zero and negative values; the
    // division below needs a positive divisor.
    if (!link || !(output > 0)) return 0;
    // Two values per audio frame.
    return 2 * static_cast<int>(std::floor(static_cast<double>(frameBytes) * 8.0 * link->getSampleRate() / output));
}

// Frames a dictionary-style command and plays it through the audio link. The steps keep the order
// of the other audio sends: clear the debug texts, check that a signal may be generated, start
// volume polling, build the frame, play it, then report CommandSent. A failed check or an absent
// link ends the call with the debug texts cleared and no event.
void CH3_GenericChannelController::GenerateAudioCommand(const Dictionary& commandDict) {
    if (objDRProjectCode() != 13) return;  // nothing at all, not even the debug texts
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateAudioCommand");
    auto builder = objCommandFormatBuilder();
    const Bytes frame = builder->getWholeCommandData_C11(commandDict);
    setDebugSendText(builder->Debug_SendHexString());
    // The third argument picks the tone mode: 2 when the dictionary has "isFSK" set to true, 0
    // when it is false or missing.
    link->GenerateTone_Command(frame, waveformLength(frame.size()),
                               commandDict.boolean("isFSK").valueOr(false) ? 2 : 0);
    if (isEnableCommandHistory()) {
        const Value* resend = commandDict.get("isResend");
        // An entry is stored only when the caller gave both "apiCommandID" and "isResend";
        // trimming runs either way. The "cCmdID" stored here is the command's text ID, while the
        // entries written by the byte-command sends hold an integer, so code reading the history
        // has to cope with both.
        if (commandDict.contains("apiCommandID") && resend)
            appendHistory(
                Dictionary{{"isReceived", false}, {"cCmdID", apiCommandID(commandDict)}, {"isResend", *resend}});
        trimHistory();
    }
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// Byte-command counterpart of GenerateAudioCommand. It works under any project code, but the code
// decides how much of the input reaches the builder.
void CH3_GenericChannelController::GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                                   int commandFormat, const Dictionary* commandDataDict) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateCommand");
    auto builder = objCommandFormatBuilder();
    const int code = objDRProjectCode();
    // Only project code 4, or code 13 with the InitP command, uses the long builder call. In the
    // other cases commandFormat and commandDataDict are dropped: under code 13, any command but
    // InitP gives the same frame for format 0 and format 2.
    const Bytes frame =
        (code == 4 || (code == 13 && cmdID == CH3_CommandFormatBuilder::kCmdID_InitP))
            ? builder->getWholeCommandData(cmdID, isResend, dataOut, 1, 1, commandFormat, commandDataDict)
            : builder->getWholeCommandData(cmdID, isResend, dataOut);
    setDebugSendText(builder->Debug_SendHexString());
    link->GenerateTone_Command(frame, waveformLength(frame.size()));
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(cmdID)}, {"isReceived", false}, {"isResend", isResend}});
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
    GenerateCommand(cmdID, isResend, dataOut, 0, nullptr);
}

// Shorthand for command format 0.
void CH3_GenericChannelController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                               std::uint8_t cCmdId, bool isResend,
                                                               const Bytes& dataOut) {
    GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, cCmdId, isResend, dataOut, 0);
}

// Plays a plain tone of the given frequency and duration together with a framed command. Unlike
// GenerateCommand, it hands commandFormat to the builder under every project code, and it writes
// no history entry.
void CH3_GenericChannelController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                               std::uint8_t cCmdId, bool isResend, const Bytes& dataOut,
                                                               int commandFormat) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateTone_FreqAndCommand");
    auto builder = objCommandFormatBuilder();
    // Under project code 0 (where format 2 would first pad and encrypt the
    // data) the dispatcher frames nothing, so the tone plays alone.
    const Bytes frame = builder->getWholeCommandData(cCmdId, isResend, dataOut, 1, 1, commandFormat, nullptr);
    setDebugSendText(builder->Debug_SendHexString());
    // Tone and frame go to the link in a single call. An empty frame gives a waveform length of 0,
    // since the length is proportional to the byte count.
    link->GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, frame, waveformLength(frame.size()));
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// Plays a tone with no command behind it, so no frame is built and the debug text shows the
// frequency instead, rounded to a whole number: 1000.4 reads "1000". snprintf cuts off a text too
// long for the buffer rather than overrunning it.
void CH3_GenericChannelController::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateTone_Frequency");
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", frequency);
    setDebugSendText(text);
    link->GenerateTone_Frequency(frequency, playTimeInSecond);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// Two-tone form: both tones are given to the link in one call, and the debug text joins them, as
// in "1000 + 2000".
void CH3_GenericChannelController::GenerateTone_Frequency(double frequency1, double playTimeInSecond1,
                                                          double frequency2, double playTimeInSecond2) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateTone_Frequency_Frequency2");
    char text[96];
    std::snprintf(text, sizeof text, "%.0f + %.0f", frequency1, frequency2);
    setDebugSendText(text);
    link->GenerateTone_Frequency(frequency1, playTimeInSecond1, frequency2, playTimeInSecond2);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// ---------------------------------------------------------------- send paths: Bluetooth classic

void CH3_GenericChannelController::sendBTv2Data(const Dictionary& commandDict) {
    clearDebugTexts();
    Bytes frame;
    if (commandDict.boolean("isSendBT2DataWithoutCommandProtocol").valueOr(false)) {
        {
            // The lock covers only the flag, so it is not held while the builder or the link runs.
            // The flag records the route of the latest call and is set before the early returns,
            // so it changes even when nothing is sent.
            std::lock_guard lock(mutex_);
            isSendBT2DataWithoutCommandProtocol_ = true;
        }
        frame = commandDict.bytes("apiCommandData").valueOr({});
        setDebugSendText("🔵Sent >>> " + hexOf(frame));
    } else {
        {
            std::lock_guard lock(mutex_);
            isSendBT2DataWithoutCommandProtocol_ = false;
        }
        if (!isConnectedBTv2Device()) return;  // "BTv2 device has not yet been connected to the App."
        if (objDRProjectCode() != 13) return;  // "Do not yet implemented this part for other DRProjectCode"
        const std::string id = apiCommandID(commandDict);
        auto builder = objCommandFormatBuilder();
        // ID "55" carries bytes that are already complete and skips the builder. ID "50" is framed
        // first and stuffed afterwards, because the stuffing has to cover the whole frame; all
        // other IDs go out as framed.
        if (id == "55") {
            frame = commandDict.bytes("apiCommandData").valueOr({});
        } else {
            frame = builder->getWholeCommandData_C11(commandDict);
            setDebugSendText(builder->Debug_SendHexString());
            if (id == "50") frame = CH3_FrameChecks::addByteStuffing(frame);
        }
        // For these two IDs the debug text shows the bytes that really go out. For "50" this
        // replaces the builder's text, which was taken before stuffing.
        if (id == "55" || id == "50") setDebugSendText("🔵Sent >>> " + hexOf(frame));
    }
    if (frame.empty()) return;
    int blockSize = -2;  // the link's default of 100
    // Only a size of zero or more replaces the default: 64 is passed on as 64, while -5 or a
    // missing key leaves -2.
    if (auto size = commandDict.number("BT2ChannelBlockSize"); size && size.value() >= 0)
        blockSize = static_cast<int>(size.value());
    if (auto link = accessoryLink()) link->sendBTv2Data(frame, blockSize);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// Takes the command as "cCmdID", "isResend" and "data", frames it with the byte-command builder
// and sends it in timed blocks. Missing keys fall back to command 0, not a resend, and no data.
void CH3_GenericChannelController::sendBTv2Data_OldCmdFormat(const Dictionary& legacyDict) {
    clearDebugTexts();
    if (!isConnectedBTv2Device()) return;
    // The cast keeps the low eight bits only, so 261 would be sent as command 5.
    const auto cmdID = static_cast<std::uint8_t>(legacyDict.unsignedInteger("cCmdID").valueOr(0));
    const bool isResend = legacyDict.boolean("isResend").valueOr(false);
    auto builder = objCommandFormatBuilder();
    Bytes frame = builder->getWholeCommandData(cmdID, isResend, legacyDict.bytes("data").valueOr({}), 0, 0);
    setDebugSendText(builder->Debug_SendHexString());
    const int code = objDRProjectCode();
    // Codes 7 and 13 stuff every command except BTStartUp, the same rule as in the Bluetooth LE
    // send. The debug text was set just before, so it shows the frame without stuffing.
    if ((code == 7 || code == 13) && cmdID != CH3_CommandFormatBuilder::kCmdID_BTStartUp)
        frame = CH3_FrameChecks::addByteStuffing(frame);
    if (frame.empty()) return;
    float delay = 0.12f;
    if (auto d = legacyDict.number("sendNextBlockDelay"); d && d.value() >= 0) delay = static_cast<float>(d.value());
    // For a frame longer than one block this call only queues the blocks. The history entry and
    // the CommandSent event below therefore come before the blocks are written.
    sendBTv2DataByBlock(frame, 100, delay);
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(cmdID)},
                                 {"isReceived", false},
                                 {"isResend", isResend},
                                 {"isSentAck", cmdID == CH3_CommandFormatBuilder::kCmdID_Ack}});
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// Cuts data into blocks and spaces them out in time. Block size and delay from the caller count
// only when the link reports the DEROV protocol; otherwise 100 bytes and 0.15 s apply. With 250
// bytes, blocks of 100 and a delay of 0.12 s, bytes 0-99 go at 0.12 s, 100-199 at 0.24 s and
// 200-249 at 0.36 s.
void CH3_GenericChannelController::sendBTv2DataByBlock(const Bytes& data, int blockSize, float sendNextBlockDelay) {
    auto link = accessoryLink();
    if (!link) return;
    const bool vendor = link->isConnectedBTv2DeviceWithProtocolOfDEROV();
    int block = vendor ? blockSize : 100;
    if (block <= 0) block = 100;
    // Data that fits in one block is handed to the link at once, without the delay that even the
    // first block of a longer frame gets.
    if (data.size() <= static_cast<std::size_t>(block)) {
        link->sendBTv2Data(data, blockSize);
        return;
    }
    // Block k (from 1) goes k x delay after this call, on this thread's queue.
    const double delay = vendor ? static_cast<double>(sendNextBlockDelay) : 0.15;
    auto scheduler = platform::Scheduler::current();
    auto queue = scheduler->currentQueue();
    // A calling thread without a queue of its own could not run the delayed tasks, so they go to
    // the send and decode thread instead.
    platform::TaskQueue& target = queue ? *queue : *sendAndDecodeThread_;
    std::size_t k = 1;
    for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(block), ++k) {
        const std::size_t end = std::min(data.size(), at + static_cast<std::size_t>(block));
        // Each task owns a copy of its slice, because the caller's data may be gone by the time
        // the delay ends. The task is found by this name, so the string has to stay in step with
        // performSelector_sendBTv2Data.
        target.postNamedAfter(platform::durationFromSeconds(delay * static_cast<double>(k)), *this,
                              "performSelector_sendBTv2Data:",
                              Value(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                          data.begin() + static_cast<std::ptrdiff_t>(end))));
    }
}

// Runs once per queued block. The link is looked up again here instead of being kept from the time
// of queueing, so a block that falls due after the link has gone is dropped.
void CH3_GenericChannelController::performSelector_sendBTv2Data(const Value& data) {
    const Bytes* bytes = data.ifBytes();
    if (!bytes) return;
    if (auto link = accessoryLink()) link->sendBTv2Data(*bytes, -1);
}

// ---------------------------------------------------------------- send paths: Bluetooth LE

void CH3_GenericChannelController::sendBTv4Data(const Dictionary& commandDict) {
    clearDebugTexts();
    auto link = bt4();
    if (!link->isConnectedBTv4Device()) return;
    if (commandDict.boolean("isSendBT4DataWithoutCommandProtocol").valueOr(false)) {
        // "isSendBT4DataWithoutCommandProtocol == YES": the caller's record as it is.
        link->sendBTv4DataWithDict(commandDict);
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
        return;
    }
    if (objDRProjectCode() != 13) return;  // "Do not yet implemented this part for other DRProjectCode"
    const std::string id = apiCommandID(commandDict);
    auto builder = objCommandFormatBuilder();
    Bytes frame;
    if (id == "55") {
        frame = commandDict.bytes("apiCommandData").valueOr({});
        setDebugSendText("🔵Sent >>> " + hexOf(frame));
    } else {
        frame = builder->getWholeCommandData_C11(commandDict);
        setDebugSendText(builder->Debug_SendHexString());
        if (id == "50") {
            frame = CH3_FrameChecks::addByteStuffing(frame);
            // Shows both forms for ID "50": the builder's text first, then in brackets the stuffed
            // bytes that are written.
            setDebugSendText(builder->Debug_SendHexString() + " (" + hexOf(frame) + ")");
        }
    }
    if (frame.empty()) return;
    Dictionary out;
    out.set("data", std::move(frame));
    // Copies just the transport settings, and only those the caller gave, so the link can tell a
    // missing setting from one that was set. The rest of the command record stays out of the
    // write.
    for (const char* key : {"isWithResponse", "BT4ChannelBlockSize", "writeValueDelay"})
        if (const Value* v = commandDict.get(key)) out.set(key, *v);
    link->sendBTv4DataWithDict(out);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// Blocks the calling send until isWritingValueBlock_ is cleared or the connection is lost. The
// caller must set the flag before its write. The slice is the length of one wait, not a limit on
// the total: the loop starts another slice until one of the two conditions holds.
void CH3_GenericChannelController::waitForWriteConfirmation(platform::Duration slice) {
    // This thread's other work and timers keep running while it waits.
    auto scheduler = platform::Scheduler::current();
    auto link = bt4();
    auto done = [this, &link] { return !isWritingValueBlock_ || !link->isConnectedBTv4Device(); };
    {
        // While the wait lasts, writeWaiter_ names the queue of the waiting thread; it is set and
        // reset under its own mutex because other threads may look at it.
        std::lock_guard lock(writeWaiterMutex_);
        writeWaiter_ = scheduler->currentQueue();
    }
    while (!done()) scheduler->waitUntil(done, slice);
    std::lock_guard lock(writeWaiterMutex_);
    writeWaiter_.reset();
}

// Frames a byte command and writes it in one of three ways: project code 11 splits it into
// packets, code 12 writes it whole and waits, and the other codes hand the link a record with
// transport settings. isWithResponse matters only on the last route.
void CH3_GenericChannelController::sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                                int commandFormat, bool isWithResponse,
                                                const Dictionary* commandDataDict) {
    clearDebugTexts();
    auto link = bt4();
    if (!link->isConnectedBTv4Device()) return;
    auto builder = objCommandFormatBuilder();
    Bytes frame = builder->getWholeCommandData(cmdID, isResend, dataOut, 0, 0, commandFormat, commandDataDict);
    setDebugSendText(builder->Debug_SendHexString());
    const int code = objDRProjectCode();
    if ((code == 7 || code == 13) && cmdID != CH3_CommandFormatBuilder::kCmdID_BTStartUp)
        frame = CH3_FrameChecks::addByteStuffing(frame);

    if (code == 11) {
        // Reported before the first write, because waiting for a confirmation lets other work run
        // on this thread; listeners thus hear CommandSent ahead of anything handled during the
        // waits. Code 12 does the same.
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
        for (const auto& packet : CH3_FrameChecks::repackageForC08_BLE_Array(frame, subDataSizeInBle())) {
            // Has to come before the write. If the confirmation arrived first and the flag were
            // set afterwards, the wait would be looking for a confirmation that had already
            // passed.
            isWritingValueBlock_ = true;
            link->sendBTv4Data(packet);
            // Only response mode 0 waits after each packet; in other modes the packets follow one
            // another directly. The 5 ms slice keeps the gap between packets short.
            if (writeResponseMode() == 0) waitForWriteConfirmation(platform::durationFromSeconds(0.005));
            // A lost connection also ends the wait, so it is tested here to keep the remaining
            // packets from being written to a closed link.
            if (!link->isConnectedBTv4Device()) break;
        }
    } else if (code == 12) {
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
        // An empty frame is not written, so no confirmation could end the wait.
        if (!frame.empty()) {
            isWritingValueBlock_ = true;
            link->sendBTv4Data(frame);
            waitForWriteConfirmation(platform::durationFromSeconds(0.2));
        }
    } else {
        Dictionary out;
        out.set("data", frame);
        out.set("isWithResponse", isWithResponse);
        if (commandDataDict)
            for (const char* key : {"BT4ChannelBlockSize", "writeValueDelay"})
                if (const Value* v = commandDataDict->get(key)) out.set(key, *v);
        link->sendBTv4DataWithDict(out);
    }
    // An empty frame leaves no history entry and, on the third route, raises no CommandSent event.
    if (frame.empty()) return;
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(cmdID)}, {"isReceived", false}, {"isResend", isResend}});
    if (code == 11) {
        // Two acknowledgement payloads count: the single byte 01, or nine bytes starting with 07.
        // The pair 01 00 does not match, as the length is compared too. For these, delegates are
        // told of the write once the packet loop is over and the link is still up.
        const bool ackOfInterest =
            (dataOut.size() == 1 && dataOut[0] == 0x01) || (dataOut.size() == 9 && dataOut[0] == 0x07);
        if (cmdID == CH3_CommandFormatBuilder::kCmdID_Ack && link->isConnectedBTv4Device() && ackOfInterest)
            relayBTv4(BTv4Op::onBTv4DidWriteData, true, [](auto& d) { d.onBTv4DidWriteData(); });
    } else if (code != 12) {
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
    }
}

// Shorthand for format 0, a write with response, and no extra settings.
void CH3_GenericChannelController::sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
    sendBTv4Data(cmdID, isResend, dataOut, 0, true, nullptr);
}

void CH3_GenericChannelController::sendUsbData(const Dictionary&) { clearDebugTexts(); }

void CH3_GenericChannelController::sendUsbData(std::uint8_t, bool, const Bytes&, int, bool, const Dictionary*) {
    clearDebugTexts();
}

}  // namespace trovix
