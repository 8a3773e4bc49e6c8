// EmvDevice3_ZIOldProtocl_MainController: the decoders of the replies to the
// host's device commands: device information (with the KSN round when it
// holds none), key serial numbers, the encrypted PIN and data, chip power,
// APDUs with their special check byte, the RUVAZ exchanges single and
// batch, terminal settings, and the CAPK and report replies in blocks. On
// "sendAndDecodeThread"; each ends in one delegate call, direct or through
// its delayed dispatcher. PIN blocks and key material reach no log line.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <cstdio>
#include <cstdlib>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;

namespace {
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kDelayRequest = 1003;
constexpr int kDelayDevice = 1004;
// The wait for the next block, started again with each one, not the limit for the whole reply.
constexpr double kCapkBlockWaitSeconds = 5.0;
constexpr double kBatchResultDelay = 0.6;
// Ends in a space because each caller adds its own number, which shows in the error text which
// length check failed.
const std::string kLengthError = "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch ";

// Callers with a single value pass 0 for the second; a format with one placeholder ignores the
// extra argument. Two full-size numbers and a dot fit in the 32 characters.
std::string printed(const char* format, int a, int b) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The terminal-setting status (a signed byte) as its result number.
int settingNumber(int status, bool isRead) {
    switch (status) {
        case 0: return 211;
        case 1: return 213;
        // Only status 2 depends on the direction. When reading, it gives the same 212 as an
        // unknown status; when updating, it has its own number.
        case 2: return isRead ? 212 : 214;
        default: return 212;
    }
}
}  // namespace

// Replaces a placeholder prefix of six characters by the first four of the EMV serial number and
// "01", so the length stays the same: "88888812345678901234" with an EMV number starting "FFFF"
// becomes "FFFF0112345678901234". A missing or very short EMV number leaves the PIN one unchanged.
void C::fixPinKsn(Dictionary& keys) {
    const std::string pin = keys.textOr("pinKsn");
    const std::string emv = keys.textOr("emvKsn");
    if (pin.rfind("888888", 0) != 0 || emv.size() < 4) return;
    keys.set("pinKsn", emv.substr(0, 4) + "01" + pin.substr(6));
}

// ---------------------------------------------------------------- device information and KSNs

