// EmvDevice3_OldProtocl_Common: what the two controllers of old reader
// firmware (EmvDevice3_ZROldProtocl_MainController for ZodeRer0,
// EmvDevice3_ZIOldProtocl_MainController for ZodIdiza0) share: the command
// table type with its look-ups, the timer record, the two filters over the
// channel's command history, the battery walk and the amount padding, and the
// per-command fields common to both records.
//
// Pure functions and immutable tables: any thread.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_LockedProperty.h"

#include "Platform/Records/Value.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovix {

// A legacy command table: name -> one-byte ID, in table order. Where several
// names share an ID the first of them names a received frame.
class EmvDevice3_OldProtocl_CommandTable {
public:
    explicit EmvDevice3_OldProtocl_CommandTable(std::vector<std::pair<std::string, std::uint8_t>> rows);
    platform::Dictionary GetCmdSetDict() const;
    std::optional<std::uint8_t> getCmdIdByCmdName(const std::string& name) const;
    // The first name with that ID, empty when none has it.
    std::string getCmdNameByCmdID(std::uint8_t cmdID) const;
    bool contains(const std::string& name) const { return getCmdIdByCmdName(name).has_value(); }
    std::size_t size() const { return rows_.size(); }
    const std::vector<std::pair<std::string, std::uint8_t>>& rows() const { return rows_; }

private:
    std::vector<std::pair<std::string, std::uint8_t>> rows_;
};

class EmvDevice3_OldProtocl_Common {
public:
    static constexpr std::uint8_t kAckCmdID = 0xF1;
    static constexpr const char* kStartTimeKey = "TimerDict_TimerStartTime";  // scheduler time, nanoseconds
    static constexpr const char* kMaxResendCountKey = "TimerDict_maxResendCount";
    static constexpr const char* kMaxSecondToWaitKey = "TimerDict_maxSecondToWait";
    // A timer's first check runs this long after its wait, so that it finds
    // the wait exceeded (one that comes early looks again when it is over).
    static constexpr double kTimerCheckMarginSeconds = 0.001;

    // {"TimerDict_TimerStartTime": now, "TimerDict_maxResendCount", "TimerDict_maxSecondToWait"}
    static platform::Dictionary makeTimerRecord(double secondsToWait, int maxResendCount);
    // Milliseconds since the record's start time (0 without one).
    static double elapsedMilliseconds(const platform::Dictionary& timer);

    // The ID of each history entry ("cCmdID"), oldest first.
    static std::vector<int> historyIDs(const platform::Array& history);
    // Entries n-4, n-3, n-2 are id, 0xF1, id: the reader repeated a frame the
    // host had acknowledged.
    static bool isRepeatAfterAck(const platform::Array& history, std::uint8_t cmdID);
    // An entry 0x86 or 0x87 directly followed by 0xF1.
    static bool isStartEmvAcknowledged(const platform::Array& history);

    // Walks `table` (increasing volts) from the first entry while `volts` is
    // above the entry; the index of the last entry passed times `step`, 0 when
    // none is passed.
    static int batteryPercentage(const std::vector<double>& table, double volts, int step);
    // The voltage of a number or a text ("3.75"); 0 for anything else.
    static double voltsOf(const platform::Value& voltage);
    // `amount` with `decimals` places, separators removed, as 12 digits of
    // minor units ("%012.0f").
    static std::string paddedAmount(double amount, int decimals);
};

// The per-command fields both legacy records hold, each behind the record's
// one recursive lock (getters hand out copies). The derived record adds its
// protocol's own fields with the same lock.
class EmvDevice3_OldProtocl_CmdTempData {
public:
    virtual ~EmvDevice3_OldProtocl_CmdTempData() = default;
    // Held around a read-modify-write of several fields.
    std::recursive_mutex& mutex() const { return mutex_; }
    // One check of the reply timer, under the lock: no record (NoTimer); the
    // wait not yet exceeded (NotYet); resends used up: the record emptied and
    // the count back to 0 (TimedOut); otherwise one more resend counted
    // (Resend). `resentCount` and `maxResendCount` tell the counts after it.
    enum class TimerCheck { NoTimer, NotYet, Resend, TimedOut };
    TimerCheck checkTimer(int& resentCount, int& maxResendCount);
    // Stores the timer record of a wait.
    void armTimer(double secondsToWait, int maxResendCount);

protected:
    EmvDevice3_OldProtocl_CmdTempData() = default;
    // The command in flight, both flags, the resend count, the block
    // counters, the multi-block text, the application list and the received
    // name (the derived record clears its own fields too).
    void clearCommonCmdTempData();
    // The other common fields back to their first values (the received ID,
    // the acknowledgement, the timer, the results awaiting delivery, the
    // chunked sends, the card wait, the flags, the device information); the
    // derived records' resetForTesting calls it.
    void resetCommonFieldsForTesting();
    mutable std::recursive_mutex mutex_;

