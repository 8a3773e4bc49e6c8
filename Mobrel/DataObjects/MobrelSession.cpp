/*
 * Reads and writes session records, and opens a session from a user name and password. Opening
 * sends a create request with both as headers and reduces the answer's list to its first session.
 */
#include "Mobrel/DataObjects/MobrelSession.h"

#include "Mobrel/Requests/MobrelRequest.h"

namespace mobrel {

MobrelSession::MobrelSession(std::string id) { setId(std::move(id)); }

const std::string& MobrelSession::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelSession> MobrelSession::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelSession");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelSession>();
    // Read before the helper is called, since an expanded login makes the reader descend into
    // another record.
    record->login_ = container->reference<MobrelLogin>("login");
    record->decodeOwnMembers(*container);
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

// Returns nothing because a failure stays in the container, which `initFrom` checks after the base
// members.
void MobrelSession::decodeOwnMembers(const MobrelJSONReader::Object& container) {
    key_ = container.textIfPresent("key");
    // The field has another name than its JSON member because `public` is a C++ keyword.
    publicSession_ = container.flagIfPresent("public");
    inactive_ = container.flagIfPresent("inactive");
    frozen_ = container.flagIfPresent("frozen");
}

void MobrelSession::encode(MobrelJSONWriter& to) const {
    to.reference("login", login_);
    to.text("key", key_);
    to.flagIfPresent("public", publicSession_);
    to.flagIfPresent("inactive", inactive_);
    to.flagIfPresent("frozen", frozen_);
}

void MobrelSession::sessionFromLogin(const std::string& userName, const std::string& password,
                                     SessionCompletion withCompletion) {
    auto request = MobrelRequest<MobrelSession>::init(std::make_shared<MobrelSession>());
    request->addHTTPHeader("USERNAME", userName);
    request->addHTTPHeader("PASSWORD", password);
    // The callback is moved into the closure, so it does not depend on this function's parameters
    // still existing.
    request->_create(nullptr, [completion = std::move(withCompletion)](auto sessions, auto details, auto errors) {
        std::shared_ptr<MobrelSession> session;
        // An absent or empty list leaves the session null, so callers must test it before use;
        // details and errors are passed on either way.
        if (sessions && !sessions->empty()) session = sessions->front();
        // Calling an empty `std::function` would throw, so a caller may pass none.
        if (completion) completion(std::move(session), std::move(details), std::move(errors));
    });
}

}  // namespace mobrel
