// EmvDevice3_ZROldProtocl_MainController: the decoders of the replies to the
// device, chip, APDU, key, update, CAPK, terminal-setting and printer
// commands. Fixed positions are read through FramePayload; key material and
// KSN-bound data go to the delegate only, never to a log.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"

#include <cstdio>
#include <functional>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;

namespace {
using oldprotocl::withByte;
using oldprotocl::textFrom;
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;



// Each byte is written as a plain decimal without padding, so 0x01 and 0x0A give "1.10".
std::string version(std::uint8_t major, std::uint8_t minor) {
    return std::to_string(static_cast<int>(major)) + "." + std::to_string(static_cast<int>(minor));
}

// Both key callbacks receive this shape: a success flag and a nested dictionary with the details.
Dictionary keyResult(bool success, Dictionary data) {
    return Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, success}, {kEmvDevice3_Wrapper_DictData, std::move(data)}};
}
}  // namespace

// ---------------------------------------------------------------- device information

std::optional<Dictionary> C::deviceInfoFromPayload(const Bytes& bytes) const {
    const FramePayload payload(bytes);
    // Bytes 0 to 11 are required, as they are read unchecked below. Everything after them is
    // optional and becomes an empty string when absent.
    if (!payload.has(12)) return std::nullopt;
    const auto at = [&](std::size_t i) { return *payload.byteAt(i); };  // i < 12 here
    Dictionary info;
    info.set("hardwareVersion", version(at(2), at(3)));
    info.set("bootloaderVersion", version(at(4), at(5)));
    const std::string mainVersion = version(at(6), at(7));
    info.set("mainProcessorVersion", mainVersion);
    const bool withProduct = payload.has(14);
    info.set("productID", withProduct ? platform::hexFromBytes(payload.range(12, 2)) : std::string());
    // With 14 bytes or more the product ID takes bytes 12 and 13 and the coprocessor version
    // follows at 14. A shorter payload cannot hold three bytes from 12 either, so the coprocessor
    // version is filled only from 17 bytes on.
    const std::size_t coprocessorAt = withProduct ? 14 : 12;
    const std::string coprocessor =
        payload.has(coprocessorAt + 3) ? platform::hexFromBytes(payload.range(coprocessorAt, 3)) : std::string();
    info.set("coprocessorVersion", coprocessor);
    // The coprocessor part is joined with a second point, as in "2.5" plus its hex digits.
    // isZodeRer0FirmwareSupportMoreParameter relies on the main version coming first.
    info.set("firmwareVersion", coprocessor.empty() ? mainVersion : mainVersion + "." + coprocessor);
    info.set("isUsbConnected", at(8) != 0);
    const bool charging = at(9) != 0;
    info.set("isCharging", charging);
    // High byte first: 0x3A and 0x98 make 15000. The cast to double keeps the divisions below from
    // truncating.
    const double raw = static_cast<double>((at(10) << 8) | at(11));
    char level[32];
    // For a raw value of 15000: 15000 / 5 is 3000, times 3.3 / 4096 is about 2.417, times 69 / 47
    // is about 3.548, so the level reads "3.548".
    std::snprintf(level, sizeof level, "%.3f", raw / 5 * 3.3 / 4096 * 69 / 47);
    info.set("batteryLevel", std::string(level));
    // The percentage is looked up from the same rounded text that is reported as the level. It is
    // empty while charging, so a reader of this dictionary must accept an empty string here.
    info.set("batteryPercentage", charging ? std::string() : batteryVoltageToPercentage(Value(std::string(level))));
    const auto tracks = [&](bool t1, bool t2, bool t3) {
        info.set("isSupportedTrack1", t1);
        info.set("isSupportedTrack2", t2);
        info.set("isSupportedTrack3", t3);
    };
    // Any other value in byte 1 leaves the three track keys out of the dictionary altogether,
    // which is different from setting them to false.
    if (at(1) == 0x0C) tracks(true, true, false);
    else if (at(1) == 0x7B) tracks(true, true, true);
    else if (at(1) == 0x17) tracks(false, true, true);
    // These keys exist even when no TLV data follows, so they read as empty and not as missing.
    for (const char* key : {"vendorID", "uid", "deviceSettingVersion", "terminalSettingVersion"}) info.set(key, std::string());

    // Length-prefixed fields from byte 17: each moves the position on by its
    // declared length, and is empty when it does not fit.
    std::vector<Bytes> fields;
    std::size_t pos = 17;
    for (int i = 0; i < 5; ++i) {
        const auto length = payload.byteAt(pos);
        // Past the end of the payload an empty field is still added. The list therefore has five
        // entries in every case, and the fixed indexes used after the loop stay valid.
        if (!length) {
            fields.emplace_back();
            continue;
        }
        const std::size_t n = *length;
        // A length byte of 10 at position 17 needs 28 bytes in all; it yields bytes 18 to 27 and
        // the next length is read at 28. A length that does not fit moves the position past the
        // end, so the fields after it come out empty too.
        fields.push_back(n > 0 && payload.has(pos + 1 + n) ? payload.range(pos + 1, n) : Bytes{});
        pos += 1 + n;
    }
    info.set("pinKsn", platform::hexFromBytes(fields[0]));
    info.set("emvKsn", platform::hexFromBytes(fields[1]));
    info.set("trackKsn", platform::hexFromBytes(fields[2]));
    // The fifth field holds TLV data, unlike the KSN fields before it. It is decoded through the
    // channel and merged last, after the values read from fixed positions.
    if (!fields[4].empty()) {
        const Dictionary fromTlv =
            EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(channel()->decodeTlv(platform::hexFromBytes(fields[4])));
        info.merge(fromTlv);
    }
    return info;
}

