// CH3_GenericChannelController: the command history, the debug texts of the
// last frames sent and received, the version texts and the padding helpers.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"

#include <algorithm>
#include <cstdio>

namespace trovix {

using platform::Dictionary;
using platform::Value;

// ---------------------------------------------------------------- history and debug

platform::Array CH3_GenericChannelController::commandHistory() const {
    // The list is returned by value and copied under the lock, so records appended later do not
    // disturb a caller that is walking through it.
    std::lock_guard lock(mutex_);
    return commandHistory_;
}

void CH3_GenericChannelController::setCommandHistory(platform::Array history) {
    // The list is taken at any length. A list of 300 stays that long until the next appendHistory,
    // whose trim cuts the 301 records to the newest 100.
    std::lock_guard lock(mutex_);
    commandHistory_ = std::move(history);
}

void CH3_GenericChannelController::clearCommandHistory() {
    std::lock_guard lock(mutex_);
    commandHistory_.clear();
}

bool CH3_GenericChannelController::isEnableCommandHistory() const {
    std::lock_guard lock(mutex_);
    return isEnableCommandHistory_;
}

// Switching this off keeps the records already there. appendHistory does not look at the flag; its
// callers have to, as deliver does.
void CH3_GenericChannelController::setIsEnableCommandHistory(bool enable) {
    std::lock_guard lock(mutex_);
    isEnableCommandHistory_ = enable;
}

// The lock is held from the append to the end of the trim, so no reader sees the list over its
// limit. trimHistory locks mutex_ again on the same thread, so the mutex has to be a recursive
// one.
void CH3_GenericChannelController::appendHistory(Dictionary record) {
    std::lock_guard lock(mutex_);
    commandHistory_.push_back(Value(std::move(record)));
    trimHistory();
}

void CH3_GenericChannelController::trimHistory() {
    // At 199 records nothing happens; the 200th causes the oldest 100 to be erased and leaves 100.
    // Trimming in blocks avoids shifting the whole list at each append.
    std::lock_guard lock(mutex_);
    // Past 199 records the list keeps only its newest 100.
    if (commandHistory_.size() > kCommandHistoryLimit)
        commandHistory_.erase(commandHistory_.begin(),
                              commandHistory_.end() - static_cast<std::ptrdiff_t>(kCommandHistoryKept));
}

// The sent text is kept here and the received text in the validator, so they are cleared one after
// the other, and the validator is called after this lock is released.
void CH3_GenericChannelController::clearDebugTexts() {
    {
        std::lock_guard lock(mutex_);
        debugSendHexString_.clear();
    }
    objValidateSignalResult()->setDebug_ReceivedHexString("");
}

void CH3_GenericChannelController::setDebugSendText(std::string text) {
    std::lock_guard lock(mutex_);
    debugSendHexString_ = std::move(text);
}

std::string CH3_GenericChannelController::getDebugHexString_SendByte() const {
    std::lock_guard lock(mutex_);
    return debugSendHexString_;
}

std::string CH3_GenericChannelController::getDebugHexString_ReceivedByte() const {
    return objValidateSignalResult()->Debug_ReceivedHexString();
}

std::string CH3_GenericChannelController::getCH3_GenericChannelControllerVersion() const {
    char text[32];
    // Gives "A1B1B1_C2027", 12 characters, which fits the buffer with its terminator; snprintf
    // would cut a longer text rather than overrun.
    std::snprintf(text, sizeof text, "A%dB%dB%d_C%s", 1, 1, 1, "2027");
    return text;
}

std::string CH3_GenericChannelController::getAudioEngineVersion() const {
    auto link = audioLink();
    return link ? link->getAudioEngineVersion() : std::string();
}

std::string CH3_GenericChannelController::getAudioDecoderVersion() const {
    auto link = audioLink();
    return link ? link->getAudioDecoderVersion() : std::string();
}

platform::Array CH3_GenericChannelController::getNoDuplicatedValueArray(const platform::Array& list) {
    // Keeps the first of equal values in their original order: 3, 1, 3, 2, 1 becomes 3, 1, 2. Each
    // value is compared with those already kept, so the cost grows with the square of the length.
    platform::Array distinct;
    for (const auto& v : list)
        if (std::find(distinct.begin(), distinct.end(), v) == distinct.end()) distinct.push_back(v);
    return distinct;
}

std::string CH3_GenericChannelController::appendZeroPadding(const std::string& hex) const {
    return CH3_UtilityController::sharedController().appendZeroPadding(hex);
}

std::string CH3_GenericChannelController::appendPKCS7Padding(const std::string& hex) const {
    return CH3_UtilityController::sharedController().appendPKCS7Padding(hex);
}

}  // namespace trovix
