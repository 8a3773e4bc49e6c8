/*
 * Checks a login, checks a session key and looks up a merchant, each in the same steps: test the
 * arguments, write the session key in the shared MobrelGlobals, start a request and reduce its
 * answer to a few plain values. Refused arguments are answered inside the call, before the globals
 * are touched. The methods overwrite the same global key, so the latest write decides what it
 * holds.
 */
#include "Mobrel/Requests/MobrelMaster.h"

#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelSession.h"
#include "Mobrel/Requests/MobrelRequest.h"
#include "Mobrel/Requests/MobrelSearchParameter.h"
#include "Mobrel/Utility/MobrelGlobals.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace mobrel {

MobrelMaster& MobrelMaster::sharedInstance() {
    static MobrelMaster instance;
    return instance;
}

std::string MobrelMaster::description() const {
    // With a 64-bit address the text needs at most 17 + 16 + 1 characters and the terminator, 35
    // bytes, so it fits.
    char text[64];
    std::snprintf(text, sizeof text, "<MobrelMaster: 0x%" PRIxPTR ">", reinterpret_cast<std::uintptr_t>(this));
    return text;
}

void MobrelMaster::validateLoginCredentials(
    const std::string& userName, const std::string& password,
    std::function<void(bool success, std::optional<std::string> sessionKey)> completion) {
    if (userName.empty() || password.empty()) {
        if (completion) completion(false, std::nullopt);
        return;
    }
    // Replaces the previous key before the login starts; a failed login does not bring it back
    // here.
    MobrelGlobals::sharedInstance().setSessionKey(std::string());
    MobrelSession::sessionFromLogin(userName, password,
                                    [completion = std::move(completion)](auto session, auto, auto) {
                                        if (!completion) return;
                                        // A session without a key counts as a failure, so success
                                        // always comes with a key.
                                        if (session && session->key())
                                            completion(true, session->key());
                                        else
                                            completion(false, std::nullopt);
                                    });
}

void MobrelMaster::verifySessionKey(const std::string& sessionKey, std::function<void(bool known)> completion) {
    // A key with search syntax in it would search for something else.
    if (sessionKey.empty() || sessionKey.find_first_of("&=[]") != std::string::npos) {
        if (completion) completion(false);
        return;
    }
    MobrelGlobals::sharedInstance().setSessionKey(sessionKey);
    auto request = MobrelRequest<MobrelSession>::init(std::make_shared<MobrelSession>());
    request->addSearchParameter(MobrelSearchParameter("key", MobrelSearchParameter::MobrelSearchFunction::equals, sessionKey));
    // An absent list and an empty one both give false.
    request->load([completion = std::move(completion)](auto sessions, auto, auto) {
        if (completion) completion(sessions && !sessions->empty());
    });
}

void MobrelMaster::getMerchantId(
    const std::string& sessionKey,
    std::function<void(bool success, std::optional<std::string> merchantId, std::optional<std::string> merchantName)>
        completion) {
    if (sessionKey.empty()) {
        if (completion) completion(false, std::nullopt, std::nullopt);
        return;
    }
    MobrelGlobals::sharedInstance().setSessionKey(sessionKey);
    auto request = MobrelRequest<MobrelMerchant>::init(std::make_shared<MobrelMerchant>());
    request->addPropertyExpansion({"entity"});
    request->addSearchParameter(MobrelSearchParameter("inactive", MobrelSearchParameter::MobrelSearchFunction::equals, "0"));
    request->load([completion = std::move(completion)](auto merchants, auto, auto) {
        if (!completion) return;
        // Only the first merchant counts: if it has no id the lookup fails, even when later ones
        // have one.
        if (!merchants || merchants->empty() || !merchants->front()->id()) {
            completion(false, std::nullopt, std::nullopt);
            return;
        }
        const auto& merchant = merchants->front();
        std::optional<std::string> name = merchant->dba();
        // Falls back to the entity's name, hence the expansion above. With neither name the call
        // still succeeds, and the name stays absent or empty.
        if ((!name || name->empty()) && merchant->entity() && merchant->entity()->name()) name = merchant->entity()->name();
        completion(true, merchant->id(), name);
    });
}

}  // namespace mobrel