void C::decodeDeviceInfo(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    // Bytes up to index 11 are read below without further checks, so at least 12 are required.
    // Everything later is optional and tested on its own.
    if (p.size() <= 11) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "2");
        return;
    }
    const Bytes& b = p.bytes();
    const std::size_t n = b.size();
    Dictionary info;
    // An unknown code leaves the three track entries out altogether, so absent means not known and
    // is different from false.
    switch (b[1]) {
        case 0x0C: info = Dictionary{{"isSupportedTrack1", true}, {"isSupportedTrack2", true}, {"isSupportedTrack3", false}}; break;
        case 0x7B: info = Dictionary{{"isSupportedTrack1", true}, {"isSupportedTrack2", true}, {"isSupportedTrack3", true}}; break;
        case 0x17: info = Dictionary{{"isSupportedTrack1", false}, {"isSupportedTrack2", true}, {"isSupportedTrack3", true}}; break;
        default: break;
    }
    info.set("hardwareVersion", printed("%d.%d", b[2], b[3]));
    // The second number has two digits here but not in the hardware version: 1 and 5 give "1.05"
    // here and "1.5" there.
    info.set("bootloaderVersion", printed("%d.%02d", b[4], b[5]));
    const int major = b[6];
    const int minor = b[7];
    std::string firmware = printed("%d.%d", major, minor);
    // A zero byte holds the place of a suffix the firmware has none of.
    if (n > 12 && b[12] != 0) {
        // Versions above 8.2 get a dot before the suffix: with the byte 41 hex, 8.2 becomes "8.2A"
        // and 8.3 becomes "8.3.A".
        const bool above82 = major > 8 || (major == 8 && minor > 2);
        firmware += (above82 ? "." : "") + std::string(1, static_cast<char>(b[12]));
    }
    const bool isCharging = b[9] != 0;
    info.set("isUsbConnected", b[8] != 0);
    info.set("isCharging", isCharging);
    char level[16];
    // Bytes 10 and 11 form one reading, high byte first, scaled to volts. Dividing by 5.0 first
    // keeps the sum in floating point. A reading of 15000 gives "3.226".
    std::snprintf(level, sizeof level, "%.3f", ((b[10] << 8) | b[11]) / 5.0 * 3.0 / 4096.0 * 69.0 / 47.0);
    info.set("batteryLevel", std::string(level));
    // While charging the percentage is an empty text, but the level is still given. The rounded
    // text is used for the lookup, so both entries rest on the same number.
    info.set("batteryPercentage", isCharging ? std::string() : batteryVoltageToPercentage(Value(std::string(level))));
    if (n > 13) info.set("isSupportedNfc", (b[13] & 0x10) != 0);
    // Three serial numbers of 10 bytes and a uid of 12 follow the first 14 bytes, 14 + 42 = 56. A
    // shorter reply has none of them and leads to the KSN round at the end.
    const bool hasKeys = n >= 56;
    if (hasKeys) {
        info.set("pinKsn", *p.hexAt(14, 10));
        info.set("trackKsn", *p.hexAt(24, 10));
        info.set("emvKsn", *p.hexAt(34, 10));
        info.set("uid", *p.hexAt(44, 12));
        fixPinKsn(info);
    }
    // The serial number block starts 8 bytes after the part before it: after byte 56 with keys,
    // after byte 14 without.
    const std::size_t o = hasKeys ? 64 : 22;
    std::string csn;
    // The position of the firmware build byte; none before the serial number
    // (byte 0 is no build number).
    std::optional<std::size_t> build;
    if (n >= o + 10) {
        csn = *p.hexAt(o, 10);
        build = o + 10;
        // A length byte may follow the ten-byte serial number, with a longer one behind it that
        // replaces it. With keys and a length of 4, the length is at 74, the number at 75 to 78
        // and the build byte at 79. If the announced bytes are not all there, the ten-byte number
        // stays and the build byte is looked for right after the length.
        if (const auto longer = p.byteAt(o + 10)) {
            build = o + 11;
            if (n >= o + 11 + *longer) {
                build = o + 11 + *longer;
                if (*longer > 0) csn = *p.hexAt(o + 11, *longer);
            }
        }
    }
    if (!csn.empty()) info.set("csn", csn);
    // The suffix byte is printed in hex and read back as decimal digits: 06 gives 6 and 41 gives
    // 41, while 0A stops at the letter and gives 0.
    const int suffixDigits = n > 12 ? std::atoi(printed("%02X", b[12], 0).c_str()) : 0;
    // The build byte is shown from version 8.4 on, and for 8.3 only when the suffix number is
    // above 5.
    const bool hasBuild = major >= 9 || (major == 8 && minor >= 4) || (major == 8 && minor == 3 && n > 12 && suffixDigits > 5);
    if (build && n > *build && hasBuild) firmware += printed(".%02X", b[*build], 0);
    info.set("firmwareVersion", firmware);
    // Read before the dictionary is moved into the store, since it cannot be relied on after that.
    const bool hasEmvKsn = info.contains("emvKsn");
    data().setTempDeviceInfoResultDict(std::move(info));
    // A presence probe ends here even without key serial numbers: any full reply proves the device
    // is there, so no KSN round is started.
    if (data().getDeviceInfoFlag_isDeviceHere()) {
        data().setGetDeviceInfoFlag_isDeviceHere(false);
        performDispatcher("performSelector_onDeviceHere", kDelayDevice);
    } else if (hasEmvKsn) {
        data().setGetDeviceInfoFlag_isGetDeviceInfoWithGetKsn(false);
        performDispatcher("performSelector_onReturnDeviceInfo", kDelayDevice);
    } else {
        // The key serial numbers complete the device information.
        data().setGetDeviceInfoFlag_isGetDeviceInfoWithGetKsn(true);
        getKsn();
    }
}