    // Command in flight.
    EMVDEVICE3_PROPERTY(std::string, currCmdName, setCurrCmdName, "")
    EMVDEVICE3_PROPERTY(int, currCmdID, setCurrCmdID, 0)
    EMVDEVICE3_PROPERTY(platform::Bytes, currCmdData, setCurrCmdData, {})
    // Received frame.
    EMVDEVICE3_PROPERTY(int, currReceivedCmdID, setCurrReceivedCmdID, 0)
    EMVDEVICE3_PROPERTY(std::string, currReceivedCmdName, setCurrReceivedCmdName, "")
    // Acknowledgement.
    EMVDEVICE3_PROPERTY(bool, isReceivedAck, setIsReceivedAck, false)
    EMVDEVICE3_PROPERTY(bool, isJustSendAck, setIsJustSendAck, false)
    EMVDEVICE3_PROPERTY(platform::Bytes, tempAckData, setTempAckData, {})
    // Timer.
    EMVDEVICE3_PROPERTY(platform::Dictionary, timerInfoDict, setTimerInfoDict, {})
    EMVDEVICE3_PROPERTY(int, resentCmdCount, setResentCmdCount, 0)
    // Multi-block replies.
    EMVDEVICE3_PROPERTY(int, currCmdBlockNum_OldProtocol, setCurrCmdBlockNum_OldProtocol, 0)
    EMVDEVICE3_PROPERTY(int, numOfApplicationList, setNumOfApplicationList, 0)
    EMVDEVICE3_PROPERTY(platform::Array, selectApplicationArray, setSelectApplicationArray, {})
    // Results awaiting delivery.
    EMVDEVICE3_PROPERTY(platform::Dictionary, tempTransactionResultData, setTempTransactionResultData, {})
    EMVDEVICE3_PROPERTY(std::string, tempEncryptDataResult, setTempEncryptDataResult, "")
    EMVDEVICE3_PROPERTY(std::string, tempEncryptDataKsn, setTempEncryptDataKsn, "")
    EMVDEVICE3_PROPERTY(platform::Dictionary, tempCAPKResult, setTempCAPKResult, {})
    // Chunked sends.
    EMVDEVICE3_PROPERTY(int, currSendEncryptDataIndex, setCurrSendEncryptDataIndex, 0)
    EMVDEVICE3_PROPERTY(platform::Array, tempEncryptDataInputArray, setTempEncryptDataInputArray, {})
    // Card wait, seconds.
    EMVDEVICE3_PROPERTY(int, tempCheckCardTimeout, setTempCheckCardTimeout, 120)
    // Other flags.
    EMVDEVICE3_PROPERTY(bool, isSendApduWithPkcs7, setIsSendApduWithPkcs7, false)
    // Device information: "firmwareVersion", "commandFormat", "productID", "productName".
    EMVDEVICE3_PROPERTY(platform::Dictionary, unifiedDeviceInfoDict, setUnifiedDeviceInfoDict, {})

public:
    // One entry of the device information.
    void setUnifiedDeviceInfo(const std::string& key, platform::Value value);
};

// Text helpers of the two controllers' reply decoders and error texts.
namespace oldprotocl {
// `format` with one byte (the value's low 8 bits) filled in: "…CommandNotAvailable %02X".
std::string withByte(const char* format, int value);
// A command ID as the log lines show it: "0x7A".
inline std::string idText(int cmdID) { return withByte("0x%02X", cmdID); }
// Whether `name` is one of `names` (command names of the table).
inline bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}
// `more` added at the end of `out`.
inline void append(platform::Bytes& out, const platform::Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// Characters `from` on of a payload text; empty when it has no more.
inline std::string textFrom(const std::string& text, std::size_t from) {
    return text.size() > from ? text.substr(from) : "";
}
// At most `count` characters from `from`; empty past the end.
inline std::string textAt(const std::string& text, std::size_t from, std::size_t count) {
    return text.size() > from ? text.substr(from, count) : "";
}
// An amount text of a host request as the amount checks read it ("12,50",
// "12.50", "1,000.50": a "," before a "." groups the thousands); a number as
// it stands; 0 for none.
double amountValue(const platform::Dictionary& request, const char* key);
}  // namespace oldprotocl

}  // namespace trovix
