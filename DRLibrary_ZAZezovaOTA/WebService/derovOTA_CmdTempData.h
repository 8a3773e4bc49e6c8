// derovOTA_CmdTempData: the flags the reader update shares across its steps.
// `isTlvCommandFormat` says whether the reader takes the TLV update commands
// (true) or the older one-byte form (false); every device-information reply
// sets it and every reader step reads it. `fwDeepSleepRestartCounter` is
// reset at every start of an operation and after every reader timeout.
//
// One instance for the process (`sharedInstance`). Any thread: both fields
// are atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace trovix {

class derovOTA_CmdTempData {
public:
    static derovOTA_CmdTempData& sharedInstance();

    bool isTlvCommandFormat() const { return isTlvCommandFormat_.load(); }
    void setIsTlvCommandFormat(bool value) { isTlvCommandFormat_.store(value); }
    std::int32_t fwDeepSleepRestartCounter() const { return fwDeepSleepRestartCounter_.load(); }
    void setFwDeepSleepRestartCounter(std::int32_t value) { fwDeepSleepRestartCounter_.store(value); }

    derovOTA_CmdTempData(const derovOTA_CmdTempData&) = delete;
    derovOTA_CmdTempData& operator=(const derovOTA_CmdTempData&) = delete;

private:
    derovOTA_CmdTempData() = default;
    std::atomic<bool> isTlvCommandFormat_{false};
    std::atomic<std::int32_t> fwDeepSleepRestartCounter_{0};
};

}  // namespace trovix
