/*
 * Keeps three remembered option values behind one mutex. An accessor holds the lock for a single
 * read or write, so two calls in a row are not atomic together. The instance is a function-local
 * static, built once even when threads race for the first call.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"

namespace trovix {

EmvDevice3_InputOption& EmvDevice3_InputOption::sharedInstance() {
    static EmvDevice3_InputOption instance;
    return instance;
}

bool EmvDevice3_InputOption::updateCAPKOption_isRemoveCAPK() const {
    std::lock_guard lock(mutex_);
    return updateCAPKOption_isRemoveCAPK_;
}

void EmvDevice3_InputOption::setUpdateCAPKOption_isRemoveCAPK(bool v) {
    std::lock_guard lock(mutex_);
    updateCAPKOption_isRemoveCAPK_ = v;
}

bool EmvDevice3_InputOption::displayPromptOption_isDisplayOnly() const {
    std::lock_guard lock(mutex_);
    return displayPromptOption_isDisplayOnly_;
}

void EmvDevice3_InputOption::setDisplayPromptOption_isDisplayOnly(bool v) {
    std::lock_guard lock(mutex_);
    displayPromptOption_isDisplayOnly_ = v;
}

std::string EmvDevice3_InputOption::readTerminalSetting_inputTag() const {
    std::lock_guard lock(mutex_);
    return readTerminalSetting_inputTag_;
}

// The text comes by value, so any copy is made before the lock is taken.
void EmvDevice3_InputOption::setReadTerminalSetting_inputTag(std::string v) {
    std::lock_guard lock(mutex_);
    readTerminalSetting_inputTag_ = std::move(v);
}

}  // namespace trovix
