/*
 * Reads an entity from JSON and writes it back with one direct call for each member. Reading takes
 * the login first, hands the container to a separate method for the remaining own members, then to
 * the base, and only after that asks whether anything failed. Two members are more lenient than a
 * plain read: a timezone may come as a number or a text, and a tcDate text in another form is
 * dropped without failing the record.
 */
#include "Mobrel/DataObjects/MobrelEntity.h"

#include "Mobrel/Utility/MobrelDateCoding.h"
#include "Mobrel/Utility/MobrelDecimalText.h"

namespace mobrel {

namespace {

// A number, or a text holding one; another text leaves it absent, a value of
// another kind fails the reading.
std::optional<std::int64_t> readTimezone(const MobrelJSONReader::Object& container) {
    const auto member = container["timezone"];
    // A failed integer read is contained by attempt, so a text still gets its turn below. The test
    // is for presence, not value: timezone 0 is returned here.
    if (auto number = member.attempt([&] { return member.integer(); })) return number;
    // An absent member gives nothing; true, say, is neither number nor text and fails here.
    const auto text = container.textIfPresent("timezone");
    if (!text) return std::nullopt;
    // "-5" gives -5, "UTC" gives nothing.
    return decimalInteger(*text);
}

}  // namespace

MobrelEntity::MobrelEntity(std::string id) { setId(std::move(id)); }

const std::string& MobrelEntity::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelEntity> MobrelEntity::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelEntity");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelEntity>();
    record->login_ = container->reference<MobrelLogin>("login");
    record->decodeOwnMembers(*container);
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

void MobrelEntity::decodeOwnMembers(const MobrelJSONReader::Object& container) {
    ipCreated_ = container.textIfPresent("ipCreated");
    ipModified_ = container.textIfPresent("ipModified");
    clientIp_ = container.textIfPresent("clientIp");
    parameter_ = container.textIfPresent("parameter");
    name_ = container.textIfPresent("name");
    address1_ = container.textIfPresent("address1");
    address2_ = container.textIfPresent("address2");
    city_ = container.textIfPresent("city");
    state_ = container.textIfPresent("state");
    zip_ = container.textIfPresent("zip");
    country_ = container.textIfPresent("country");
    phone_ = container.textIfPresent("phone");
    fax_ = container.textIfPresent("fax");
    email_ = container.textIfPresent("email");
    website_ = container.textIfPresent("website");
    ein_ = container.textIfPresent("ein");
    tcVersion_ = container.textIfPresent("tcVersion");
    tcAcceptIp_ = container.textIfPresent("tcAcceptIp");
    currency_ = container.textIfPresent("currency");
    custom_ = container.textIfPresent("custom");
    tcIp_ = container.textIfPresent("tcIp");
    timezone_ = readTimezone(container);
    tcAcceptDate_ = container.integerIfPresent("tcAcceptDate");
    // fromRawValue takes 0 to 6, so 3 becomes partnership and 7 matches no case.
    type_ = container.enumerationIfPresent("type", "MobrelEntityType", MobrelEntityType::fromRawValue);
    // An absent text and a text in another form both leave tcDate_ unset, so the two cannot be
    // told apart afterwards.
    if (const auto text = container.textIfPresent("tcDate")) tcDate_ = MobrelDateCoding::recordDate(*text);
    inactive_ = container.flagIfPresent("inactive");
    frozen_ = container.flagIfPresent("frozen");
}

void MobrelEntity::encode(MobrelJSONWriter& to) const {
    to.text("ipCreated", ipCreated_);
    to.text("ipModified", ipModified_);
    to.text("clientIp", clientIp_);
    to.reference("login", login_);
    to.text("parameter", parameter_);
    // Both branches need the same optional type, and the raw value is taken only when a type is
    // set: corporation goes out as 1, no type as null.
    to.integer("type", type_ ? std::optional<std::int64_t>(type_->rawValue()) : std::nullopt);
    to.text("name", name_);
    to.text("address1", address1_);
    to.text("address2", address2_);
    to.text("city", city_);
    to.text("state", state_);
    to.text("zip", zip_);
    to.text("country", country_);
    to.integer("timezone", timezone_);
    to.text("phone", phone_);
    to.text("fax", fax_);
    to.text("email", email_);
    to.text("website", website_);
    to.text("ein", ein_);
    to.text("tcVersion", tcVersion_);
    to.date("tcDate", tcDate_);
    to.text("tcIp", tcIp_);
    to.integer("tcAcceptDate", tcAcceptDate_);
    to.text("tcAcceptIp", tcAcceptIp_);
    to.text("currency", currency_);
    to.text("custom", custom_);
    to.flagIfPresent("inactive", inactive_);
    to.flagIfPresent("frozen", frozen_);
}

}  // namespace mobrel