void C::decodeKsn(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    updateControllerState("decodeKsn", kIdle);
    // Read and cleared at once, before the length check, so a reply that is too short cannot leave
    // the flag set for a later plain KSN request.
    const bool completesDeviceInfo = data().getDeviceInfoFlag_isGetDeviceInfoWithGetKsn();
    data().setGetDeviceInfoFlag_isGetDeviceInfoWithGetKsn(false);
    // Three serial numbers of 10 bytes and the uid of 12 need 42 bytes. The csn after them is
    // optional and becomes empty text when it is missing.
    if (p.size() <= 41) {
        data().setTempKsnResultDict({});
        // A device-information request still ends with its device information.
        performDispatcher(completesDeviceInfo ? "performSelector_onReturnDeviceInfo" : "performSelector_onReturnKsn",
                          kDelayDevice);
        return;
    }
    Dictionary keys{{"pinKsn", *p.hexAt(0, 10)},
                    {"trackKsn", *p.hexAt(10, 10)},
                    {"emvKsn", *p.hexAt(20, 10)},
                    {"uid", *p.hexAt(30, 12)},
                    {"csn", p.hexAt(42, 10).value_or("")}};
    // Byte 52 holds the length of a longer csn, which replaces the ten-byte one only when all its
    // bytes have arrived.
    if (const auto longer = p.byteAt(52); longer && p.has(53 + static_cast<std::size_t>(*longer)))
        keys.set("csn", *p.hexAt(53, *longer));
    // Corrected before storing, so the KSN result and the completed device information show the
    // same PIN serial number.
    fixPinKsn(keys);
    data().setTempKsnResultDict(keys);
    if (completesDeviceInfo) {
        Dictionary info = data().tempDeviceInfoResultDict();
        info.merge(keys);
        data().setTempDeviceInfoResultDict(std::move(info));
        performDispatcher("performSelector_onReturnDeviceInfo", kDelayDevice);
    } else {
        performDispatcher("performSelector_onReturnKsn", kDelayDevice);
    }
}

// ---------------------------------------------------------------- encryption

void C::decodeEncryptPin(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    updateControllerState("decodeEncryptPin", kIdle);
    // The command's clear PIN and PAN are no longer needed.
    wipeCommandData();
    if (p.size() != 18) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "41");
        return;
    }
    // The reply holds the 10-byte KSN first and the 8-byte PIN block after it, but the callback
    // takes the block first. Both travel inside the posted call, so nothing is left in the shared
    // store.
    postToDelegate(Op::onZodIdiza0ReturnEncryptPinResult_ksn_,
                   [epb = *p.hexAt(10, 8), ksn = *p.hexAt(0, 10)](Delegate& d) { d.onZodIdiza0ReturnEncryptPinResult(epb, ksn); });
}

void C::decodeEncryptData(const std::string&, const Payload& p, const std::string&) {
    const auto total = p.byteAt(0);
    const auto index = p.byteAt(1);
    // The first piece needs 12 bytes: total, index and the ten-byte KSN. Later pieces carry no KSN
    // and need only the first two.
    if (!total || !index || (*index == 1 && !p.has(12))) {
        reportDataLengthNotMatch(0x43);
        return;
    }
    // Only the awaited piece is added. A repeated one is passed over, or its data would appear
    // twice in the result.
    if (*index == data().currSendEncryptDataIndex()) {
        const int next = *index + 1;
        {
            std::lock_guard lock(data().mutex());
            data().setCurrSendEncryptDataIndex(next);
            // The first piece sets the KSN and replaces the result; the later ones append to it,
            // in the order they were asked for.
            if (*index == 1) {
                data().setTempEncryptDataKsn(*p.hexAt(2, 10));
                data().setTempEncryptDataResult(*p.hexAt(12));
            } else {
                data().setTempEncryptDataResult(data().tempEncryptDataResult() + *p.hexAt(2));
            }
        }
        // Also called after the last piece, where the number is one past the stored chunks and
        // sendChunk returns without sending.
        sendCommand_encryptData(next);
    }
    // The last piece ends the exchange, whether or not its index was the one awaited.
    if (*index == *total) {
        stopTimerInAllThread();
        performDispatcher("performSelector_onReturnEncryptDataResult", kDelayRequest);
    }
}

