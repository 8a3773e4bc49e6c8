// The host app's configuration of the platform client: the platform API
// key, the session key, the API host name and test mode. None of these
// fails or blocks; any thread.
//
// Test mode is ON when the process starts: until the app calls
// MobrelSetTestMode(false), every request goes to the "test-" host (the test
// prefix in front of the chosen or default host name), never to the live
// platform.
//
// Credentials: when an API key is set (even to the empty text) it is the
// credential of every request ("APIKEY"); otherwise the session key, when
// set ("SESSIONKEY"). Only MobrelSetKeys with no API key makes the API key
// absent again. Nothing is kept between runs.
#pragma once

#include <optional>
#include <string>

namespace mobrel {

// Sets both keys; an absent argument clears its key.
void MobrelSetKeys(std::optional<std::string> apiKey, std::optional<std::string> sessionKey);
void MobrelSetApiKey(std::string apiKey);
// The API key, or "" when none is set.
std::string MobrelGetApiKey();
void MobrelSetSessionKey(std::string sessionKey);
// The session key, or "" when none is set.
std::string MobrelGetSessionKey();
void MobrelSetTestMode(bool testMode);
bool MobrelGetTestMode();
// The host name without scheme; an empty one is kept as empty (the default
// does not come back).
void MobrelSetAPIHostname(std::string hostName);
// The host name requests go to: "test-" in test mode, then the host name set
// or the default one.
std::string MobrelGetAPIHostname();
// "https://" and MobrelGetAPIHostname(), with no trailing slash.
std::string MobrelGetAPIURL();

}  // namespace mobrel
