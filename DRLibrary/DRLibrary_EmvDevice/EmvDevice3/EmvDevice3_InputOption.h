// EmvDevice3_InputOption: the protocol controller's memo of three per-request
// options, set by a request and read by the decoder when its answer comes:
// `updateCAPKOption_isRemoveCAPK` (the pending CAPK update removes a key),
// `displayPromptOption_isDisplayOnly` (the pending prompt only displays) and
// `readTerminalSetting_inputTag` (the tag the pending read-terminal-setting
// request asked for). Initially NO, NO and empty.
//
// One process-wide instance (`sharedInstance`), made on first use. Requests
// set it on the app's thread, the decoder reads it on the decoding thread;
// one command is pending at a time, and each accessor takes the object's lock
// so a read never sees a half-written text.
#pragma once

#include <mutex>
#include <string>

namespace trovix {

class EmvDevice3_InputOption {
public:
    static EmvDevice3_InputOption& sharedInstance();
    EmvDevice3_InputOption(const EmvDevice3_InputOption&) = delete;
    EmvDevice3_InputOption& operator=(const EmvDevice3_InputOption&) = delete;

    bool updateCAPKOption_isRemoveCAPK() const;
    void setUpdateCAPKOption_isRemoveCAPK(bool v);
    bool displayPromptOption_isDisplayOnly() const;
    void setDisplayPromptOption_isDisplayOnly(bool v);
    std::string readTerminalSetting_inputTag() const;
    void setReadTerminalSetting_inputTag(std::string v);

private:
    EmvDevice3_InputOption() = default;

    mutable std::mutex mutex_;
    bool updateCAPKOption_isRemoveCAPK_ = false;
    bool displayPromptOption_isDisplayOnly_ = false;
    std::string readTerminalSetting_inputTag_;
};

}  // namespace trovix