// ---------------------------------------------------------------- chip card and APDUs

void C::decodePowerOnIcc(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    updateControllerState("decodePowerOnIcc", kIdle);
    // An empty reply means the chip did not power on. It is delivered as a failed result with
    // empty values, not as a communication error.
    if (p.size() == 0) {
        postQuietStop();
        postToDelegate(Op::onZodIdiza0ReturnPowerOnIccResult_ksn_atr_atrLength_,
                       [](Delegate& d) { d.onZodIdiza0ReturnPowerOnIccResult(false, std::string(), std::string(), 0); });
        return;
    }
    if (p.size() < 12) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "4");
        return;
    }
    // High byte first, after the ten KSN bytes: 00 13 is 19. The number is passed on as the reader
    // sent it and not compared with the ATR bytes that follow.
    const int atrLength = (p.bytes()[10] << 8) | p.bytes()[11];
    postToDelegate(Op::onZodIdiza0ReturnPowerOnIccResult_ksn_atr_atrLength_,
                   [ksn = *p.hexAt(0, 10), atr = *p.hexAt(12), atrLength](Delegate& d) {
                       d.onZodIdiza0ReturnPowerOnIccResult(true, ksn, atr, atrLength);
                   });
}

void C::decodePowerOffIcc(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    // Tested before the state changes, because a reply without a status byte is reported as an
    // error. A status of zero means the power is off.
    const auto status = p.byteAt(0);
    if (!status) {
        reportDataLengthNotMatch(0x29);
        return;
    }
    updateControllerState("decodePowerOffIcc", kIdle);
    postToDelegate(Op::onZodIdiza0ReturnPowerOffIccResult_,
                   [ok = *status == 0](Delegate& d) { d.onZodIdiza0ReturnPowerOffIccResult(ok); });
}

void C::decodeApdu(const std::string&, const Payload& p, const std::string& replyText) {
    // The command's timer: an empty reply comes without the join, which stops it.
    stopTimerInAllThread();
    updateControllerState("decodeApdu", kIdle);
    // Read once here and carried into the posted block, so a sendApdu call made before delivery
    // cannot change the form of this result.
    const bool withPkcs7 = data().isSendApduWithPkcs7();
    // The operation named and the callback made follow the same condition and must be changed
    // together. The padded form is used when the command asked for it or when the reply is marked
    // as padded.
    auto deliver = [this, withPkcs7](bool ok, const std::string& apdu, int length, bool asPkcs7) {
        postToDelegate(asPkcs7 || withPkcs7 ? Op::onZodIdiza0ReturnApduResultWithPkcs7Padding_apdu_
                                            : Op::onZodIdiza0ReturnApduResult_apdu_apduLength_,
                       [ok, apdu, length, asPkcs7, withPkcs7](Delegate& d) {
                           data().setCurrCmdBlockNum_OldProtocol(-10000);
                           if (asPkcs7 || withPkcs7)
                               d.onZodIdiza0ReturnApduResultWithPkcs7Padding(ok, apdu);
                           else
                               d.onZodIdiza0ReturnApduResult(ok, apdu, length);
                       });
    };
    // An empty reply is a failed APDU and goes to the delegate as such; only a damaged one is
    // reported as an error.
    if (p.size() == 0 || replyText.empty()) {
        deliver(false, "", 0, false);
        return;
    }
    const Bytes reply = channel()->hexStringToBytes(replyText);
    // Two length bytes and the check byte are the least a reply can have. This also keeps the
    // substr below from counting below zero.
    if (reply.size() < 3) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "79");
        return;
    }
    if (!channel()->validateSpCrc(reply)) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "7");
        return;
    }
    const int length = (reply[0] << 8) | reply[1];
    // Cuts the four characters of the length in front and the two of the check byte at the end,
    // six in all: a reply of "0002", "9000" and a check byte leaves "9000". The length is passed
    // on with its mark bits still in it.
    const std::string apdu = replyText.substr(4, replyText.size() - 6);
    // Lengths 0x8000 to 0xBFFF mark a padded reply.
    deliver(true, apdu, length, (length & 0xC000) == 0x8000);
}

