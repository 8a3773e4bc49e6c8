// The bank account resource and its details: method, status, entity and
// what they write.
#include "Mobrel/DataObjects/MobrelAccount.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

// Reads bank account JSON into records and writes records back, each direction in its own test.
// Reading runs from a table: every row starts from the same small account, replaces or removes one
// member, decodes the text and checks either what was read or that it failed. Writing fills an
// account through its setters and compares the output after parsing it, so key order and spacing
// do not count.
class MobrelAccountTest : public testing::PinnedDeviceTest {};

// The starting point of each table row. Entity and modifier have to be here, since the rows that
// drop the entity or null the modifier expect the whole account to fail. It is returned by value,
// so a row's edit does not reach the next row.
SimulatedPlatformObject account() {
    return SimulatedPlatformObject().text("id", "A1").text("entity", "E1").text("creator", "c").text("modifier", "m");
}

// Account members in their forms, the nested details included: read, absent or failing the account.
TEST_F(MobrelAccountTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        // When false, check is not called and may stay empty; calling an empty std::function would
        // throw.
        bool reads;
        std::function<void(const MobrelAccount&)> check;
        const char* error = nullptr;  // the failure's description, where it matters
    };
    // An unusable status must not cost the rest of the record, so the entity is checked as well.
    const auto noStatus = [](const MobrelAccount& a) {
        EXPECT_FALSE(a.status());
        EXPECT_EQ(a.entity()->id(), "E1");
    };
    const char* badMethod7 = "Cannot initialize MobrelAccountMethod from invalid Int value 7.";
    // Method is a JSON number and status a JSON string, and they treat unknown values differently.
    // Method 7 or 12 fails the account, while status "9" or "ready" reads as absent. A bare 9 for
    // status fails by its type, before its value matters.
    const Case cases[] = {
        {"account", R"({"method": 8, "number": "000123", "routing": "021000021"})", true,
         [](const MobrelAccount& a) {
             ASSERT_TRUE(a.account());
             EXPECT_EQ(a.account()->method(), MobrelAccountMethod::checkingAccount);
             EXPECT_EQ(a.account()->number(), "000123");
             EXPECT_EQ(a.account()->routing(), "021000021");
         }},
        {"account", R"({"method": 11})", true,
         [](const MobrelAccount& a) { EXPECT_EQ(a.account()->method(), MobrelAccountMethod::corporateSavingsAccount); }},
        {"account", R"({"method": 7})", false, {}, badMethod7},
        {"account", R"({"method": 12})", false, {}, "Cannot initialize MobrelAccountMethod from invalid Int value 12."},
        {"account", R"({"method": "8"})", false, {}, "Expected to decode Int but found a string instead."},
        {"account", R"({"method": null, "number": "1"})", true, [](const MobrelAccount& a) { EXPECT_FALSE(a.account()->method()); }},
        {"account", R"({"routing": 21})", false, {}},
        {"account", "\"000123\"", false, {}},
        {"account", "null", true, [](const MobrelAccount& a) { EXPECT_FALSE(a.account()); }},
        {"status", "3", true, [](const MobrelAccount& a) { EXPECT_EQ(a.status(), MobrelAccountStatus::verified); }},
        {"status", "\"3\"", true, [](const MobrelAccount& a) { EXPECT_EQ(a.status(), MobrelAccountStatus::verified); }},
        {"status", "\"+0\"", true, [](const MobrelAccount& a) { EXPECT_EQ(a.status(), MobrelAccountStatus::notReady); }},
        {"status", "\"9\"", true, noStatus},
        {"status", "\"-1\"", true, noStatus},
        {"status", "\"ready\"", true, noStatus},
        {"status", "null", true, noStatus},
        {"status", nullptr, true, noStatus},
        {"status", "9", false, {}, "Expected to decode String but found a number instead."},
        {"status", "true", false, {}},
        {"primary", "2", true, [](const MobrelAccount& a) { EXPECT_EQ(a.primary(), true); }},
        {"primary", "0", true, [](const MobrelAccount& a) { EXPECT_EQ(a.primary(), false); }},
        {"frozen", "true", false, {}},
        {"entity", nullptr, false, {}},
        {"entity", "\"abc\"", true, [](const MobrelAccount& a) { EXPECT_EQ(a.entity()->id(), "abc"); }},
        {"token", "5", false, {}},
        {"modifier", "null", false, {}},
    };
    for (const auto& c : cases) {
        // The missing case needs its own text, as a null pointer cannot be appended to a string.
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = account();
        // The table's text goes in as raw JSON, so "\"3\"" is a string and "3" a number. A null
        // pointer takes the key out, which differs from writing the JSON value null.
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelAccount>(object.json());
        // An assertion, because the next line dereferences the value; a mismatch ends the test and
        // leaves the later rows unrun.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
        if (c.error) {
            ASSERT_TRUE(decoded.error);
            EXPECT_EQ(decoded.error->context().debugDescription, c.error);
        }
    }
}

// Written: the texts and the details always (null when absent); status, flags and entity only when set; never the base.
TEST_F(MobrelAccountTest, Encode_EmptyAndSet_WriteTableKeys) {
    // The id given here is missing from the expected body, since base members are not written.
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelAccount("A1"))),
              nlohmann::json::parse(R"({"token": null, "name": null, "description": null, "currency": null,
                                        "account": null})"));

    MobrelAccount set;
    set.setStatus(MobrelAccountStatus::ready);
    set.setPrimary(true);
    set.setEntity(std::make_shared<MobrelEntity>());  // a reference without an id
    auto details = std::make_shared<MobrelAccountDetails>();
    details->setNumber("000123");
    set.setAccount(details);
    // The entity without an id leaves no key behind. Inside the details the unset method is left
    // out, while the unset routing is written as null.
    EXPECT_EQ(nlohmann::json::parse(encode(set)),
              nlohmann::json::parse(R"({"token": null, "name": null, "description": null, "currency": null,
                                        "status": 1, "primary": 1,
                                        "account": {"number": "000123", "routing": null}})"));
    // The details change after they were handed over, so the 9 expected below also shows that the
    // account still refers to this same object.
    details->setMethod(MobrelAccountMethod::savingsAccount);
    set.setEntity(std::make_shared<MobrelEntity>("E1"));
    const auto written = nlohmann::json::parse(encode(set));
    EXPECT_EQ(written["account"]["method"], 9);
    EXPECT_EQ(written["entity"], "E1");
    EXPECT_EQ(set.methodPath(), "/accounts");
}

}  // namespace
}  // namespace mobrel