void C::decodeDeviceInfo(const DecodedFrame& frame) {
    const auto info = deviceInfoFromPayload(frame.payload);
    // A payload under 12 bytes ends the exchange with an error. The device info stored earlier is
    // not touched, and the dispatcher is not scheduled.
    if (!info) {
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 09-1");
        return;
    }
    // Stored before the dispatcher is scheduled, because its callback reads the shared copy and
    // gets no argument. The dispatcher, not this decoder, sets the controller idle.
    data().setDeviceInfo(*info);
    performNamedAfter("performSelector_onReturnDeviceInfo", 0.5);
}

// ---------------------------------------------------------------- encrypted data

void C::decodeEncryptData(const DecodedFrame& frame) {
    const FramePayload payload(frame.payload);
    const auto total = payload.byteAt(0);
    const auto index = payload.byteAt(1);
    if (!total || !index) return reportShortFrame(frame.cmdID);
    const std::string& text = frame.replyText;
    int next = 0;
    {
        // Comparing the index, moving it on and storing the text happen under one lock, so a
        // repeated block cannot be appended twice.
        std::lock_guard lock(data().mutex());
        // Only the block whose turn it is gets stored. For any other block next stays 0 and no
        // further request goes out.
        if (*index == data().currSendEncryptDataIndex()) {
            next = *index + 1;
            data().setCurrSendEncryptDataIndex(next);
            // Block 1 carries the KSN after the two header bytes: digits 4 to 23 are the KSN and
            // the data starts at digit 24. It replaces the stored result, which drops the text of
            // an earlier transfer; later blocks append from digit 4.
            if (*index == 1) {
                if (text.size() >= 24) data().setTempEncryptDataKsn(text.substr(4, 20));
                data().setTempEncryptDataResult(textFrom(text, 24));
            } else {
                data().setTempEncryptDataResult(data().tempEncryptDataResult() + textFrom(text, 4));
            }
        }
    }
    // The request is sent after the lock is released. The last accepted block triggers it too:
    // with 3 blocks in total, block 3 leads to a call with 4.
    if (next > 0) sendCommand_encryptData(next);
    // A block out of turn can still end the transfer.
    if (*index == *total) {
        stopTimerInAllThread();  // the wait for this block
        performNamedAfter("performSelector_onReturnEncryptDataResult", 0.5);
    }
}

// ---------------------------------------------------------------- chip card

