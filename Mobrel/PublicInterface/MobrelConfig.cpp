/*
 * Forwards each free function to a call on the one shared MobrelGlobals, which holds the values;
 * nothing is stored here. The key getters turn an absent key into empty text, so their result
 * cannot tell an unset key from one set to empty.
 */
#include "Mobrel/PublicInterface/MobrelConfig.h"

#include "Mobrel/Utility/MobrelGlobals.h"

namespace mobrel {

void MobrelSetKeys(std::optional<std::string> apiKey, std::optional<std::string> sessionKey) {
    MobrelGlobals::sharedInstance().setKeys(std::move(apiKey), std::move(sessionKey));
}

void MobrelSetApiKey(std::string apiKey) { MobrelGlobals::sharedInstance().setApiKey(std::move(apiKey)); }

std::string MobrelGetApiKey() { return MobrelGlobals::sharedInstance().ApiKey().value_or(""); }

void MobrelSetSessionKey(std::string sessionKey) {
    MobrelGlobals::sharedInstance().setSessionKey(std::move(sessionKey));
}

std::string MobrelGetSessionKey() { return MobrelGlobals::sharedInstance().SessionKey().value_or(""); }

void MobrelSetTestMode(bool testMode) { MobrelGlobals::sharedInstance().setTestingMode(testMode); }

bool MobrelGetTestMode() { return MobrelGlobals::sharedInstance().testingMode(); }

void MobrelSetAPIHostname(std::string hostName) {
    MobrelGlobals::sharedInstance().setZWLWhiteLabelAPIHostName(std::move(hostName));
}

std::string MobrelGetAPIHostname() { return MobrelGlobals::sharedInstance().serverHostName(); }

// Asks for the host name on each call, so a changed host or test mode shows in the next result.
std::string MobrelGetAPIURL() { return "https://" + MobrelGetAPIHostname(); }

}  // namespace mobrel
