/*
 * Reads a login from JSON and writes it back. A login may itself hold a login, so reading is
 * recursive while writing is not: only the held login's id goes out. The read order is the held
 * login, the own members, the base members, then one check for failure.
 */
#include "Mobrel/DataObjects/MobrelLogin.h"

#include "Mobrel/Utility/MobrelDateCoding.h"

namespace mobrel {

MobrelLogin::MobrelLogin(std::string id) { setId(std::move(id)); }

const std::string& MobrelLogin::methodPath() const {
    // One string serves all logins, so the returned reference outlives the record it was asked
    // from.
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelLogin> MobrelLogin::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelLogin");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelLogin>();
    // An expanded login is read the same way one level deeper, while this record is still empty;
    // an id text ends the chain.
    record->login_ = container->reference<MobrelLogin>("login");
    record->decodeOwnMembers(*container);
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

// Out of line, so that its locals are not on the stack while nested logins
// are read.
void MobrelLogin::decodeOwnMembers(const MobrelJSONReader::Object& container) {
    username_ = container.textIfPresent("username");
    password_ = container.textIfPresent("password");
    first_ = container.textIfPresent("first");
    middle_ = container.textIfPresent("middle");
    last_ = container.textIfPresent("last");
    email_ = container.textIfPresent("email");
    fax_ = container.textIfPresent("fax");
    phone_ = container.textIfPresent("phone");
    country_ = container.textIfPresent("country");
    zip_ = container.textIfPresent("zip");
    state_ = container.textIfPresent("state");
    city_ = container.textIfPresent("city");
    address1_ = container.textIfPresent("address1");
    address2_ = container.textIfPresent("address2");
    division_ = container.textIfPresent("division");
    roles_ = container.integerIfPresent("roles");
    // A text in another form gives no date and no failure, so it does not cost the caller the
    // record.
    if (const auto lastLogin = container.textIfPresent("lastLogin")) lastLogin_ = MobrelDateCoding::recordDate(*lastLogin);
    confirmed_ = container.flagIfPresent("confirmed");
    inactive_ = container.flagIfPresent("inactive");
    frozen_ = container.flagIfPresent("frozen");
}

void MobrelLogin::encode(MobrelJSONWriter& to) const {
    to.reference("login", login_);
    to.date("lastLogin", lastLogin_);
    to.text("username", username_);
    to.text("password", password_);
    to.text("first", first_);
    to.text("middle", middle_);
    to.text("last", last_);
    to.text("email", email_);
    to.text("fax", fax_);
    to.text("phone", phone_);
    to.text("country", country_);
    to.text("zip", zip_);
    to.text("state", state_);
    to.text("city", city_);
    to.text("address1", address1_);
    to.text("address2", address2_);
    // An unset flag is left out, whereas an unset text or integer is written as null.
    to.flagIfPresent("confirmed", confirmed_);
    to.integer("roles", roles_);
    to.text("division", division_);
    to.flagIfPresent("inactive", inactive_);
    to.flagIfPresent("frozen", frozen_);
}

}  // namespace mobrel
