// An entity of the platform, at "/entities": the business behind a
// merchant, with its legal form, name, address, contact data, tax number
// and terms acceptance.
//
// JSON: "login" (a reference: the expanded login or its id text, required),
// 21 texts, "timezone" (an integer, or a text holding a decimal integer:
// an optional sign and digits; another text leaves it absent, a value of
// another kind fails), the integer "tcAcceptDate", the enumeration "type"
// (`MobrelEntityType`) by raw value, the date "tcDate" ("yyyy-MM-dd
// HH:mm:ss" only, local; another form leaves it absent), the flags
// "inactive" and "frozen", then the base members.
//
// Written: every member but the base, as null when absent, except "login"
// (its id, left out without one) and the flags (1 or 0, left out when
// absent); "tcDate" in the writer's date form.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/DataObjects/MobrelEntityType.h"
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Platform/Text/Date.h"
#include "Mobrel/Requests/MobrelResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelEntity : public MobrelBase, public MobrelResource<MobrelEntity> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelEntity");

    MobrelEntity() = default;
    // A reference that carries only the id.
    explicit MobrelEntity(std::string id);

    const std::string& methodPath() const override;

    const std::optional<std::string>& ipCreated() const { return ipCreated_; }
    void setIpCreated(std::optional<std::string> ipCreated) { ipCreated_ = std::move(ipCreated); }
    const std::optional<std::string>& ipModified() const { return ipModified_; }
    void setIpModified(std::optional<std::string> ipModified) { ipModified_ = std::move(ipModified); }
    const std::optional<std::string>& clientIp() const { return clientIp_; }
    void setClientIp(std::optional<std::string> clientIp) { clientIp_ = std::move(clientIp); }
    const std::shared_ptr<MobrelLogin>& login() const { return login_; }
    void setLogin(std::shared_ptr<MobrelLogin> login) { login_ = std::move(login); }
    const std::optional<std::string>& parameter() const { return parameter_; }
    void setParameter(std::optional<std::string> parameter) { parameter_ = std::move(parameter); }
    const std::optional<MobrelEntityType>& type() const { return type_; }
    void setType(std::optional<MobrelEntityType> type) { type_ = std::move(type); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& address1() const { return address1_; }
    void setAddress1(std::optional<std::string> address1) { address1_ = std::move(address1); }
    const std::optional<std::string>& address2() const { return address2_; }
    void setAddress2(std::optional<std::string> address2) { address2_ = std::move(address2); }
    const std::optional<std::string>& city() const { return city_; }
    void setCity(std::optional<std::string> city) { city_ = std::move(city); }
    const std::optional<std::string>& state() const { return state_; }
    void setState(std::optional<std::string> state) { state_ = std::move(state); }
    const std::optional<std::string>& zip() const { return zip_; }
    void setZip(std::optional<std::string> zip) { zip_ = std::move(zip); }
    const std::optional<std::string>& country() const { return country_; }
    void setCountry(std::optional<std::string> country) { country_ = std::move(country); }
    const std::optional<std::int64_t>& timezone() const { return timezone_; }
    void setTimezone(std::optional<std::int64_t> timezone) { timezone_ = std::move(timezone); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> phone) { phone_ = std::move(phone); }
    const std::optional<std::string>& fax() const { return fax_; }
    void setFax(std::optional<std::string> fax) { fax_ = std::move(fax); }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> email) { email_ = std::move(email); }
    const std::optional<std::string>& website() const { return website_; }
    void setWebsite(std::optional<std::string> website) { website_ = std::move(website); }
    const std::optional<std::string>& ein() const { return ein_; }
    void setEin(std::optional<std::string> ein) { ein_ = std::move(ein); }
    const std::optional<std::string>& tcVersion() const { return tcVersion_; }
    void setTcVersion(std::optional<std::string> tcVersion) { tcVersion_ = std::move(tcVersion); }
    const std::optional<platform::Date>& tcDate() const { return tcDate_; }
    void setTcDate(std::optional<platform::Date> tcDate) { tcDate_ = std::move(tcDate); }
    const std::optional<std::string>& tcIp() const { return tcIp_; }
    void setTcIp(std::optional<std::string> tcIp) { tcIp_ = std::move(tcIp); }
    const std::optional<std::int64_t>& tcAcceptDate() const { return tcAcceptDate_; }
    void setTcAcceptDate(std::optional<std::int64_t> tcAcceptDate) { tcAcceptDate_ = std::move(tcAcceptDate); }
    const std::optional<std::string>& tcAcceptIp() const { return tcAcceptIp_; }
    void setTcAcceptIp(std::optional<std::string> tcAcceptIp) { tcAcceptIp_ = std::move(tcAcceptIp); }
    const std::optional<std::string>& currency() const { return currency_; }
    void setCurrency(std::optional<std::string> currency) { currency_ = std::move(currency); }
    const std::optional<std::string>& custom() const { return custom_; }
    void setCustom(std::optional<std::string> custom) { custom_ = std::move(custom); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = std::move(inactive); }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = std::move(frozen); }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelEntity> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;

private:
    // Every own member but the first reference, out of line so that its
    // locals are not on the stack while nested records are read.
    [[gnu::noinline]] void decodeOwnMembers(const MobrelJSONReader::Object& container);

    std::optional<std::string> ipCreated_;
    std::optional<std::string> ipModified_;
    std::optional<std::string> clientIp_;
    std::shared_ptr<MobrelLogin> login_;
    std::optional<std::string> parameter_;
    std::optional<MobrelEntityType> type_;
    std::optional<std::string> name_;
    std::optional<std::string> address1_;
    std::optional<std::string> address2_;
    std::optional<std::string> city_;
    std::optional<std::string> state_;
    std::optional<std::string> zip_;
    std::optional<std::string> country_;
    std::optional<std::int64_t> timezone_;
    std::optional<std::string> phone_;
    std::optional<std::string> fax_;
    std::optional<std::string> email_;
    std::optional<std::string> website_;
    std::optional<std::string> ein_;
    std::optional<std::string> tcVersion_;
    std::optional<platform::Date> tcDate_;
    std::optional<std::string> tcIp_;
    std::optional<std::int64_t> tcAcceptDate_;
    std::optional<std::string> tcAcceptIp_;
    std::optional<std::string> currency_;
    std::optional<std::string> custom_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
