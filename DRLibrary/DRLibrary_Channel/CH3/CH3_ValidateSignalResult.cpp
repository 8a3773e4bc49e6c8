/*
 * Checks one received frame at a time against the legacy or the C11 layout and keeps the outcome
 * for readers. A check starts with beginCheck, which wipes the previous outcome, then stores the
 * payload or result record, and ends in TriggerKvo_ValidateFinished, which sets the state and runs
 * the observer. Results must be stored before that last call, because the observer may read them
 * at once. Some frames are dropped on purpose: the state then stays CH3_ValidationState_None and
 * the observer is not called. In layouts with a length field, bytes 2 and 3 hold it, high byte
 * first, the payload starts at byte 4 and a CRC-8 follows.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <algorithm>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using Keys = CH3_ReceivedFrameDictionary;

namespace {

// CRC-8 over the first count bytes, clipped to the size of data. The expected CRC stands right
// after those bytes, so callers compare with data[count] and must first make sure that index
// exists.
std::uint8_t crcOf(const Bytes& data, std::size_t count) {
    return CH3_getCRC8_CCITT(data.data(), static_cast<int>(std::min(count, data.size())));
}

}  // namespace

const Bytes& CH3_ValidateSignalResult::startUpAnswer() {
    static const Bytes answer{0x66, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xBD};
    return answer;
}

void CH3_ValidateSignalResult::setObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Drops the payload, record, state and debug text of the earlier frame, so a frame that fails or
// is dropped cannot show old data. cCmdID_ and cResendByte_ are not reset. Takes the lock itself,
// so callers must not hold it.
void CH3_ValidateSignalResult::beginCheck(const Bytes& data) {
    std::lock_guard lock(mutex_);
    commandDataResult_.clear();
    commandDataResultDict_.reset();
    objCmdOrAckValidateStatus_ = CH3_ValidationState_None;
    // The texts of the frame are written when read, not per frame.
    currReceivedBytes_.assign(data.begin(), data.end());
    hasReceivedFrame_ = true;
    Debug_ReceivedHexString_.reset();
}

// Builds the shared record before locking; a reader still holding the previous record keeps it
// alive through its own shared_ptr.
void CH3_ValidateSignalResult::setResultDict(Dictionary dict) {
    auto shared = std::make_shared<const Dictionary>(std::move(dict));
    std::lock_guard lock(mutex_);
    commandDataResultDict_ = std::move(shared);
}

// The first byte picks the layout: 66 is accepted whole, F1 has two payload bytes and its CRC at
// byte 3, other commands carry a length field. Empty input returns before beginCheck, so the
// previous result and state remain.
void CH3_ValidateSignalResult::validateSignalResult_C05(const Bytes& data) {
    if (data.empty()) return;
    beginCheck(data);
    const std::uint8_t cmd = data[0];
    {
        std::lock_guard lock(mutex_);
        cCmdID_ = cmd;
    }
    if (cmd == 0x66) {  // the Bluetooth start-up answer
        {
            std::lock_guard lock(mutex_);
            commandDataResult_ = data;
        }
        TriggerKvo_ValidateFinished(CH3_ValidationState_Accepted);
        return;
    }

    std::size_t crcAt = 0;
    Bytes payload;
    bool special = false;
    if (cmd == 0xF1) {
        if (data.size() <= 3) {  // "GALog_DLNM_C05_1"
            TriggerKvo_ValidateFinished(CH3_ValidationState_LengthError);
            return;
        }
        crcAt = 3;
        payload.assign(data.begin() + 1, data.begin() + 3);
    } else {
        // A frame too short to hold its length field is a length error too.
        if (data.size() < 4) {
            TriggerKvo_ValidateFinished(CH3_ValidationState_LengthError);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            cResendByte_ = data[1];
        }
        const std::size_t length = static_cast<std::size_t>(data[2]) * 256 + data[3];
        // Also guards the read of data[crcAt]: with length 2 the CRC sits at index 6, so 7 bytes
        // are needed and 6 give a length error.
        if (length + 4 >= data.size()) {
            TriggerKvo_ValidateFinished(CH3_ValidationState_LengthError);
            return;
        }
        crcAt = length + 4;
        // Commands 27 and 43 count a special check byte in their length. With length 5 the payload
        // is bytes 4 to 7, the check byte is byte 8 and the CRC byte 9. Without the length > 0
        // test, payloadEnd could fall before the payload's start.
        special = (cmd == 0x27 || cmd == 0x43) && length > 0;
        const std::size_t payloadEnd = special ? length + 3 : length + 4;
        payload.assign(data.begin() + 4, data.begin() + static_cast<std::ptrdiff_t>(payloadEnd));
    }

    if (crcOf(data, crcAt) != data[crcAt]) {
        // A stuffed frame that is still incomplete is dropped without a state.
        if (cmd == 0xAA) return;
        TriggerKvo_ValidateFinished(CH3_ValidationState_CrcError);  // "GALog_CHS_C05"
        return;
    }
    if (special && !payload.empty()) {
        // The check byte goes last, after the payload it belongs to. With length 1 the payload is
        // empty and this test is skipped.
        Bytes checked = payload;
        checked.push_back(data[crcAt - 1]);
        if (!CH3_FrameChecks::validateSpCrc(checked)) {  // "GALog_CHS_CGC_5"
            TriggerKvo_ValidateFinished(CH3_ValidationState_LengthError);
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        commandDataResult_ = payload;
    }
    TriggerKvo_ValidateFinished(CH3_ValidationState_Accepted);
}

// The length is clipped to the input's size, and the test below leaves at least one byte for
// data[0]. cResendByte_ is not written here, and a wrong CRC is reported for AA frames too.
void CH3_ValidateSignalResult::validateSignalResult_C05_WithoutSpecialChecking(int length, const Bytes& input) {
    if (length <= 0 || input.empty()) return;
    const Bytes data(input.begin(),
                     input.begin() + std::min<std::ptrdiff_t>(length, static_cast<std::ptrdiff_t>(input.size())));
    beginCheck(data);
    const std::uint8_t cmd = data[0];
    {
        std::lock_guard lock(mutex_);
        cCmdID_ = cmd;
    }
    std::size_t crcAt = 0;
    Bytes payload;
    if (cmd == 0xF1) {
        if (data.size() <= 3) {
            TriggerKvo_ValidateFinished(CH3_ValidationState_LengthError);  // "GALog_DLNM_C05_2_Sp"
            return;
        }
        crcAt = 3;
        payload.assign(data.begin() + 1, data.begin() + 3);
    } else {
        const std::size_t len = data.size() >= 4 ? static_cast<std::size_t>(data[2]) * 256 + data[3] : 0;
        if (data.size() < 4 || len + 4 >= data.size()) {
            TriggerKvo_ValidateFinished(CH3_ValidationState_LengthError);  // "GALog_DLNM_C05_2_Sp"
            return;
        }
        crcAt = len + 4;
        payload.assign(data.begin() + 4, data.begin() + static_cast<std::ptrdiff_t>(len + 4));
    }
    if (crcOf(data, crcAt) != data[crcAt]) {
        TriggerKvo_ValidateFinished(CH3_ValidationState_CrcError);  // "GALog_CHS_C05_2_Sp"
        return;
    }
    {
        std::lock_guard lock(mutex_);
        commandDataResult_ = payload;
    }
    TriggerKvo_ValidateFinished(CH3_ValidationState_Accepted);
}

// The tests run from the most specific pattern to the general layout, so their order decides how a
// frame is read. Errors are reported as CH3_ValidationState_C11Result as well; the keys in the
// record tell them from accepted frames.
int CH3_ValidateSignalResult::validateSignalResult_C11(const Bytes& data, bool) {
    if (data.empty()) return 0;
    beginCheck(data);
    const std::size_t n = data.size();

    // A card-swipe packet.
    if ((n > 11 && data[0] == 0xF1 && crcOf(data, 11) == data[11]) ||
        (n > 14 && data[0] == 0xF2 && crcOf(data, 14) == data[14])) {
        setResultDict({{Keys::SwitchAPI_isSwiperCommand, true}});
        TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
        return 0;
    }
    // Must come before the length test: read as a C11 frame, the bytes 00 3F would announce 63
    // bytes, and the ten-byte answer would be dropped.
    const Bytes& startUp = startUpAnswer();
    if (n >= startUp.size() && std::equal(startUp.begin(), startUp.end(), data.begin())) {
        setResultDict({{Keys::SwitchAPI_isBT0x66StartUpResponse, true}});
        TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
        return 0;
    }
    if (isOldCommandProtocolPrefix(data)) {
        // An invalid legacy frame is dropped without a state.
        if (isValidOldCommandProtocol(data)) {
            // The record holds the frame as received, stuffing included; isValidOldCommandProtocol
            // unstuffs only its own copy.
            setResultDict(
                {{Keys::SwitchAPI_OldCommandData, data}, {Keys::SwitchAPI_isReceivedOldFirmwareCommand, true}});
            TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
        }
        return 0;
    }
    if (n <= 4) {
        setResultDict({{Keys::ChannelValidationError, Keys::ChannelValidationError_Format}});
        TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
        return 0;
    }
    const std::size_t length = static_cast<std::size_t>(data[2]) * 256 + data[3];
    // An announced length beyond the input: dropped, the command timer deals with it.
    if (length + 4 >= n) return 0;
    if (length + 5 > n) {
        setResultDict({{Keys::ChannelValidationError, Keys::ChannelValidationError_Length}});
        TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
        return 0;
    }
    if (crcOf(data, length + 4) != data[length + 4]) {
        setResultDict({{Keys::ChannelValidationError, Keys::ChannelValidationError_Crc}});
        TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
        return 0;
    }
    const std::uint8_t status = data[0];
    const std::uint8_t block = data[1];
    // Byte 0 mixes flags and status, byte 1 holds two block numbers. For C1 31, isResend and
    // isEnabledChannelEncryption are true, channelStatus is 1, maxBlockIndex 3 and
    // currentBlockIndex 1.
    Dictionary record;
    record.set(Keys::firstByte, static_cast<int>(status));
    record.set(Keys::isResend, (status & 0x40) != 0);
    record.set(Keys::isEnabledChannelEncryption, (status & 0x80) != 0);
    record.set(Keys::maxBlockIndex, static_cast<int>(block >> 4));
    record.set(Keys::currentBlockIndex, static_cast<int>(block & 0x0F));
    record.set(Keys::channelStatus, static_cast<int>(status & 0x07));
    record.set(Keys::channelDataLength, static_cast<int>(length));
    record.set(Keys::channelData, Bytes(data.begin() + 4, data.begin() + static_cast<std::ptrdiff_t>(4 + length)));
    record.set(Keys::wholeReceivedData, data);
    setResultDict(std::move(record));
    TriggerKvo_ValidateFinished(CH3_ValidationState_C11Result);
    return 0;
}

void CH3_ValidateSignalResult::validateSignalResult_BT2WithoutCommandProtocol(const Bytes& data) {
    beginCheck(data);
    setResultDict({{Keys::isSendBT2DataWithoutCommandProtocol, true}, {Keys::BT2Data, data}});
    TriggerKvo_ValidateFinished(CH3_ValidationState_Accepted);
}

// Adds four header bytes and one CRC byte to the announced length: 01 02 in bytes 2 and 3 gives
// 258 + 5 = 263.
int CH3_ValidateSignalResult::getExpectedCommandLength_C11(const Bytes& data) {
    if (data.size() < 4) return 0;
    return data[2] * 256 + data[3] + 5;
}

// 51 and 4E decide on one byte; AA and F1 need the second, so either of them alone answers false.
bool CH3_ValidateSignalResult::isOldCommandProtocolPrefix(const Bytes& data) {
    if (data.empty()) return false;
    if (data[0] == 0x51 || data[0] == 0x4E) return true;
    if (data.size() < 2) return false;
    return (data[0] == 0xAA && (data[1] == 0xF1 || data[1] == 0x51)) || (data[0] == 0xF1 && data[1] == 0x50);
}

Bytes CH3_ValidateSignalResult::unescapeStuffedBytes(const Bytes& data) {
    Bytes out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == 0xCC && i + 1 < data.size() &&
            (data[i + 1] == 0xCC || data[i + 1] == 0xBB || data[i + 1] == 0xAA)) {
            // Skipping the escaped byte keeps it from starting another pair: CC CC BB becomes CC
            // BB.
            out.push_back(data[++i]);
        } else {
            out.push_back(data[i]);
        }
    }
    return out;
}

Bytes CH3_ValidateSignalResult::removeByteStuffing(const Bytes& data) {
    if (data.empty() || data[0] != 0xAA) return data;
    Bytes out = unescapeStuffedBytes(data);
    // Unstuffing comes before the cut: AA 51 CC BB 02 BB becomes AA 51 BB 02 BB, then 51 BB 02.
    if (out.size() >= 4) out = Bytes(out.begin() + 1, out.end() - 1);
    return out;
}

bool CH3_ValidateSignalResult::isValidOldCommandProtocol(const Bytes& input) {
    if (input.empty()) return true;
    const Bytes data = removeByteStuffing(input);
    if (data.empty()) return false;
    if (data[0] == 0xF1) {
        if (data.size() < 4) return false;
        return crcOf(data, 3) == data[3];  // else "GALog_CHS_CGC_11"
    }
    if (data.size() < 4) return false;
    const std::size_t length = static_cast<std::size_t>(data[2]) * 256 + data[3];
    if (length + 4 >= data.size()) {
        // Only an Init answer 51 that lacks one byte is checked, its CRC at Len + 3.
        if (data[0] == 0x51 && data.size() == length + 4) return crcOf(data, length + 3) == data[length + 3];
        return false;
    }
    return crcOf(data, length + 4) == data[length + 4];
}

void CH3_ValidateSignalResult::clearTempResult() {
    std::lock_guard lock(mutex_);
    commandDataResult_.clear();
    commandDataResultDict_.reset();
}

void CH3_ValidateSignalResult::TriggerKvo_ValidateFinished(int state) {
    std::function<void()> observer;
    {
        std::lock_guard lock(mutex_);
        objCmdOrAckValidateStatus_ = state;
        // The copy lets the observer run after the lock is released. mutex_ is not recursive, so
        // an observer calling a getter under the lock would deadlock.
        observer = observer_;
    }
    if (observer) observer();
}

int CH3_ValidateSignalResult::getCmdOrAckValidationState() const {
    std::lock_guard lock(mutex_);
    return objCmdOrAckValidateStatus_;
}

void CH3_ValidateSignalResult::SetCmdOrAckValidationState(int state) {
    std::lock_guard lock(mutex_);
    objCmdOrAckValidateStatus_ = state;
}

std::string CH3_ValidateSignalResult::currReceivedByteStr() const {
    std::lock_guard lock(mutex_);
    return platform::hexFromBytes(currReceivedBytes_);
}

std::uint8_t CH3_ValidateSignalResult::cCmdID() const {
    std::lock_guard lock(mutex_);
    return cCmdID_;
}

std::uint8_t CH3_ValidateSignalResult::cResendByte() const {
    std::lock_guard lock(mutex_);
    return cResendByte_;
}

Bytes CH3_ValidateSignalResult::commandDataResult() const {
    std::lock_guard lock(mutex_);
    return commandDataResult_;
}

Dictionary CH3_ValidateSignalResult::commandDataResultDict() const {
    std::lock_guard lock(mutex_);
    return commandDataResultDict_ ? *commandDataResultDict_ : Dictionary();
}

std::shared_ptr<const Dictionary> CH3_ValidateSignalResult::sharedCommandDataResultDict() const {
    std::lock_guard lock(mutex_);
    return commandDataResultDict_;
}

Dictionary CH3_ValidateSignalResult::cmdSetDict() const {
    std::lock_guard lock(mutex_);
    return cmdSetDict_ ? *cmdSetDict_ : Dictionary();
}

void CH3_ValidateSignalResult::setCmdSetDict(Dictionary dict) {
    setCmdSetDict(std::make_shared<const Dictionary>(std::move(dict)));
}

// Kept across frames: neither beginCheck nor clearTempResult touches cmdSetDict_.
void CH3_ValidateSignalResult::setCmdSetDict(std::shared_ptr<const Dictionary> dict) {
    std::lock_guard lock(mutex_);
    cmdSetDict_ = std::move(dict);
}

std::string CH3_ValidateSignalResult::Debug_ReceivedHexString() const {
    std::lock_guard lock(mutex_);
    if (Debug_ReceivedHexString_) return *Debug_ReceivedHexString_;
    // Tells "no frame yet", which gives an empty text, from a checked frame without bytes, which
    // gives "[Length: 0]:".
    if (!hasReceivedFrame_) return {};
    std::string text = "[Length: " + std::to_string(currReceivedBytes_.size()) + "]:";
    platform::appendHex(text, currReceivedBytes_);
    return text;
}

void CH3_ValidateSignalResult::setDebug_ReceivedHexString(std::string text) {
    std::lock_guard lock(mutex_);
    Debug_ReceivedHexString_ = std::move(text);
}

}  // namespace trovix
