/*
 * Finds one-byte commands by name or ID, decides when an unanswered command is sent again, looks
 * for two patterns in the command history, and converts battery voltages and amounts. A wait
 * begins with armTimer, which stores start time, wait and resend limit; checkTimer later measures
 * the elapsed time against that record and answers whether to wait, resend or give up. The record
 * and the resend count share one recursive lock, while the history, voltage and amount functions
 * work on their arguments alone.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Common.h"

#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_OldProtocl_Common;

// ---------------------------------------------------------------- command table

EmvDevice3_OldProtocl_CommandTable::EmvDevice3_OldProtocl_CommandTable(
    std::vector<std::pair<std::string, std::uint8_t>> rows)
    : rows_(std::move(rows)) {}

Dictionary EmvDevice3_OldProtocl_CommandTable::GetCmdSetDict() const {
    Dictionary d;
    for (const auto& [name, id] : rows_) d.set(name, static_cast<int>(id));
    return d;
}

std::optional<std::uint8_t> EmvDevice3_OldProtocl_CommandTable::getCmdIdByCmdName(const std::string& name) const {
    for (const auto& [n, id] : rows_)
        if (n == name) return id;
    return std::nullopt;
}

std::string EmvDevice3_OldProtocl_CommandTable::getCmdNameByCmdID(std::uint8_t cmdID) const {
    for (const auto& [name, id] : rows_)
        if (id == cmdID) return name;
    return {};
}

// ---------------------------------------------------------------- timer record

namespace {
// makeTimerRecord and elapsedMilliseconds both read this scheduler clock; a start time from
// another clock would make the difference meaningless.
std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               platform::Scheduler::current()->now().time_since_epoch())
        .count();
}
}  // namespace

Dictionary C::makeTimerRecord(double secondsToWait, int maxResendCount) {
    return Dictionary{{kStartTimeKey, static_cast<long long>(nowNanoseconds())},
                      {kMaxResendCountKey, maxResendCount},
                      {kMaxSecondToWaitKey, secondsToWait}};
}

double C::elapsedMilliseconds(const Dictionary& timer) {
    const auto start = timer.signedInteger(kStartTimeKey);
    // Without a start time the elapsed time is 0, so checkTimer keeps answering NotYet for a wait
    // of zero or more.
    if (!start) return 0;
    return static_cast<double>(nowNanoseconds() - start.value()) / 1e6;
}

// ---------------------------------------------------------------- history filters

std::vector<int> C::historyIDs(const Array& history) {
    std::vector<int> ids;
    ids.reserve(history.size());
    for (const Value& entry : history) {
        const Dictionary* d = entry.ifDictionary();
        // An unreadable entry becomes -1 and keeps its place, so it matches no byte ID and does
        // not make its neighbours look adjacent.
        ids.push_back(d ? static_cast<int>(d->signedInteger("cCmdID").valueOr(-1)) : -1);
    }
    return ids;
}

bool C::isRepeatAfterAck(const Array& history, std::uint8_t cmdID) {
    const std::vector<int> ids = historyIDs(history);
    const std::size_t n = ids.size();
    if (n < 4) return false;
    // The newest entry is not looked at: 7A, F1, 7A followed by any fourth entry is a repeat of
    // 0x7A.
    return ids[n - 4] == cmdID && ids[n - 3] == kAckCmdID && ids[n - 2] == cmdID;
}

bool C::isStartEmvAcknowledged(const Array& history) {
    const std::vector<int> ids = historyIDs(history);
    for (std::size_t i = 0; i + 1 < ids.size(); ++i)
        if ((ids[i] == 0x86 || ids[i] == 0x87) && ids[i + 1] == kAckCmdID) return true;
    return false;
}

// ---------------------------------------------------------------- value helpers

int C::batteryPercentage(const std::vector<double>& table, double volts, int step) {
    int index = 0;
    // With 3.0, 3.2, 3.4 and a step of 10, 3.3 volts passes two entries; the last has index 1,
    // giving 10.
    for (std::size_t i = 0; i < table.size() && volts > table[i]; ++i) index = static_cast<int>(i);
    return index * step;
}

double C::voltsOf(const Value& voltage) {
    if (auto n = voltage.toDouble()) return *n;
    if (const std::string* t = voltage.ifText()) return std::strtod(t->c_str(), nullptr);
    return 0;
}

namespace {
// printf of one double, whatever its length.
std::string formatted(const char* format, int decimals, double value) {
    // The first pass only measures; the second writes into a buffer with room for the terminator,
    // which resize then drops.
    const int n = decimals >= 0 ? std::snprintf(nullptr, 0, format, decimals, value) : std::snprintf(nullptr, 0, format, value);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    if (decimals >= 0)
        std::snprintf(out.data(), out.size(), format, decimals, value);
    else
        std::snprintf(out.data(), out.size(), format, value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}
}  // namespace

// 12.5 with two decimals becomes "12.50", then "1250", then "000000001250". More than 12 digits
// are not cut.
std::string C::paddedAmount(double amount, int decimals) {
    std::string digits;
    for (char c : formatted("%.*f", decimals, amount))
        if (c != '.' && c != ',') digits.push_back(c);
    return formatted("%012.0f", -1, std::strtod(digits.c_str(), nullptr));
}

// ---------------------------------------------------------------- common record

EmvDevice3_OldProtocl_CmdTempData::TimerCheck EmvDevice3_OldProtocl_CmdTempData::checkTimer(int& resentCount,
                                                                                           int& maxResendCount) {
    std::lock_guard lock(mutex_);
    const auto wait = timerInfoDict_.number(C::kMaxSecondToWaitKey);
    maxResendCount = static_cast<int>(timerInfoDict_.signedInteger(C::kMaxResendCountKey).valueOr(0));
    resentCount = resentCmdCount_;
    if (!wait) return TimerCheck::NoTimer;
    if (!(C::elapsedMilliseconds(timerInfoDict_) > wait.value() * 1000)) return TimerCheck::NotYet;
    // With a limit of 2, expired checks give Resend, Resend, TimedOut. A resend does not renew the
    // start time, so the caller has to arm the timer again for a full new wait.
    if (resentCmdCount_ >= maxResendCount) {
        timerInfoDict_.clear();
        resentCmdCount_ = 0;
        resentCount = 0;
        return TimerCheck::TimedOut;
    }
    resentCount = ++resentCmdCount_;
    return TimerCheck::Resend;
}

void EmvDevice3_OldProtocl_CmdTempData::armTimer(double secondsToWait, int maxResendCount) {
    // The resend count is left as it is, so the limit spans all waits of one command.
    setTimerInfoDict(C::makeTimerRecord(secondsToWait, maxResendCount));
}

void EmvDevice3_OldProtocl_CmdTempData::clearCommonCmdTempData() {
    std::lock_guard lock(mutex_);
    currCmdName_.clear();
    currCmdID_ = 0;
    currCmdData_.clear();
    isReceivedAck_ = false;
    isJustSendAck_ = false;
    resentCmdCount_ = 0;
    numOfApplicationList_ = 0;
    currCmdBlockNum_OldProtocol_ = 0;
    selectApplicationArray_.clear();
    currReceivedCmdName_.clear();
}

void EmvDevice3_OldProtocl_CmdTempData::resetCommonFieldsForTesting() {
    // The setters take the same lock again, which works only because the mutex is recursive.
    std::lock_guard lock(mutex_);
    setCurrReceivedCmdID(0);
    setTempAckData({});
    setTimerInfoDict({});
    setTempTransactionResultData({});
    setTempEncryptDataResult({});
    setTempEncryptDataKsn({});
    setTempCAPKResult({});
    setCurrSendEncryptDataIndex(0);
    setTempEncryptDataInputArray({});
    setTempCheckCardTimeout(120);
    setIsSendApduWithPkcs7(false);
    setUnifiedDeviceInfoDict({});
}

void EmvDevice3_OldProtocl_CmdTempData::setUnifiedDeviceInfo(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    unifiedDeviceInfoDict_.set(key, std::move(value));
}

std::string oldprotocl::withByte(const char* format, int value) {
    char text[160];
    // The mask turns 0x17A into 7A; `format` must take exactly one int, and text beyond 159
    // characters is cut.
    std::snprintf(text, sizeof text, format, value & 0xFF);
    return text;
}

double oldprotocl::amountValue(const platform::Dictionary& request, const char* key) {
    std::string text = request.textOr(key);
    if (text.empty())
        if (auto n = request.number(key)) return n.value();
    const auto dot = text.find('.');
    const auto comma = text.find(',');
    // Must come before the replacement: "1,000.50" would otherwise turn into "1.000.50", which
    // strtod reads as 1. Without a dot, "12,50" keeps its comma and becomes "12.50".
    if (dot != std::string::npos && comma != std::string::npos && comma < dot) text.erase(comma, 1);
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace trovix
