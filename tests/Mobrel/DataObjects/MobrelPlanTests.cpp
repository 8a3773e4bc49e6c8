// The plan and subscription resources: the schedule, the references that
// must be there, the flags, and what each writes.
#include "Mobrel/DataObjects/MobrelPlan.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

// Checks how plans and subscriptions are read from JSON and written back. The reading tests build
// a valid object, change or drop one part of it, decode it and compare the outcome with the
// expected one. The writing test encodes records set up in code and compares the parsed result, so
// key order doesn't matter. A member that must be there, such as a plan's merchant or a
// subscription's plan, fails the whole record when missing.
class MobrelPlanTest : public testing::PinnedDeviceTest {};

SimulatedPlatformObject based(SimulatedPlatformObject object) {
    return object.text("creator", "c").text("modifier", "m");
}
// The merchant is given as an id text, the shortest form that satisfies the reader. Tests that
// need a plan without one call remove("merchant") on the result.
SimulatedPlatformObject plan() { return based(SimulatedPlatformObject().text("id", "p1").text("merchant", "M1")); }

// Plan members in their forms: read, absent or failing the plan.
TEST_F(MobrelPlanTest, PlanInitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        bool reads;
        std::function<void(const MobrelPlan&)> check;
    };
    // Schedules run from 1 to 4, so 0 and 5 test the numbers just outside. A flag is a number that
    // counts as true above zero: 1 gives true and -1 gives false, while a JSON true fails the
    // plan.
    const Case cases[] = {
        {"schedule", "1", true, [](const MobrelPlan& p) { EXPECT_EQ(p.schedule(), MobrelPlanSchedule::daily); }},
        {"schedule", "4", true, [](const MobrelPlan& p) { EXPECT_EQ(p.schedule(), MobrelPlanSchedule::annually); }},
        {"schedule", "0", false, {}},
        {"schedule", "5", false, {}},
        {"schedule", "null", true, [](const MobrelPlan& p) { EXPECT_FALSE(p.schedule()); }},
        {"merchant", "\"M7\"", true, [](const MobrelPlan& p) { EXPECT_EQ(p.merchant()->id(), "M7"); }},
        {"merchant", nullptr, false, {}},
        {"inactive", "1", true, [](const MobrelPlan& p) { EXPECT_EQ(p.inactive(), true); }},
        {"inactive", "-1", true, [](const MobrelPlan& p) { EXPECT_EQ(p.inactive(), false); }},
        {"frozen", "true", false, {}},
        {"amount", "1.5", false, {}},
        {"name", "3", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = plan();
        // The text goes in as raw JSON, so "\"M7\"" becomes a string and 1 a number. It takes the
        // place of a value plan() already set.
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelPlan>(object.json());
        // This has to be an ASSERT, because the check below dereferences the value. A mismatch
        // ends the test, and the trace names the case that caused it.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
}

// A subscription's plan: an id text gives an id-only plan, an expanded plan needs its merchant.
TEST_F(MobrelPlanTest, SubscriptionInitFrom_PlanForms_IDOnlyOrExpandedOrFail) {
    const auto byID = decode<MobrelSubscription>(based(SimulatedPlatformObject().text("plan", "p1").integer("tax", 7)).json());
    ASSERT_TRUE(byID.value);
    EXPECT_EQ(byID.value->plan()->id(), "p1");
    EXPECT_FALSE(byID.value->plan()->merchant());
    EXPECT_EQ(byID.value->tax(), 7);

    const auto expanded = decode<MobrelSubscription>(based(SimulatedPlatformObject().object("plan", plan().text("name", "Gold"))).json());
    ASSERT_TRUE(expanded.value);
    EXPECT_EQ(expanded.value->plan()->name(), "Gold");
    EXPECT_EQ(expanded.value->plan()->merchant()->id(), "M1");

    // The fault lies one level down, yet it fails the whole subscription: a plan that can't be
    // read isn't treated as absent.
    EXPECT_FALSE(decode<MobrelSubscription>(based(SimulatedPlatformObject().object("plan", plan().remove("merchant"))).json()).value);
    EXPECT_FALSE(decode<MobrelSubscription>(based(SimulatedPlatformObject()).json()).value);
    EXPECT_FALSE(decode<MobrelSubscription>(based(SimulatedPlatformObject().text("plan", "p1").raw("inactive", "true")).json()).value);
}

// Written: texts and integers always (null when absent), references, schedule and flags only when present.
TEST_F(MobrelPlanTest, Encode_EmptyAndSet_WriteTableKeys) {
    // The id is missing from the output although it is set. A record's own id is never expected
    // among the written keys here.
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelPlan("p1"))),
              nlohmann::json::parse(R"({"name": null, "description": null, "scheduleFactor": null, "amount": null})"));
    MobrelPlan monthly;
    monthly.setSchedule(MobrelPlanSchedule::monthly);
    // This merchant has no id to refer to it by, so the expected output has no "merchant" key at
    // all, not even a null one.
    monthly.setMerchant(std::make_shared<MobrelMerchant>());
    EXPECT_EQ(nlohmann::json::parse(encode(monthly)),
              nlohmann::json::parse(R"({"name": null, "description": null, "scheduleFactor": null, "amount": null, "schedule": 3})"));

    EXPECT_EQ(nlohmann::json::parse(encode(MobrelSubscription())),
              nlohmann::json::parse(R"({"descriptor": null, "start": null, "finish": null, "tax": null})"));
    MobrelSubscription subscription;
    subscription.setPlan(std::make_shared<MobrelPlan>("p1"));
    subscription.setFrozen(true);
    EXPECT_EQ(nlohmann::json::parse(encode(subscription)),
              nlohmann::json::parse(R"({"descriptor": null, "start": null, "finish": null, "tax": null, "plan": "p1", "frozen": 1})"));
    EXPECT_EQ(MobrelPlan().methodPath(), "/plans");
    EXPECT_EQ(subscription.methodPath(), "/subscriptions");
}

}  // namespace
}  // namespace mobrel