void C::decodeIccPower(const DecodedFrame& frame) {
    const FramePayload payload(frame.payload);
    // Power-off and power-on replies share this decoder. A power-off reply needs just its status
    // byte, where 0 means success.
    if (frame.receivedName == "kCmdSet_PowerOffIcc_0x29") {
        const auto status = payload.byteAt(0);
        if (!status) return reportShortFrame(frame.cmdID);
        stopTimerInAllThread();
        updateControllerState("power off", kIdle);
        postToDelegate(Op::onZodeRer0ReturnPowerOffIccResult_,
                       [ok = *status == 0](Delegate& d) { d.onZodeRer0ReturnPowerOffIccResult(ok); });
        return;
    }
    // Timer and state are settled before the length checks, so a failed power-on also leaves the
    // controller idle.
    stopTimerInAllThread();
    updateControllerState("power on", kIdle);
    // An empty reply is the reader's way to say that power-on failed, so it goes to the normal
    // callback with false. A reply of 1 to 11 bytes is a communication error instead.
    if (payload.size() == 0) {
        postToDelegate(Op::onZodeRer0ReturnPowerOnIccResult_ksn_atr_atrLength_, [](Delegate& d) {
            d.onZodeRer0ReturnPowerOnIccResult(false, std::string(), std::string(), 0);
        });
        return;
    }
    if (!payload.has(12)) {
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 4");
        return;
    }
    const std::string ksn = platform::hexFromBytes(payload.range(0, 10));
    // Bytes 10 and 11 form the declared length, high byte first: 0x00 and 0x12 give 18. The ATR
    // text itself is whatever follows those 12 header bytes, which is digit 24 of the reply.
    const int atrLength = (*payload.byteAt(10) << 8) | *payload.byteAt(11);
    const std::string atr = textFrom(frame.replyText, 24);
    postToDelegate(Op::onZodeRer0ReturnPowerOnIccResult_ksn_atr_atrLength_, [ksn, atr, atrLength](Delegate& d) {
        d.onZodeRer0ReturnPowerOnIccResult(true, ksn, atr, atrLength);
    });
}

void C::decodeApdu(const std::string& replyText) {
    const Bytes reply = platform::bytesFromHex(replyText);
    const bool pkcs7 = data().isSendApduWithPkcs7();
    // Results that reach the app pass through here, so the block number returns to -10000 on
    // delivery, just before the delegate is called. The error path below does not use it.
    const auto deliver = [this](std::function<void(Delegate&)> call, Op op) {
        postToDelegate(op, [call = std::move(call)](Delegate& d) {
            data().setCurrCmdBlockNum_OldProtocol(-10000);
            call(d);
        }, [] { data().setCurrCmdBlockNum_OldProtocol(-10000); });
    };
    // With no bytes there is no length word to tell the two formats apart, so the flag of the sent
    // command alone picks the callback that reports the failure.
    if (reply.empty()) {
        updateControllerState("APDU reply", kIdle);
        if (pkcs7)
            deliver([](Delegate& d) { d.onZodeRer0ReturnApduResultWithPkcs7Padding(false, std::string()); },
                    Op::onZodeRer0ReturnApduResultWithPkcs7Padding_apdu_);
        else
            deliver([](Delegate& d) { d.onZodeRer0ReturnApduResult(false, std::string(), 0); },
                    Op::onZodeRer0ReturnApduResult_apdu_apduLength_);
        return;
    }
    // A reply of 1 or 2 bytes has no room for the length word: as a bad check byte.
    if (reply.size() < 3 || !channel()->validateSpCrc(reply)) {
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 7");
        return;
    }
    updateControllerState("APDU reply", kIdle);
    const FramePayload payload(reply);
    // The two top bits of the word also mark the format. 0x8010 masked with 0xC000 is 0x8000 and
    // goes to the PKCS7 callback even if the flag is off; 0x0010 follows the flag. The plain
    // callback receives the word as the length.
    const int word = (*payload.byteAt(0) << 8) | *payload.byteAt(1);
    // Two length bytes at the front and one check byte at the end are left out: a reply of 10
    // bytes gives 7 from position 2. The size test above keeps this unsigned subtraction from
    // wrapping; exactly 3 bytes give an empty APDU.
    const std::string apdu = platform::hexFromBytes(payload.range(2, reply.size() - 3));
    if ((word & 0xC000) == 0x8000 || pkcs7)
        deliver([apdu](Delegate& d) { d.onZodeRer0ReturnApduResultWithPkcs7Padding(true, apdu); },
                Op::onZodeRer0ReturnApduResultWithPkcs7Padding_apdu_);
    else
        deliver([apdu, word](Delegate& d) { d.onZodeRer0ReturnApduResult(true, apdu, word); },
                Op::onZodeRer0ReturnApduResult_apdu_apduLength_);
}

// ---------------------------------------------------------------- keys and update