void C::decodeRuvazExchange(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    updateControllerState("decodeRuvazExchange", kIdle);
    const auto type = p.byteAt(0);
    const auto length = p.byteAt(1);
    if (!type || !length) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "77-01");
        return;
    }
    // Gives nothing when fewer bytes arrived than the length byte announces, so a cut-off response
    // is refused.
    const auto response = p.hexAt(2, *length);
    if (!response) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "77-02");
        return;
    }
    if (*type == 0x1B) {
        postToDelegate(Op::onZodIdiza0ReturnRuvazExchangeApduResult_,
                       [text = *response](Delegate& d) { d.onZodIdiza0ReturnRuvazExchangeApduResult(text); });
        return;
    }
    if (*type != 0x21) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + "77-03");
        return;
    }
    // A lock that can be released early, because sendOneCommandFromBatch takes the same mutex
    // itself and the count and the result must be stored before it runs.
    std::unique_lock lock(data().mutex());
    const int received = data().currNumOfReceicedBatch() + 1;
    data().setCurrNumOfReceicedBatch(received);
    Dictionary results = data().batchResponseResultDict();
    results.set(data().currKeyOfSentBatch(), Value(*response));
    data().setBatchResponseResultDict(results);
    // The total was fixed when the batch began. With three entries, the first and second replies
    // send the next APDU and the third one ends the batch.
    if (received != data().totalNumberOfBatch()) {
        lock.unlock();
        sendOneCommandFromBatch("kCmdSet_ExchangeApdu_0x76");
        return;
    }
    // The store can be cleared now because the results live on in the local copy, which is handed
    // over as the argument of the delayed call.
    data().clearBatchDataTempValue();
    lock.unlock();
    auto queue = platform::Scheduler::current()->currentQueue();
    // Without a current queue the delayed call goes to the decoding thread, so the result is still
    // delivered.
    if (!queue) queue = channel()->sendAndDecodeThread();
    queue->postNamedAfter(platform::durationFromSeconds(kBatchResultDelay), *this,
                          "performSelector_onZodIdiza0ReturnRuvazBatchExchangeApduResult:", Value(results));
}

// ---------------------------------------------------------------- terminal settings

void C::decodeTerminalSetting(const std::string& receivedName, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    const auto status = p.byteAt(0);
    if (!status) {
        // The error carries the number of the reply that was too short: 49 hex for reading, 47 hex
        // for updating.
        reportDataLengthNotMatch(receivedName == "kCmdSet_ReadTerminalSetting_0x49" ? 0x49 : 0x47);
        return;
    }
    updateControllerState("decodeTerminalSetting", kIdle);
    // Taken as signed, so FF is -1 and falls to the default number with the other unknown values.
    const int signedStatus = static_cast<std::int8_t>(*status);
    if (receivedName == "kCmdSet_ReadTerminalSetting_0x49") {
        // Everything after the status byte is the tag value. It is passed on whatever the status
        // says, so the delegate has to look at the number first.
        postToDelegate(Op::onZodIdiza0ReturnReadTerminalSettingResult_tagValue_,
                       [n = settingNumber(signedStatus, true), value = *p.hexAt(1)](Delegate& d) {
                           d.onZodIdiza0ReturnReadTerminalSettingResult(n, value);
                       });
    } else {
        postToDelegate(Op::onZodIdiza0ReturnUpdateTerminalSettingResult_,
                       [n = settingNumber(signedStatus, false)](Delegate& d) { d.onZodIdiza0ReturnUpdateTerminalSettingResult(n); });
    }
}

// ---------------------------------------------------------------- CAPKs and EMV reports

