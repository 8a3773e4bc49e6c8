// CH3_ValidateSignalResult: the frame validator. It checks each received
// frame against the channel formats (legacy C05 frames under project codes 4
// and 7, C11 frames and what may arrive among them under code 13), records
// the result (command ID, status byte, payload, or a C11 result record) and
// its state, and tells its observer, which delivers the result to the
// channel controller's delegate.
//
// Owned by the channel controller, which serialises its use (one frame is
// checked and delivered before the next). Its fields are also guarded by its
// own lock, so the debug text may be read from any thread; the observer runs
// without that lock, on the validating thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidationState.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovix {

class CH3_ValidateSignalResult {
public:
    CH3_ValidateSignalResult() = default;
    CH3_ValidateSignalResult(const CH3_ValidateSignalResult&) = delete;
    CH3_ValidateSignalResult& operator=(const CH3_ValidateSignalResult&) = delete;

    // Runs each time a state is set with notice (TriggerKvo_ValidateFinished).
    void setObserver(std::function<void()> observer);

    // One legacy frame without preamble.
    void validateSignalResult_C05(const platform::Bytes& data);
    // The same without the 66 shortcut, the special check byte and the status
    // byte; `length` bytes of `data` are checked.
    void validateSignalResult_C05_WithoutSpecialChecking(int length, const platform::Bytes& data);
    // One frame received while project code 13 is set; always answers 0 (the
    // flag is not used). A frame that begins with the start-up answer is the
    // start-up answer; the same ten bytes further on are frame content.
    int validateSignalResult_C11(const platform::Bytes& data, bool isBTv2Data);
    // Raw Bluetooth classic input after a raw send: {"isSendBT2DataWithoutCommandProtocol": YES, "BT2Data"}.
    void validateSignalResult_BT2WithoutCommandProtocol(const platform::Bytes& data);

    // The Bluetooth start-up answer 66 07 00 3F 00 00 03 E8 01 BD.
    static const platform::Bytes& startUpAnswer();
    // byte 2 x 256 + byte 3 + 5 (0 while fewer than 4 bytes are there).
    static int getExpectedCommandLength_C11(const platform::Bytes& data);
    // Begins 51, 4E, AA F1, AA 51 or F1 50.
    static bool isOldCommandProtocolPrefix(const platform::Bytes& data);
    // Removes the stuffing and checks the legacy frame's CRC; empty input answers YES.
    static bool isValidOldCommandProtocol(const platform::Bytes& data);
    // Input not starting AA comes back as it is; else unstuffed, and with at
    // least 4 bytes left, without its first and last byte (AA and BB).
    static platform::Bytes removeByteStuffing(const platform::Bytes& data);
    // CC CC -> CC, CC BB -> BB, CC AA -> AA; a CC before any other byte, or as
    // the last byte, stays.
    static platform::Bytes unescapeStuffedBytes(const platform::Bytes& data);

    void clearTempResult();
    void TriggerKvo_ValidateFinished(int state);
    int getCmdOrAckValidationState() const;
    void SetCmdOrAckValidationState(int state);
    void hardcodeCommandForTesting() {}

    std::string currReceivedByteStr() const;
    std::uint8_t cCmdID() const;
    std::uint8_t cResendByte() const;
    platform::Bytes commandDataResult() const;
    platform::Dictionary commandDataResultDict() const;
    // The same record, shared rather than copied: it is never changed once
    // set, so the channel hands it on without a copy per frame.
    std::shared_ptr<const platform::Dictionary> sharedCommandDataResultDict() const;
    platform::Dictionary cmdSetDict() const;
    void setCmdSetDict(platform::Dictionary dict);
    // The same, sharing a table that is never changed (the protocol's
    // command table), so that setting it again per send costs no copy.
    void setCmdSetDict(std::shared_ptr<const platform::Dictionary> dict);
    // "[Length: %d]:%@" with the last frame's length and hex. May hold card
    // data or keys: never written to a log.
    std::string Debug_ReceivedHexString() const;
    void setDebug_ReceivedHexString(std::string text);

private:
    void beginCheck(const platform::Bytes& data);
    void setResultDict(platform::Dictionary dict);

    mutable std::mutex mutex_;
    std::function<void()> observer_;
    // The last frame checked; its hex text and debug text are written only
    // when asked for (see currReceivedByteStr, Debug_ReceivedHexString).
    platform::Bytes currReceivedBytes_;
    bool hasReceivedFrame_ = false;
    std::uint8_t cCmdID_ = 0;
    std::uint8_t cResendByte_ = 0;
    platform::Bytes commandDataResult_;
    std::shared_ptr<const platform::Dictionary> commandDataResultDict_;
    int objCmdOrAckValidateStatus_ = CH3_ValidationState_None;
    std::shared_ptr<const platform::Dictionary> cmdSetDict_;
    // Set by setDebug_ReceivedHexString until the next frame is checked.
    std::optional<std::string> Debug_ReceivedHexString_;
};

}  // namespace trovix
