// The member resource: its merchant, date of birth in two forms, flags, and
// what it writes.
#include "Mobrel/DataObjects/MobrelMember.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

class MobrelMemberTest : public testing::PinnedDeviceTest {};

// The merchant and last name are set and dob is not, so the case without a dob leaves the object
// as it is. The last name serves as a witness that the rest of the record is still read.
SimulatedPlatformObject member() {
    return SimulatedPlatformObject().text("id", "P1").text("merchant", "M1").text("last", "Lovelace").text("creator", "c").text("modifier", "m");
}

// Member members in their forms: read, absent or failing the member.
TEST_F(MobrelMemberTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        bool reads;
        std::function<void(const MobrelMember&)> check;
    };
    // Used for both outcomes that read: a number, or no dob because the text is not a whole
    // number. The last name is checked as well, so a dropped dob must not take other members with
    // it.
    const auto dobIs = [](std::optional<std::int64_t> dob) {
        return [dob](const MobrelMember& m) {
            EXPECT_EQ(m.dob(), dob);
            EXPECT_EQ(m.last(), "Lovelace");
        };
    };
    const std::string merchant =
        SimulatedPlatformObject().text("id", "M2").text("dba", "Shop").text("entity", "E1").text("creator", "c").text("modifier", "m").json();
    // The dob takes an integer or its decimal text with an optional sign, so "+42" gives 42 and
    // "1980-01-02" gives nothing. A fraction or boolean fails the member. Ownership has no text
    // form: 25 reads and "25" fails.
    const Case cases[] = {
        {"dob", "42", true, dobIs(42)},
        {"dob", "\"42\"", true, dobIs(42)},
        {"dob", "\"+42\"", true, dobIs(42)},
        {"dob", "\"-42\"", true, dobIs(-42)},
        {"dob", "\"1980-01-02\"", true, dobIs(std::nullopt)},
        {"dob", "null", true, dobIs(std::nullopt)},
        {"dob", nullptr, true, dobIs(std::nullopt)},
        {"dob", "4.5", false, {}},
        {"dob", "true", false, {}},
        {"ownership", "25", true, [](const MobrelMember& m) { EXPECT_EQ(m.ownership(), 25); }},
        {"ownership", "\"25\"", false, {}},
        {"primary", "7", true, [](const MobrelMember& m) { EXPECT_EQ(m.primary(), true); }},
        {"primary", "-3", true, [](const MobrelMember& m) { EXPECT_EQ(m.primary(), false); }},
        {"primary", "true", false, {}},
        {"merchant", nullptr, false, {}},
        {"merchant", "null", false, {}},
        {"merchant", "\"abc\"", true, [](const MobrelMember& m) {
             // The bare text replaces M1 and fills the id only.
             EXPECT_EQ(m.merchant()->id(), "abc");
             EXPECT_FALSE(m.merchant()->dba());
         }},
        {"merchant", merchant.c_str(), true, [](const MobrelMember& m) { EXPECT_EQ(m.merchant()->dba(), "Shop"); }},
        {"ssn", "123456789", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = member();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelMember>(object.json());
        // The value is a pointer that is null after a failed read, so this has to hold before the
        // check uses it.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
}

// Written: the 16 texts, "dob" and "ownership" always; merchant and flags only when set; never the base.
TEST_F(MobrelMemberTest, Encode_OnlyFirst_WritesTextsAndNumbersAsNull) {
    MobrelMember record;
    record.setFirst("Ada");
    // A merchant object without an id has nothing to be written as, so its key is left out and no
    // null appears.
    record.setMerchant(std::make_shared<MobrelMerchant>());  // a reference without an id
    auto expected = nlohmann::json::object();
    // These keys and first are the 18 that are written whether set or not. Merchant and the flags
    // are missing from the list on purpose, so writing one of them unasked would break the
    // comparison.
    for (const char* key : {"title", "middle", "last", "ssn", "dl", "dlstate", "email", "fax", "phone", "address1",
                            "address2", "city", "state", "zip", "country", "dob", "ownership"})
        expected[key] = nullptr;
    expected["first"] = "Ada";
    EXPECT_EQ(nlohmann::json::parse(encode(record)), expected);

    // The same reference with an id now gets a key, holding just that id.
    record.setMerchant(std::make_shared<MobrelMerchant>("M1"));
    // Written as a JSON number, although reading would take it as a text too.
    record.setDob(19800102);
    record.setPrimary(false);
    expected["merchant"] = "M1";
    expected["dob"] = 19800102;
    // A false flag is written as 0; it is left out only while it has no value.
    expected["primary"] = 0;
    EXPECT_EQ(nlohmann::json::parse(encode(record)), expected);
    EXPECT_EQ(record.methodPath(), "/members");
}

}  // namespace
}  // namespace mobrel
