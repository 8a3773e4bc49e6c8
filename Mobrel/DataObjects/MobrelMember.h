// A person recorded against a merchant, at "/members": name, social
// security and driving licence numbers, date of birth, ownership share,
// contact data and address.
//
// JSON: "merchant" (a reference: the expanded merchant or its id text,
// required), 16 texts, "dob" (an integer, or a text holding a decimal
// integer: an optional sign and digits; another text leaves it absent, a
// value of another kind fails), the integer "ownership", the flags
// "primary", "inactive" and "frozen", then the base members.
//
// Written: the 16 texts, "dob" and "ownership", null when absent;
// "merchant" its id, left out without one; the flags only when present;
// never the base.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelMember : public MobrelBase, public MobrelResource<MobrelMember> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelMember");

    MobrelMember() = default;
    // A reference that carries only the id.
    explicit MobrelMember(std::string id);

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelMerchant>& merchant() const { return merchant_; }
    void setMerchant(std::shared_ptr<MobrelMerchant> merchant) { merchant_ = std::move(merchant); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& first() const { return first_; }
    void setFirst(std::optional<std::string> first) { first_ = std::move(first); }
    const std::optional<std::string>& middle() const { return middle_; }
    void setMiddle(std::optional<std::string> middle) { middle_ = std::move(middle); }
    const std::optional<std::string>& last() const { return last_; }
    void setLast(std::optional<std::string> last) { last_ = std::move(last); }
    const std::optional<std::string>& ssn() const { return ssn_; }
    void setSsn(std::optional<std::string> ssn) { ssn_ = std::move(ssn); }
    const std::optional<std::int64_t>& dob() const { return dob_; }
    void setDob(std::optional<std::int64_t> dob) { dob_ = dob; }
    const std::optional<std::string>& dl() const { return dl_; }
    void setDl(std::optional<std::string> dl) { dl_ = std::move(dl); }
    const std::optional<std::string>& dlstate() const { return dlstate_; }
    void setDlstate(std::optional<std::string> dlstate) { dlstate_ = std::move(dlstate); }
    const std::optional<std::int64_t>& ownership() const { return ownership_; }
    void setOwnership(std::optional<std::int64_t> ownership) { ownership_ = ownership; }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> email) { email_ = std::move(email); }
    const std::optional<std::string>& fax() const { return fax_; }
    void setFax(std::optional<std::string> fax) { fax_ = std::move(fax); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> phone) { phone_ = std::move(phone); }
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
    const std::optional<bool>& primary() const { return primary_; }
    void setPrimary(std::optional<bool> primary) { primary_ = primary; }
    const std::optional<bool>& inactive() const { return inactive_; }
    void setInactive(std::optional<bool> inactive) { inactive_ = inactive; }
    const std::optional<bool>& frozen() const { return frozen_; }
    void setFrozen(std::optional<bool> frozen) { frozen_ = frozen; }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelMember> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelMember>> writtenMembers();

private:
    std::shared_ptr<MobrelMerchant> merchant_;
    std::optional<std::string> title_;
    std::optional<std::string> first_;
    std::optional<std::string> middle_;
    std::optional<std::string> last_;
    std::optional<std::string> ssn_;
    std::optional<std::int64_t> dob_;
    std::optional<std::string> dl_;
    std::optional<std::string> dlstate_;
    std::optional<std::int64_t> ownership_;
    std::optional<std::string> email_;
    std::optional<std::string> fax_;
    std::optional<std::string> phone_;
    std::optional<std::string> address1_;
    std::optional<std::string> address2_;
    std::optional<std::string> city_;
    std::optional<std::string> state_;
    std::optional<std::string> zip_;
    std::optional<std::string> country_;
    std::optional<bool> primary_;
    std::optional<bool> inactive_;
    std::optional<bool> frozen_;
};

}  // namespace mobrel
