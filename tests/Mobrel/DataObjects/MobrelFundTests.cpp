// The fund resource: its entity, amounts and flags, and what it writes.
#include "Mobrel/DataObjects/MobrelFund.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

class MobrelFundTest : public testing::PinnedDeviceTest {};

// The entity is a bare id. It has to be present for the fund to read, as does the creator; the
// amounts are left out, so they are absent unless a case sets them.
SimulatedPlatformObject fund() {
    return SimulatedPlatformObject().text("id", "F1").text("entity", "E1").text("creator", "c").text("modifier", "m");
}

// Fund members in their forms: read, absent or failing the fund.
TEST_F(MobrelFundTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        // Tells a fund that reads from one that fails as a whole. Only reading cases carry a
        // check, because an empty one would throw when called.
        bool reads;
        std::function<void(const MobrelFund&)> check;
    };
    // An entity needs its own login as well as creator and modifier to read in expanded form. The
    // string must stay alive while the table points into it.
    const std::string entity = SimulatedPlatformObject()
                                   .text("id", "E2")
                                   .text("name", "Shop Ltd")
                                   .text("login", "L1")
                                   .text("creator", "c")
                                   .text("modifier", "m")
                                   .json();
    // The pending amount is a text and the other amounts are integers, and neither kind is
    // converted: pending as 1250 fails the fund, and so does reserved as "5". A null total is
    // allowed and leaves the member absent.
    const Case cases[] = {
        {"entity", entity.c_str(), true, [](const MobrelFund& f) {
             // The expanded form also fills members beyond the id, here the name.
             EXPECT_EQ(f.entity()->id(), "E2");
             EXPECT_EQ(f.entity()->name(), "Shop Ltd");
         }},
        {"entity", "\"E9\"", true, [](const MobrelFund& f) {
             // With a bare text only the id is known, so the name is absent even though the entity
             // itself exists.
             EXPECT_EQ(f.entity()->id(), "E9");
             EXPECT_FALSE(f.entity()->name());
         }},
        {"entity", nullptr, false, {}},
        {"entity", "null", false, {}},
        {"entity", "{\"id\": \"E3\"}", false, {}},  // an entity without its login, and no text
        {"pending", "\"12.50\"", true, [](const MobrelFund& f) { EXPECT_EQ(f.pending(), "12.50"); }},
        {"pending", "1250", false, {}},
        {"currency", "\"USD\"", true, [](const MobrelFund& f) { EXPECT_EQ(f.currency(), "USD"); }},
        {"available", "5000", true, [](const MobrelFund& f) { EXPECT_EQ(f.available(), 5000); }},
        {"reserved", "\"5\"", false, {}},
        {"total", "null", true, [](const MobrelFund& f) { EXPECT_FALSE(f.total()); }},
        {"inactive", "2", true, [](const MobrelFund& f) { EXPECT_EQ(f.inactive(), true); }},
        {"frozen", "0", true, [](const MobrelFund& f) {
             // Zero gives a flag that is present and false. The other flag was not sent and has no
             // value at all, which keeps "no" apart from "not told".
             EXPECT_EQ(f.frozen(), false);
             EXPECT_FALSE(f.inactive());
         }},
        {"frozen", "false", false, {}},
        {"creator", nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        // A new fund for each case, so that one case's change does not carry over to the next.
        auto object = fund();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelFund>(object.json());
        // A case that should read but did not ends the test here, before its check can dereference
        // null.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
}

// Written: the five amounts and the currency always; the entity as its id; never the base.
TEST_F(MobrelFundTest, Encode_EmptyAndSet_WriteTableKeys) {
    // The five keys that are written as null when they have no value, the currency among them. An
    // entity or flag without a value has no key.
    const auto empty = nlohmann::json::parse(R"({"pending": null, "currency": null, "available": null,
                                                 "reserved": null, "total": null})");
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelFund())), empty);
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelFund("F1"))), empty);

    // The second "entity" takes the place of the bare E1 from fund(), so the expected E2 shows
    // that the id comes from the expanded object.
    const auto decoded = decode<MobrelFund>(fund()
                                                .object("entity", SimulatedPlatformObject()
                                                                      .text("id", "E2")
                                                                      .text("login", "L1")
                                                                      .text("creator", "c")
                                                                      .text("modifier", "m"))
                                                .text("pending", "7")
                                                .integer("total", 12)
                                                .integer("inactive", 3)
                                                .json());
    ASSERT_TRUE(decoded.value);
    // Pending keeps its text form and total its number form. The flag was read from 3 but is
    // written as 1, because only true or false is kept. Currency, available and reserved were not
    // sent and still appear as null.
    EXPECT_EQ(nlohmann::json::parse(encode(*decoded.value)),
              nlohmann::json::parse(R"({"entity": "E2", "pending": "7", "currency": null, "available": null,
                                        "reserved": null, "total": 12, "inactive": 1})"));
    EXPECT_EQ(decoded.value->methodPath(), "/funds");
}

}  // namespace
}  // namespace mobrel
