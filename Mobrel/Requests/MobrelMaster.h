// The host app's entry to the payment platform: one shared object whose
// operations each do one task against the platform and report through a
// completion handler.
//
// Session and merchant operations (each answers once, except where the
// request sends nothing because its URL does not form):
//   - `validateLoginCredentials`: an empty user name or password fails at
//     once (false, no key) and changes nothing; else the session key setting
//     becomes the empty text and the login is posted to "/sessions"; a
//     session with a "key" gives true and that key, anything else false. The
//     new key is handed to the app, not stored.
//   - `verifySessionKey`: an empty key fails at once; so does a key holding
//     "&", "=", "[" or "]", which would add terms to the search (nothing
//     sent, the setting unchanged). Else the key is stored and the sessions
//     are searched with key[equals]=<encoded key>; any session found gives
//     true.
//   - `getMerchantId`: an empty key fails at once; else the key is stored and
//     the active merchants are loaded with their entity expanded; the first
//     merchant gives true, its id and its name (the "dba" when not empty,
//     else the entity's name, else the "dba" as it is); no merchant, or a
//     first one without an id, gives false.
// Keys and passwords never reach the console.
//
// `sharedInstance()` is made on first use and lives until the process ends;
// further instances may be made and share the settings. Main thread: the
// early failures complete on the caller's thread before the call returns,
// every other completion on the main queue.
#pragma once

#include "Mobrel/Utility/MobrelJournal.h"

#include <functional>
#include <optional>
#include <string>

namespace mobrel {

class MobrelMaster {
public:
    MobrelMaster() = default;
    static MobrelMaster& sharedInstance();

    const MobrelJournal& mobrelJournal() const { return mobrelJournal_; }

    void validateLoginCredentials(const std::string& userName, const std::string& password,
                                  std::function<void(bool success, std::optional<std::string> sessionKey)> completion);
    void verifySessionKey(const std::string& sessionKey, std::function<void(bool known)> completion);
    void getMerchantId(const std::string& sessionKey,
                       std::function<void(bool success, std::optional<std::string> merchantId,
                                          std::optional<std::string> merchantName)>
                           completion);

private:
    const MobrelJournal& mobrelJournal_ = MobrelJournal::sharedInstance();
};

}  // namespace mobrel
