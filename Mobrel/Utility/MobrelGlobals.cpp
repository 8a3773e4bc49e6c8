/*
 * Holds the settings in one instance behind one mutex. Getters return copies made under the lock,
 * so a caller's value stays valid while another thread changes the setting.
 */
#include "Mobrel/Utility/MobrelGlobals.h"

#ifndef MOBREL_DEFAULT_API_HOST_NAME
#error "MOBREL_DEFAULT_API_HOST_NAME is set by the build (CMake cache setting of the same name)"
#endif

namespace mobrel {

// The language makes initialization of a local static thread-safe, so simultaneous first calls
// still get the same instance.
MobrelGlobals& MobrelGlobals::sharedInstance() {
    static MobrelGlobals instance;
    return instance;
}

const std::string& MobrelGlobals::defaultAPIHostName() {
    static const std::string name = MOBREL_DEFAULT_API_HOST_NAME;
    return name;
}

std::optional<std::string> MobrelGlobals::ApiKey() const {
    std::lock_guard lock(mutex_);
    return apiKey_;
}

void MobrelGlobals::setApiKey(std::optional<std::string> apiKey) {
    std::lock_guard lock(mutex_);
    apiKey_ = std::move(apiKey);
}

std::optional<std::string> MobrelGlobals::SessionKey() const {
    std::lock_guard lock(mutex_);
    return sessionKey_;
}

void MobrelGlobals::setSessionKey(std::optional<std::string> sessionKey) {
    std::lock_guard lock(mutex_);
    sessionKey_ = std::move(sessionKey);
}

std::optional<std::string> MobrelGlobals::ZWLWhiteLabelAPIHostName() const {
    std::lock_guard lock(mutex_);
    return hostName_;
}

void MobrelGlobals::setZWLWhiteLabelAPIHostName(std::optional<std::string> hostName) {
    std::lock_guard lock(mutex_);
    hostName_ = std::move(hostName);
}

bool MobrelGlobals::testingMode() const {
    std::lock_guard lock(mutex_);
    return testingMode_;
}

void MobrelGlobals::setTestingMode(bool testingMode) {
    std::lock_guard lock(mutex_);
    testingMode_ = testingMode;
}

// Replaces both keys in one step, so `credentials` cannot pair a new API key with an old session
// key, as two separate setter calls would allow. Passing nothing clears a key.
void MobrelGlobals::setKeys(std::optional<std::string> apiKey, std::optional<std::string> sessionKey) {
    std::lock_guard lock(mutex_);
    apiKey_ = std::move(apiKey);
    sessionKey_ = std::move(sessionKey);
}

MobrelGlobals::Credentials MobrelGlobals::credentials() const {
    std::lock_guard lock(mutex_);
    return {apiKey_, sessionKey_};
}

// Reads the fields directly because the mutex is not recursive: calling `testingMode()` here would
// lock it twice. A chosen name "host" gives "test-host" in test mode and "host" otherwise.
std::string MobrelGlobals::serverHostName() const {
    std::lock_guard lock(mutex_);
    return (testingMode_ ? "test-" : "") + hostName_.value_or(defaultAPIHostName());
}

}  // namespace mobrel