void C::decodeKeyResult(const DecodedFrame& frame) {
    stopTimerInAllThread();
    updateControllerState("key result", kIdle);
    const Dictionary tlv = channel()->convertTlvToDict(Dictionary{{"tlvData", frame.payload}});
    const auto de = tlv.text("DE");
    // A reply without tag DE counts as success. If the tag is there, its text must be exactly
    // "00"; a value that cannot be read as text is a failure.
    const bool success = !tlv.contains("DE") || (de && de.value() == "00");
    Dictionary result{{"data", tlv.textOr("DF827E")}};
    // The message arrives as hex digits of ASCII text. The key is set only when there is a
    // message, so its absence means that the reader gave none.
    if (const std::string message = tlv.textOr("DF827F"); !message.empty())
        result.set("errorMessage", channel()->hexStringToAscii(message));
    // The callbacks capture this record by copy, since they run later on the main queue when the
    // frame may be gone.
    const Dictionary record = keyResult(success, result);
    if (frame.receivedName == "kCmdSet_keyExchangeResult_0xA1")
        postToDelegate(Op::onZodeRer0ReturnKeyExchangeResult_,
                       [record](Delegate& d) { d.onZodeRer0ReturnKeyExchangeResult(record); });
    else
        postToDelegate(Op::onZodeRer0ReturnInjectSessionKeyResult_,
                       [record](Delegate& d) { d.onZodeRer0ReturnInjectSessionKeyResult(record); });
}

void C::decodeUpdate0x91(const DecodedFrame& frame) {
    // Several commands are answered by this one reply, so the branch follows the name of the
    // command that was sent and not the name received.
    if (frame.sentName == "kCmdSet_OTA_0x90") {
        updateControllerState("update reply", kIdle);
        postToDelegate(Op::onZodeRer0ReturnOtaResult_,
                       [raw = frame.receivedPayload](Delegate& d) { d.onZodeRer0ReturnOtaResult(raw); });
    } else if (frame.sentName == "kCmdSet_KeyInjection_0x90") {
        // A key injection reply only frees the controller; no delegate call is made for it here.
        updateControllerState("key injection reply", kIdle);
    } else if (frame.sentName == "kCmdSet_InjectSessionKey_0x90") {
        updateControllerState("session key reply", kIdle);
        const FramePayload payload(frame.payload);
        // The length test comes first and guards both reads. Success needs at least six bytes,
        // 0xA8 at position 0 and 0x00 at position 5; anything else is reported as "Failed".
        const bool success = payload.has(6) && *payload.byteAt(0) == 0xA8 && *payload.byteAt(5) == 0x00;
        const Dictionary record = success ? keyResult(true, {}) : keyResult(false, Dictionary{{"errorMessage", "Failed"}});
        postToDelegate(Op::onZodeRer0ReturnInjectSessionKeyResult_,
                       [record](Delegate& d) { d.onZodeRer0ReturnInjectSessionKeyResult(record); });
    }
}

// ---------------------------------------------------------------- CAPKs, settings, printer

int C::readSettingStatusFor(int readerByte) {
    // The reader's byte is the index, so 1 gives 213 and 2 gives 212. Bytes outside the table also
    // give 212.
    static const int statuses[] = {211, 213, 212, 215};
    return readerByte >= 0 && readerByte <= 3 ? statuses[readerByte] : 212;
}

// This table has one more entry than the one for reading, and they part from byte 2 on: 2 is 214
// here but 212 there, and 3 is 212 here but 215 there. They cannot be shared.
int C::updateSettingStatusFor(int readerByte) {
    static const int statuses[] = {211, 213, 214, 212, 215};
    return readerByte >= 0 && readerByte <= 4 ? statuses[readerByte] : 212;
}

