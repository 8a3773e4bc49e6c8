// A login of the platform, at "/logins"; also who created and who last
// changed every resource (the base's "creator" and "modifier").
//
// JSON: "login" (a reference to another login: the expanded object or its id
// text, required), "lastLogin" (see below), the texts "username",
// "password", "first", "middle", "last", "email", "fax", "phone", "country",
// "zip", "state", "city", "address1", "address2" and "division", the integer
// "roles", the flags "confirmed", "inactive" and "frozen" (integers, true
// when greater than 0), then the base members.
//
// "lastLogin" is read as an optional text in the form "yyyy-MM-dd HH:mm:ss"
// only, strictly, in the device's time zone and locale at the time of the
// read; a text of another form leaves it absent and the login is read on. It
// is written in the writer's date form, "yyyy-MM-dd HH:mm:ss.SSSS", which its
// own reading does not take back.
//
// Writing: the own members only (never the base members): texts and
// "roles" and "lastLogin" as null when absent, flags 1 or 0 and left out when
// absent, "login" as its id and left out without one. The password is a
// member like the others: it goes into the body of a create or update and
// nowhere else.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelLogin : public MobrelBase, public MobrelResource<MobrelLogin> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelLogin");

    MobrelLogin() = default;
    // A reference that carries only the id.
    explicit MobrelLogin(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelLogin>& login() const { return login_; }
    void setLogin(std::shared_ptr<MobrelLogin> login) { login_ = std::move(login); }
    const std::optional<platform::Date>& lastLogin() const { return lastLogin_; }
    void setLastLogin(std::optional<platform::Date> lastLogin) { lastLogin_ = std::move(lastLogin); }
    const std::optional<std::string>& username() const { return username_; }
    void setUsername(std::optional<std::string> username) { username_ = std::move(username); }
    const std::optional<std::string>& password() const { return password_; }
    void setPassword(std::optional<std::string> password) { password_ = std::move(password); }
    const std::optional<std::string>& first() const { return first_; }
    void setFirst(std::optional<std::string> first) { first_ = std::move(first); }
    const std::optional<std::string>& middle() const { return middle_; }
    void setMiddle(std::optional<std::string> middle) { middle_ = std::move(middle); }
    const std::optional<std::string>& last() const { return last_; }
    void setLast(std::optional<std::string> last) { last_ = std::move(last); }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> email) { email_ = std::move(email); }
    const std::optional<std::string>& fax() const { return fax_; }
    void setFax(std::optional<std::string> fax) { fax_ = std::move(fax); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> phone) { phone_ = std::move(phone); }
    const std::optional<std::string>& country() const { return country_; }
    void setCountry(std::optional<std::string> country) { country_ = std::move(country); }
    const std::optional<std::string>& zip() const { return zip_; }
    void setZip(std::optional<std::string> zip) { zip_ = std::move(zip); }
    const std::optional<std::string>& state() const { return state_; }
    void setState(std::optional<std::string> state) { state_ = std::move(state); }
    const std::optional<std::string>& city() const { return city_; }
    void setCity(std::optional<std::string> city) { city_ = std::move(city); }
    const std::optional<std::string>& address1() const { return address1_; }
    void setAddress1(std::optional<std::string> address1) { address1_ = std::move(address1); }
    const std::optional<std::string>& address2() const { return address2_; }
    void setAddress2(std::optional<std::string> address2) { address2_ = std::move(address2); }
    const std::optional<bool>& confirmed() const { return confirmed_; }
    void setConfirmed(std::optional<bool> confirmed) { confirmed_ = std::move(confirmed); }
    const std::optional<std::int64_t>& roles() const { return roles_; }
    void setRoles(std::optional<std::int64_t> roles) { roles_ = std::move(roles); }
    const std::optional<std::string>& division() const { return division_; }
    void setDivision(std::optional<std::string> division) { division_ = std::move(division); }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = std::move(inactive); }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = std::move(frozen); }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelLogin> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;

private:
    // Every own member but "login".
    [[gnu::noinline]] void decodeOwnMembers(const MobrelJSONReader::Object& container);

    std::shared_ptr<MobrelLogin> login_;
    std::optional<platform::Date> lastLogin_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::optional<std::string> first_;
    std::optional<std::string> middle_;
    std::optional<std::string> last_;
    std::optional<std::string> email_;
    std::optional<std::string> fax_;
    std::optional<std::string> phone_;
    std::optional<std::string> country_;
    std::optional<std::string> zip_;
    std::optional<std::string> state_;
    std::optional<std::string> city_;
    std::optional<std::string> address1_;
    std::optional<std::string> address2_;
    std::optional<bool> confirmed_;
    std::optional<std::int64_t> roles_;
    std::optional<std::string> division_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
