// The merchant and entity resources: references, flags, enumerations, dates,
// the entity's time zone and what each writes.
#include "Mobrel/DataObjects/MobrelEntity.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

class MobrelMerchantTest : public testing::PinnedDeviceTest {};

// Adds the two base members that these records need. It takes the object by value, so the caller's
// object stays as it was.
SimulatedPlatformObject based(SimulatedPlatformObject object) {
    return object.text("creator", "c").text("modifier", "m");
}
// An entity in its smallest useful form: the login is required, and the name tells an expanded
// entity from a bare reference.
SimulatedPlatformObject entity() {
    return based(SimulatedPlatformObject().text("id", "E1").text("name", "Acme").text("login", "L1"));
}
// The entity is a bare id here, and the cases replace it with the expanded form, null or nothing.
SimulatedPlatformObject merchant() { return based(SimulatedPlatformObject().text("id", "M1").text("entity", "E1")); }

// Holds checks for merchants only. The entity test declares a table type of its own because its
// checks take an entity.
struct Case {
    const char* key;
    const char* json;  // null: the member is left out
    bool reads;
    std::function<void(const MobrelMerchant&)> check;
};

// Merchant members in their forms: read, absent or failing the merchant.
TEST_F(MobrelMerchantTest, MerchantInitFrom_MemberForms_ReadAbsentOrFail) {
    // Kept in a variable because the table points into it for as long as the loop runs.
    const std::string expanded = entity().json();
    // The getter ends in an underscore because new is a C++ keyword; the JSON key is plain "new".
    // The expected value is copied into the returned check.
    const auto isNew = [](std::optional<bool> expected) {
        return [expected](const MobrelMerchant& m) { EXPECT_EQ(m.new_(), expected); };
    };
    // "new" follows the flags: numbers above zero are true, 0 and -3 are false, and a JSON boolean
    // fails the merchant. Status 4 is the highest shown to read and 5 fails. A last activity in
    // the wrong form is only dropped, while a dba or avgTicket of the wrong kind fails.
    const Case cases[] = {
        {"entity", expanded.c_str(), true, [](const MobrelMerchant& m) {
             // Expansion can go several levels deep: the entity inside the merchant is read in
             // full and has its own login, which here is a bare id.
             EXPECT_EQ(m.entity()->name(), "Acme");
             EXPECT_EQ(m.entity()->login()->id(), "L1");
         }},
        {"entity", "\"E9\"", true, [](const MobrelMerchant& m) {
             EXPECT_EQ(m.entity()->id(), "E9");
             EXPECT_FALSE(m.entity()->name());
         }},
        {"entity", nullptr, false, {}},
        {"entity", "null", false, {}},
        {"new", "1", true, isNew(true)},
        {"new", "7", true, isNew(true)},
        {"new", "0", true, isNew(false)},
        {"new", "-3", true, isNew(false)},
        {"new", nullptr, true, isNew(std::nullopt)},
        {"new", "true", false, {}},
        {"inactive", "7", true, [](const MobrelMerchant& m) { EXPECT_EQ(m.inactive(), true); }},
        {"frozen", "true", false, {}},
        {"status", "4", true, [](const MobrelMerchant& m) { EXPECT_EQ(m.status(), MobrelMerchantStatus::denied); }},
        {"status", "5", false, {}},
        {"status", "null", true, [](const MobrelMerchant& m) { EXPECT_FALSE(m.status()); }},
        {"tnStatus", "2", true, [](const MobrelMerchant& m) { EXPECT_EQ(m.tnStatus(), MobrelTaxIDStatus::invalid); }},
        {"lastActivity", "\"2019-05-01 13:45:00\"", true,
         [](const MobrelMerchant& m) { EXPECT_EQ(m.lastActivity(), platform::Date(testing::berlinSummer(1556718300.0))); }},
        {"lastActivity", "\"2019-05-01T13:45:00Z\"", true, [](const MobrelMerchant& m) { EXPECT_FALSE(m.lastActivity()); }},
        {"dba", "3", false, {}},
        {"avgTicket", "\"3\"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = merchant();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelMerchant>(object.json());
        // A wrong outcome ends the test here, so the check is not run on a null value.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
    // A number of no case fails as data corrupted, naming the type and the number.
    const auto bad = decode<MobrelMerchant>(merchant().integer("status", 5).json());
    // Needed before the error is used, since a successful read would leave none.
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->kind(), MobrelDecodingError::Kind::dataCorrupted);
    EXPECT_EQ(bad.error->context().debugDescription, "Cannot initialize MobrelMerchantStatus from invalid Int value 5.");
}

// Entity members: "login" required, "type" by raw value, and "timezone" as a number or a decimal text.
TEST_F(MobrelMerchantTest, EntityInitFrom_MemberForms_ReadAbsentOrFail) {
    // As in the merchant table, a null json removes the member and check is empty when the entity
    // should fail.
    struct EntityCase {
        const char* key;
        const char* json;
        bool reads;
        std::function<void(const MobrelEntity&)> check;
    };
    // An expected nullopt stands for a text that is no number: the entity reads and the time zone
    // is absent.
    const auto timezone = [](std::optional<std::int64_t> expected) {
        return [expected](const MobrelEntity& e) { EXPECT_EQ(e.timezone(), expected); };
    };
    // A time zone text may have one sign followed by digits, so "+3" gives 3. "+-3", a leading
    // space and an empty text give nothing. Only a value that is neither number, text nor null,
    // such as false, fails the entity. Type 6 reads and 7 fails, as with the merchant's status.
    const EntityCase cases[] = {
        {"login", nullptr, false, {}},
        {"type", "6", true, [](const MobrelEntity& e) { EXPECT_EQ(e.type(), MobrelEntityType::governmentOrganization); }},
        {"type", "7", false, {}},
        {"timezone", "-5", true, timezone(-5)},
        {"timezone", "\"-5\"", true, timezone(-5)},
        {"timezone", "\"+3\"", true, timezone(3)},
        {"timezone", "\"UTC\"", true, timezone(std::nullopt)},
        {"timezone", "\"\"", true, timezone(std::nullopt)},
        {"timezone", "\"+-3\"", true, timezone(std::nullopt)},
        {"timezone", "\" 3\"", true, timezone(std::nullopt)},
        {"timezone", "null", true, timezone(std::nullopt)},
        {"timezone", "false", false, {}},
        {"tcDate", "\"2019-05-01 13:45:00\"", true,
         [](const MobrelEntity& e) { EXPECT_EQ(e.tcDate(), platform::Date(testing::berlinSummer(1556718300.0))); }},
        {"tcDate", "\"junk\"", true, [](const MobrelEntity& e) { EXPECT_FALSE(e.tcDate()); }},
        {"inactive", "true", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        // A new entity in each round keeps the change of one case out of the next.
        auto object = entity();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelEntity>(object.json());
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
    // An entity without its login fails the merchant that expands it.
    EXPECT_FALSE(decode<MobrelMerchant>(merchant().object("entity", entity().remove("login")).json()).value);
}

// Written: the merchant's twelve keys null when empty, "new" a boolean, flags 1 or 0; the entity's 25 keys.
TEST_F(MobrelMerchantTest, Encode_EmptyAndSet_KeysAsTheirKinds) {
    // Builds the expected output of an empty record from its key names. A name listed twice would
    // give one key only.
    const auto nulls = [](std::initializer_list<const char*> keys) {
        nlohmann::json object = nlohmann::json::object();
        for (const char* key : keys) object[key] = nullptr;
        return object;
    };
    const auto merchantNulls = nulls({"dba", "new", "amex", "discover", "mcc", "tcVersion", "established", "annualCCSales",
                                      "avgTicket", "boarded", "status", "tnStatus"});
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelMerchant())), merchantNulls);
    // The id passed in makes no difference, because it is not part of what is written.
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelMerchant("M1"))), merchantNulls);

    // Reads a merchant with an expanded entity, a number for "new" and a last activity, so that
    // each can be followed into the output below.
    const auto read = decode<MobrelMerchant>(merchant()
                                                 .object("entity", entity())
                                                 .integer("new", 7)
                                                 .integer("inactive", 0)
                                                 .integer("status", 2)
                                                 .text("lastActivity", "2019-05-01 13:45:00")
                                                 .json())
                          .value;
    ASSERT_TRUE(read);
    auto json = nlohmann::json::parse(encode(*read));
    // Sent as 7 and written as a JSON boolean, unlike inactive, which is written as a number.
    EXPECT_EQ(json["new"], true);
    EXPECT_EQ(json["inactive"], 0);
    EXPECT_FALSE(json.contains("frozen"));
    // The last activity was sent in a form that reads, so its key is missing because it is not
    // written, not because it had no value.
    EXPECT_FALSE(json.contains("lastActivity"));
    EXPECT_FALSE(json.contains("id"));
    // The entity was read with its name and login, but only its id goes out.
    EXPECT_EQ(json["entity"], "E1");
    EXPECT_EQ(json["status"], 2);

    const auto entityNulls = nulls({"ipCreated", "ipModified", "clientIp", "parameter", "type", "name", "address1",
                                    "address2", "city", "state", "zip", "country", "timezone", "phone", "fax", "email",
                                    "website", "ein", "tcVersion", "tcDate", "tcIp", "tcAcceptDate", "tcAcceptIp",
                                    "currency", "custom"});
    // Guards the list itself: a repeated key would silently shrink it, and the count would no
    // longer be 25.
    EXPECT_EQ(entityNulls.size(), 25u);
    MobrelEntity empty;
    // A login without an id leaves no key behind. It is set here to show that such a reference is
    // not written as null.
    empty.setLogin(std::make_shared<MobrelLogin>());
    EXPECT_EQ(nlohmann::json::parse(encode(empty)), entityNulls);
    MobrelEntity set("E1");
    set.setType(MobrelEntityType::partnership);
    // No berlinSummer this time: 1556718300 is 13:45 UTC, and Berlin is two hours ahead in summer,
    // so the text below says 15:45.
    set.setTcDate(platform::Date(1556718300.0));
    set.setLogin(std::make_shared<MobrelLogin>("L1"));
    json = nlohmann::json::parse(encode(set));
    // The type is written as its raw number, the same form in which it is read.
    EXPECT_EQ(json["type"], 3);
    EXPECT_EQ(json["tcDate"], "2019-05-01 15:45:00.0000");
    EXPECT_EQ(json["login"], "L1");
    EXPECT_EQ(MobrelEntity().methodPath(), "/entities");
    EXPECT_EQ(MobrelMerchant().methodPath(), "/merchants");
}

}  // namespace
}  // namespace mobrel