void C::decodeDeviceResult(const DecodedFrame& frame) {
    const std::string& name = frame.receivedName;
    const FramePayload payload(frame.payload);
    const std::string& text = frame.replyText;
    // These replies come in numbered blocks that must be collected first. Apart from printing, the
    // replies handled further down are complete in one frame.
    if (name == "kCmdSet_CAPK_getCAPKList_0x6F" || name == "kCmdSet_CAPK_getCAPKDetail_0x65" ||
        name == "kCmdSet_CAPK_getEmvReportList_0x6B" || name == "kCmdSet_CAPK_getEmvReport_0x6D")
        return decodeCapkBlock(frame);
    if (name == "kCmdSet_PrintCommand_0x5F") return decodePrintResult(frame);
    if (name == "kCmdSet_CAPK_findCAPKLocation_0x67") {
        stopTimerInAllThread();
        updateControllerState("CAPK location", kIdle);
        // The text is captured by copy and parsed only when the block runs on the main queue.
        postToDelegate(Op::onZodeRer0ReturnCAPKLocation_, [text](Delegate& d) {
            d.onZodeRer0ReturnCAPKLocation(EmvDevice3_MainController::sharedController()->CAPKUtility_findCAPKLocationString(text));
        });
    } else if (name == "kCmdSet_CAPK_updateCAPK_0x69") {
        stopTimerInAllThread();
        updateControllerState("CAPK update", kIdle);
        // Success is the exact text "00"; an empty or longer reply counts as a failed update.
        postToDelegate(Op::onZodeRer0ReturnUpdateCAPKResult_,
                       [ok = text == "00"](Delegate& d) { d.onZodeRer0ReturnUpdateCAPKResult(ok); });
    } else if (name == "kCmdSet_ReadTerminalSetting_0x49" || name == "kCmdSet_UpdateTerminalSetting_0x47") {
        const auto status = payload.byteAt(0);
        if (!status) return reportShortFrame(frame.cmdID);
        // The stop is queued on the channel's timer thread here, unlike the direct
        // stopTimerInAllThread in the neighbouring branches.
        channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "Timer_StopTimer");
        updateControllerState("terminal setting", kIdle);
        // A read reply carries the setting's value after the status byte, hence the text from
        // digit 2. An update reply is used for its status alone. Each has its own status table.
        if (name == "kCmdSet_ReadTerminalSetting_0x49")
            postToDelegate(Op::onZodeRer0ReturnReadTerminalSettingResult_tagValue_,
                           [number = readSettingStatusFor(*status), value = textFrom(text, 2)](Delegate& d) {
                               d.onZodeRer0ReturnReadTerminalSettingResult(number, value);
                           });
        else
            postToDelegate(Op::onZodeRer0ReturnUpdateTerminalSettingResult_,
                           [number = updateSettingStatusFor(*status)](Delegate& d) {
                               d.onZodeRer0ReturnUpdateTerminalSettingResult(number);
                           });
    } else if (name == "kCmdSet_EndPrinterOperation_0x5B") {
        ResetTimerAndResetTempData();
        postToDelegate(Op::onZodeRer0PrintDataEnd, [](Delegate& d) { d.onZodeRer0PrintDataEnd(); });
    } else if (name == "kCmdSet_RequestReceipt_0x59") {
        stopTimerInAllThread();
        if (!payload.has(2)) {
            postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                      "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 59");
            return;
        }
        const int number = *payload.byteAt(0);
        const int reprint = *payload.byteAt(1);
        // The reprint byte must be 0 or 1. Another value is reported as an error with its hex
        // code, such as 59-02, and is not taken as true.
        if (reprint > 1) {
            postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                      withByte("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 59-%02X", reprint));
            return;
        }
        postToDelegate(Op::onZodeRer0RequestPrintData_isReprint_,
                       [number, reprint](Delegate& d) { d.onZodeRer0RequestPrintData(number, reprint == 1); });
    }
}

