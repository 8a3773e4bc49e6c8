// The platform client's process-wide settings: the platform API key, the
// session key of the logged-in user, the API host name the host app chose and
// the test-mode switch. Nothing is kept between runs: every process starts
// with no keys, no host name (the default applies) and test mode on.
//
// One instance, made on first use and kept until the process ends. The host
// app changes it through the configuration functions (MobrelConfig.h), the
// platform operations store the session keys they are given, and every
// request reads the values current when it is built. The fields are guarded
// by a lock, so any thread may read and write them.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace mobrel {

class MobrelGlobals {
public:
    static MobrelGlobals& sharedInstance();

    // The default API host name (no scheme, no path), set when the library
    // is built.
    static const std::string& defaultAPIHostName();

    // Present when set, even when empty; the credential of every request.
    std::optional<std::string> ApiKey() const;
    void setApiKey(std::optional<std::string> apiKey);
    // The credential of every request while no API key is present.
    std::optional<std::string> SessionKey() const;
    void setSessionKey(std::optional<std::string> sessionKey);
    // Absent: the default API host name applies. Present but empty counts as
    // present.
    std::optional<std::string> ZWLWhiteLabelAPIHostName() const;
    void setZWLWhiteLabelAPIHostName(std::optional<std::string> hostName);
    bool testingMode() const;
    void setTestingMode(bool testingMode);

    // Both keys, read together under one lock.
    void setKeys(std::optional<std::string> apiKey, std::optional<std::string> sessionKey);
    struct Credentials {
        std::optional<std::string> apiKey;
        std::optional<std::string> sessionKey;
    };
    Credentials credentials() const;

    // "test-" in test mode, then the chosen host name or the default.
    std::string serverHostName() const;

private:
    MobrelGlobals() = default;

    mutable std::mutex mutex_;
    std::optional<std::string> apiKey_;
    std::optional<std::string> sessionKey_;
    std::optional<std::string> hostName_;
    bool testingMode_ = true;
};

}  // namespace mobrel
