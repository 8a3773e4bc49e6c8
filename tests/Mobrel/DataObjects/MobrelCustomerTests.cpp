// The customer resource: its login and merchant, free-text members, flags,
// and what it writes.
#include "Mobrel/DataObjects/MobrelCustomer.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

class MobrelCustomerTest : public testing::PinnedDeviceTest {};

// Login and merchant are bare ids, and first is a text that the cases can use to see that other
// members survive a change. Without its login, merchant or modifier a customer does not read.
SimulatedPlatformObject customer() {
    return SimulatedPlatformObject()
        .text("id", "C1")
        .text("login", "L1")
        .text("merchant", "M1")
        .text("first", "Ada")
        .text("creator", "c")
        .text("modifier", "m");
}

// Customer members in their forms: read, absent or failing the customer.
TEST_F(MobrelCustomerTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        // The pointer is not owned: it points to a literal or to one of the two strings built
        // below, which therefore have to live as long as the table.
        const char* json;  // null: the member is left out
        bool reads;
        std::function<void(const MobrelCustomer&)> check;
    };
    const std::string merchant =
        SimulatedPlatformObject().text("id", "M2").text("dba", "Shop").text("entity", "E1").text("creator", "c").text("modifier", "m").json();
    // A whole login object, as opposed to the bare id in the base customer. Both forms are
    // accepted, and here the id has to change from L1 to L2.
    const std::string login = SimulatedPlatformObject::login("L2").json();
    // The free-text members take texts only, so a zip or phone sent as a number fails the
    // customer. The required references fail on null or when missing, while a null address2 is
    // just absent.
    const Case cases[] = {
        {"zip", "\"02134\"", true, [](const MobrelCustomer& c) {
             // The leading zero survives because the zip stays a text. This case also checks the
             // untouched members, including that a flag not sent is absent and not false.
             EXPECT_EQ(c.zip(), "02134");
             EXPECT_EQ(c.login()->id(), "L1");
             EXPECT_EQ(c.merchant()->id(), "M1");
             EXPECT_FALSE(c.merchant()->dba());
             EXPECT_EQ(c.first(), "Ada");
             EXPECT_FALSE(c.inactive());
         }},
        {"zip", "2134", false, {}},
        {"phone", "5551234", false, {}},
        {"merchant", merchant.c_str(), true, [](const MobrelCustomer& c) { EXPECT_EQ(c.merchant()->dba(), "Shop"); }},
        {"merchant", "null", false, {}},
        {"login", nullptr, false, {}},
        {"login", login.c_str(), true, [](const MobrelCustomer& c) { EXPECT_EQ(c.login()->id(), "L2"); }},
        {"login", R"({"id": "L3"})", false, {}},  // a login that does not read, and no text
        {"inactive", "1", true, [](const MobrelCustomer& c) { EXPECT_EQ(c.inactive(), true); }},
        {"inactive", "0", true, [](const MobrelCustomer& c) { EXPECT_EQ(c.inactive(), false); }},
        {"inactive", "-2", true, [](const MobrelCustomer& c) { EXPECT_EQ(c.inactive(), false); }},
        {"inactive", "false", false, {}},
        {"address2", "null", true, [](const MobrelCustomer& c) { EXPECT_FALSE(c.address2()); }},
        {"modifier", nullptr, false, {}},
    };
    // One member is replaced or removed per round; the trace prints its key and JSON, with
    // "(missing)" for a null pointer.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = customer();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelCustomer>(object.json());
        // Stops the test before a missing value could be dereferenced in the check.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
}

// Written: the thirteen texts always; login and merchant as ids; flags when set; never the base.
TEST_F(MobrelCustomerTest, Encode_EmptyAndReadBack_WriteTableKeys) {
    // The complete output of an empty customer. Login, merchant and both flags have no key here,
    // since they are written only when they hold something.
    const auto empty = nlohmann::json::parse(R"({"first": null, "middle": null, "last": null, "company": null,
        "email": null, "fax": null, "phone": null, "country": null, "zip": null, "state": null, "city": null,
        "address1": null, "address2": null})");
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelCustomer())), empty);
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelCustomer("C1"))), empty);

    // The login comes in expanded and replaces the bare L1, to show that writing reduces it to its
    // id. The flag is set to 0 to tell a false value apart from an absent one.
    const auto decoded = decode<MobrelCustomer>(customer()
                                                    .object("login", SimulatedPlatformObject::login("L7"))
                                                    .integer("frozen", 0)
                                                    .json());
    ASSERT_TRUE(decoded.value);
    auto expected = empty;
    expected["login"] = "L7";
    expected["merchant"] = "M1";
    expected["first"] = "Ada";
    // False is written as 0, while inactive was not sent and so has no key. The id, creator and
    // modifier that were read do not come back either.
    expected["frozen"] = 0;
    EXPECT_EQ(nlohmann::json::parse(encode(*decoded.value)), expected);
    EXPECT_EQ(decoded.value->methodPath(), "/customers");
}

}  // namespace
}  // namespace mobrel