void C::decodeCapkBlock(const DecodedFrame& frame) {
    const FramePayload payload(frame.payload);
    // A frame without both header bytes gets -1000 twice. Index and total are then equal, so it
    // passes for a last block, but a total below 1 can never be whole, and it ends in the length
    // error.
    const int total = payload.has(2) ? *payload.byteAt(0) : -1000;
    const int index = payload.has(2) ? *payload.byteAt(1) : -1000;
    // The wait starts anew with every block, to cover the arrival of the next one. It is stopped
    // once the last block is in.
    startWaitTimer(5.0);
    std::optional<std::string> joined;
    {
        // Reading the stored blocks, adding one and writing them back must not be split, or a
        // block handled at the same moment could be lost.
        std::lock_guard lock(data().mutex());
        // Block 1 starts an empty set, so parts of an earlier reply cannot leak into this one.
        // Parts are stored under their number, so a repeated block replaces its first copy and
        // does not double the text.
        Dictionary blocks = index == 1 ? Dictionary{} : data().tempCAPKResult();
        if (const std::string part = textFrom(frame.replyText, 4); !part.empty())
            blocks.set("CAPKBlock_" + std::to_string(index), part);
        data().setTempCAPKResult(blocks);
        // More blocks are due: the parts stay stored and the state is left alone until the last
        // number arrives.
        if (index != total) return;
        std::string text;
        bool whole = total >= 1;
        // Joining goes by number, not by arrival. If block 2 of 3 is absent, the loop stops at 2
        // and nothing is delivered. An empty part was never stored, so it counts as absent.
        for (int i = 1; i <= total && whole; ++i) {
            const auto part = blocks.text("CAPKBlock_" + std::to_string(i));
            if (part) text += part.value();
            else whole = false;
        }
        if (whole) joined = text;
    }
    stopTimerInAllThread();
    updateControllerState("CAPK reply", kIdle);
    const std::string& name = frame.receivedName;
    if (!joined) {
        // The last two characters of the name are the command code, so a broken CAPK list reply
        // ends in "6F".
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch " + name.substr(name.size() - 2));
        return;
    }
    const std::string text = *joined;
    // The controller is fetched inside each callback, so parsing the joined text also takes place
    // there and not in this decoder.
    const auto main = [] { return EmvDevice3_MainController::sharedController(); };
    if (name == "kCmdSet_CAPK_getCAPKList_0x6F")
        postToDelegate(Op::onZodeRer0ReturnCAPKList_,
                       [text, main](Delegate& d) { d.onZodeRer0ReturnCAPKList(main()->CAPKUtility_getCAPKListArray(text)); });
    else if (name == "kCmdSet_CAPK_getCAPKDetail_0x65")
        postToDelegate(Op::onZodeRer0ReturnCAPKDetail_, [text, main](Delegate& d) {
            d.onZodeRer0ReturnCAPKDetail(platform::ObjectRef(main()->CAPKUtility_getCAPKListDetailObject(text)));
        });
    else if (name == "kCmdSet_CAPK_getEmvReportList_0x6B")
        postToDelegate(Op::onZodeRer0ReturnEmvReportList_,
                       [text, main](Delegate& d) { d.onZodeRer0ReturnEmvReportList(main()->EmvReportUtility_getEmvReportDict(text)); });
    else
        postToDelegate(Op::onZodeRer0ReturnEmvReport_, [text](Delegate& d) { d.onZodeRer0ReturnEmvReport(text); });
}

void C::decodePrintResult(const DecodedFrame& frame) {
    const FramePayload payload(frame.payload);
    if (!payload.has(3)) return reportShortFrame(frame.cmdID);
    const int total = *payload.byteAt(0);
    const int block = *payload.byteAt(1);
    const int status = *payload.byteAt(2);
    const auto report = [this](int result) {
        postToDelegate(Op::onZodeRer0ReturnPrintResult_, [result](Delegate& d) { d.onZodeRer0ReturnPrintResult(result); });
    };
    // Status 2 ends the whole print job whatever the block number, so it is handled before any
    // block counting.
    if (status == 2) {
        ResetTimerAndResetTempData();
        report(208);
        return;
    }
    if (status != 0 && status != 1) {
        postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                  withByte("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 51-%02X", status));
        return;
    }
    const int result = status == 0 ? 206 : 207;
    int next = 0;
    {
        std::lock_guard lock(data().mutex());
        // Only the block in turn moves the index on. A repeated reply leaves next at 0, so the
        // following print block is not sent a second time.
        if (block == data().currSendPrinterSplittedDataIndex()) {
            next = block + 1;
            // Status 1 sets the index back to 1, the first print block. Here next only shows that
            // the reply was in turn: block 3 with status 1 stores 1, while next is 4 and leads to
            // the 207 report.
            data().setCurrSendPrinterSplittedDataIndex(status == 1 ? 1 : next);
        }
    }
    if (next > 0) {
        if (status == 1) {
            stopTimerInAllThread();
            report(207);
        } else {
            ZR0_sendCommand_sendPrintData(next);
        }
    }
    // A block with status 0 is reported only here, as 206, when its number equals the total.
    // Earlier ones just lead to the next send.
    if (block == total) {
        stopTimerInAllThread();
        report(result);
    }
}

}  // namespace trovix
