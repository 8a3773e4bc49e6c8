#include "Mobrel/DataObjects/MobrelLogin.h"

#include "Mobrel/Utility/MobrelDateCoding.h"

#include "Platform/Text/DateFormatter.h"

namespace mobrel {

MobrelLogin::MobrelLogin(std::string id) { setId(std::move(id)); }

const std::string& MobrelLogin::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelLogin> MobrelLogin::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelLogin");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelLogin>();
    record->login_ = container->reference<MobrelLogin>("login");
    record->username_ = container->textIfPresent("username");
    record->password_ = container->textIfPresent("password");
    record->first_ = container->textIfPresent("first");
    record->middle_ = container->textIfPresent("middle");
    record->last_ = container->textIfPresent("last");
    record->email_ = container->textIfPresent("email");
    record->fax_ = container->textIfPresent("fax");
    record->phone_ = container->textIfPresent("phone");
    record->country_ = container->textIfPresent("country");
    record->zip_ = container->textIfPresent("zip");
    record->state_ = container->textIfPresent("state");
    record->city_ = container->textIfPresent("city");
    record->address1_ = container->textIfPresent("address1");
    record->address2_ = container->textIfPresent("address2");
    record->division_ = container->textIfPresent("division");
    record->roles_ = container->integerIfPresent("roles");
    if (const auto lastLogin = container->textIfPresent("lastLogin")) {
        // A formatter of its own for each read, so that it follows the
        // device's zone and locale as they are now.
        platform::DateFormatter formatter;
        formatter.setDateFormat(MobrelDateCoding::kDateNoFSPattern);
        record->lastLogin_ = formatter.dateFromString(*lastLogin);
    }
    record->confirmed_ = container->flagIfPresent("confirmed");
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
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
    to.flagIfPresent("confirmed", confirmed_);
    to.integer("roles", roles_);
    to.text("division", division_);
    to.flagIfPresent("inactive", inactive_);
    to.flagIfPresent("frozen", frozen_);
}

}  // namespace mobrel
