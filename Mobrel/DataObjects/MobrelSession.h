// A session of the platform, at "/sessions": the login it belongs to and
// the session key that later requests carry.
//
// JSON: "login" (a reference to the login: the expanded object or its id
// text, required), "key" (text), the flags "public" (`publicSession`),
// "inactive" and "frozen" (integers, true when greater than 0), then the
// base members. Written: "login" as its id (left out without one), "key"
// (null when absent) and the flags when present (1 or 0).
//
// `sessionFromLogin` opens a session: it posts "{}" to "/sessions" with the
// headers "USERNAME" and "PASSWORD" exactly as given. Neither the password
// nor the session key of the answer is ever written to the console.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/Requests/MobrelResource.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelSession : public MobrelBase, public MobrelResource<MobrelSession> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelSession");

    MobrelSession() = default;
    // A reference that carries only the id.
    explicit MobrelSession(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelLogin>& login() const { return login_; }
    void setLogin(std::shared_ptr<MobrelLogin> login) { login_ = std::move(login); }
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }
    const std::optional<bool>& publicSession() const { return publicSession_; }
    void setPublicSession(std::optional<bool> publicSession) { publicSession_ = std::move(publicSession); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = std::move(inactive); }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = std::move(frozen); }

    using SessionCompletion = std::function<void(std::shared_ptr<MobrelSession> session,
                                                 std::shared_ptr<MobrelResponseDetails> details,
                                                 std::optional<std::vector<MobrelError>> errors)>;
    // Posts the login; completes with the answer's first session (absent
    // when its list is absent or empty) and its details and errors as
    // delivered. A URL that does not form sends nothing and completes with
    // the request's "Invalid request URL" error.
    static void sessionFromLogin(const std::string& userName, const std::string& password,
                                 SessionCompletion withCompletion);

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelSession> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;

private:
    // Every own member but the first reference, out of line so that its
    // locals are not on the stack while nested records are read.
    [[gnu::noinline]] void decodeOwnMembers(const MobrelJSONReader::Object& container);

    std::shared_ptr<MobrelLogin> login_;
    std::optional<std::string> key_;
    std::optional<bool> publicSession_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