void C::decodeCapkBlocks(const std::string& receivedName, const Payload& p, const std::string&) {
    // Started again for each block, so a long reply may take more than five seconds in all as long
    // as no single gap does.
    startWaitTimer(kCapkBlockWaitSeconds);
    const auto total = p.byteAt(0);
    const auto index = p.byteAt(1);
    // The last two characters of the name are the reply number in hex. They serve as the error
    // number and choose the callback below, so received names must keep that ending.
    const std::string id = receivedName.substr(receivedName.size() - 2);
    if (!total || !index) {
        reportDataLengthNotMatch(static_cast<int>(std::strtol(id.c_str(), nullptr, 16)));
        return;
    }
    std::unique_lock lock(data().mutex());
    // Block 1 starts an empty set, so blocks of a broken earlier reply do not mix with this one.
    Dictionary blocks = *index == 1 ? Dictionary{} : data().tempCAPKResult();
    // A repeated block replaces the earlier one.
    blocks.set("CAPKBlock_" + std::to_string(*index), Value(*p.hexAt(2)));
    data().setTempCAPKResult(blocks);
    // The set is stored and the wait timer keeps running for the next block. Only the block whose
    // index equals the total goes on to the joining.
    if (*index != *total) return;
    lock.unlock();
    stopTimerInAllThread();
    updateControllerState("decodeCapkBlocks", kIdle);
    std::string text;
    // Joined by number, not by order of arrival. With a total of 3 and only blocks 1 and 3
    // present, the gap at 2 ends the reply with an error and no shortened text is delivered.
    for (int i = 1; i <= *total; ++i) {
        const std::string* block = blocks.get("CAPKBlock_" + std::to_string(i)) ? blocks.get("CAPKBlock_" + std::to_string(i))->ifText() : nullptr;
        if (!block) {
            resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, kLengthError + id);
            return;
        }
        text += *block;
    }
    data().setTempCAPKResult({});
    // The controller is looked up when the callback runs. The list, detail and report-list texts
    // are parsed there too, in the posted block and not on the decoding thread.
    auto main = [] { return EmvDevice3_MainController::sharedController(); };
    if (id == "61") {
        postToDelegate(Op::onZodIdiza0ReturnCAPKList_,
                       [text, main](Delegate& d) { d.onZodIdiza0ReturnCAPKList(main()->CAPKUtility_getCAPKListArray(text)); });
    } else if (id == "65") {
        postToDelegate(Op::onZodIdiza0ReturnCAPKDetail_, [text, main](Delegate& d) {
            d.onZodIdiza0ReturnCAPKDetail(main()->CAPKUtility_getCAPKListDetailObject(text));
        });
    } else if (id == "6B") {
        postToDelegate(Op::onZodIdiza0ReturnEmvReportList_,
                       [text, main](Delegate& d) { d.onZodIdiza0ReturnEmvReportList(main()->EmvReportUtility_getEmvReportDict(text)); });
    } else {
        postToDelegate(Op::onZodIdiza0ReturnEmvReport_, [text](Delegate& d) { d.onZodIdiza0ReturnEmvReport(text); });
    }
}

void C::decodeCapkLocation(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    updateControllerState("decodeCapkLocation", kIdle);
    // The whole payload is the answer, with no total or index in front, so the block store is not
    // used.
    postToDelegate(Op::onZodIdiza0ReturnCAPKLocation_, [text = *p.hexAt(0)](Delegate& d) {
        d.onZodIdiza0ReturnCAPKLocation(EmvDevice3_MainController::sharedController()->CAPKUtility_findCAPKLocationString(text));
    });
}

void C::decodeUpdateCapk(const std::string&, const Payload& p, const std::string&) {
    stopTimerInAllThread();
    updateControllerState("decodeUpdateCapk", kIdle);
    // Success means a payload of exactly one zero byte; a longer one counts as failed even if it
    // starts with zero.
    postToDelegate(Op::onZodIdiza0ReturnUpdateCAPKResult_,
                   [ok = *p.hexAt(0) == "00"](Delegate& d) { d.onZodIdiza0ReturnUpdateCAPKResult(ok); });
}

}  // namespace trovix
