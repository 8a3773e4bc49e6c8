// The chargeback resource: its two references, flags, the dispute stages,
// and what it writes.
#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelChargebackDisputeState.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelTxn.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

class MobrelChargebackTest : public testing::PinnedDeviceTest {};

// Both references are bare ids here. The merchant has to be present for the chargeback to read,
// while the txn may be missing, so the cases treat the two differently.
SimulatedPlatformObject chargeback() {
    return SimulatedPlatformObject().text("id", "C1").text("merchant", "M1").text("txn", "t1").text("creator", "c").text("modifier", "m");
}

// Chargeback members in their forms: read, absent or failing the chargeback.
TEST_F(MobrelChargebackTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        // False means that decode gives no value at all. A member that is merely dropped still
        // counts as reading, and check then confirms that it is absent.
        bool reads;
        std::function<void(const MobrelChargeback&)> check;
    };
    // A txn that cannot be read is dropped instead of failing the chargeback. That covers null, a
    // missing key, a number, and an object without creator and modifier. With those two added, the
    // same object reads and its total is 5.
    const auto noTxn = [](const MobrelChargeback& c) { EXPECT_FALSE(c.txn()); };
    // A merchant of 5 fails the chargeback, where a txn of 42 only leaves the txn absent. The
    // cycle is kept as plain text, so a name that is no dispute stage still reads. A fraction in
    // total fails, since total is an integer.
    const Case cases[] = {
        {"merchant", nullptr, false, {}},
        {"merchant", "null", false, {}},
        {"merchant", "5", false, {}},
        {"txn", "null", true, noTxn},
        {"txn", nullptr, true, noTxn},
        {"txn", "42", true, noTxn},
        {"txn", "{\"total\": 5}", true, noTxn},
        {"txn", "{\"total\": 5, \"creator\": \"c\", \"modifier\": \"m\"}", true,
         [](const MobrelChargeback& c) { EXPECT_EQ(c.txn()->total(), 5); }},
        {"inactive", "3", true, [](const MobrelChargeback& c) { EXPECT_EQ(c.inactive(), true); }},
        {"frozen", "-1", true, [](const MobrelChargeback& c) { EXPECT_EQ(c.frozen(), false); }},
        {"inactive", "true", false, {}},
        {"cycle", "\"noSuchStage\"", true, [](const MobrelChargeback& c) { EXPECT_EQ(c.cycle(), "noSuchStage"); }},
        {"total", "12.5", false, {}},
        {"reason", "5", false, {}},
        {"modifier", nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        // Built anew in each round, because raw and remove change the object in place.
        auto object = chargeback();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelChargeback>(object.json());
        // Has to come before the check, which dereferences the value. A mismatch ends the test,
        // and the trace above names the case.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
    // The unchanged object, to show what bare ids give: each reference exists and has its id, but
    // dba and total are absent because nothing was expanded.
    const auto ids = decode<MobrelChargeback>(chargeback().json());
    ASSERT_TRUE(ids.value);
    EXPECT_EQ(ids.value->merchant()->id(), "M1");
    EXPECT_FALSE(ids.value->merchant()->dba());
    EXPECT_EQ(ids.value->txn()->id(), "t1");
    EXPECT_FALSE(ids.value->txn()->total());
}

// One chargeback without a merchant fails the whole listing answer.
TEST_F(MobrelChargebackTest, MakeModel_ChargebackWithoutMerchant_ThreeAbsent) {
    // The first chargeback, the details and the errors would all read by themselves. Only the
    // second chargeback lacks its merchant, and still none of the three parts of the answer is
    // returned.
    const std::string body = R"({"response": {"data": [)" + chargeback().json() + "," + chargeback().remove("merchant").json() +
                             R"(], "details": {}, "errors": []}})";
    const auto result = MobrelChargeback().makeModel(testing::bytes(body));
    EXPECT_FALSE(result.models);
    EXPECT_FALSE(result.details);
    EXPECT_FALSE(result.errors);
}

// Written: the 17 texts and integers always, the references and flags only when present; never the id.
TEST_F(MobrelChargebackTest, Encode_EmptyAndSet_WriteTableKeys) {
    // The keys that are written even without a value. The merchant, txn, inactive and frozen keys
    // are left out of this list because they are missing, not null, when unset.
    nlohmann::json nulls = nlohmann::json::object();
    for (const char* key : {"mid", "description", "total", "representedTotal", "cycle", "currency", "platform", "ref", "reason",
                            "reasonCode", "issued", "received", "reply", "bankRef", "chargebackRef", "status", "lastStatusChange"})
        nulls[key] = nullptr;
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelChargeback())), nulls);
    // The same output as without an id, so an id given to the constructor does not reach the body.
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelChargeback("C1"))), nulls);

    // Flags lose their number when read: 3 becomes true and is written as 1, -1 becomes false and
    // is written as 0.
    const auto read = decode<MobrelChargeback>(chargeback().integer("inactive", 3).integer("frozen", -1).json());
    ASSERT_TRUE(read.value);
    auto expected = nulls;
    // update adds these four keys and leaves the nulls as they are. The creator and modifier that
    // were read are not expected, since they are not written back.
    expected.update(nlohmann::json::parse(R"({"merchant": "M1", "txn": "t1", "inactive": 1, "frozen": 0})"));
    EXPECT_EQ(nlohmann::json::parse(encode(*read.value)), expected);
    EXPECT_EQ(MobrelChargeback().methodPath(), "/chargebacks");
}

// Dispute stages by exact name only; from JSON a text of no stage fails as data corrupted.
TEST_F(MobrelChargebackTest, DisputeState_Names_ExactMatchOnly) {
    // The lookup is case-sensitive: the capital A alone makes this no stage.
    EXPECT_FALSE(MobrelChargebackDisputeState::fromRawValue("Arbitration"));
    EXPECT_EQ(MobrelChargebackDisputeState::fromRawValue("arbitration"), MobrelChargebackDisputeState::arbitration);
    EXPECT_EQ(MobrelChargebackDisputeState(MobrelChargebackDisputeState::responseToIssuerPreArbitration).rawValue(),
              "responseToIssuerPreArbitration");

    // The inner quotes belong to the input, which makes the root a JSON string. The reader is a
    // named object because a failure is kept in it and asked for after initFrom has returned.
    MobrelJSONReader good(testing::bytes(R"("preArbitration")"));
    EXPECT_EQ(MobrelChargebackDisputeState::initFrom(good.root()), MobrelChargebackDisputeState::preArbitration);
    MobrelJSONReader bad(testing::bytes(R"("Arbitration")"));
    EXPECT_FALSE(MobrelChargebackDisputeState::initFrom(bad.root()));
    ASSERT_TRUE(bad.error());
    EXPECT_EQ(bad.error()->kind(), MobrelDecodingError::Kind::dataCorrupted);
    // The message repeats the type and the rejected text, so renaming the type would change what
    // is expected here.
    EXPECT_EQ(bad.error()->context().debugDescription,
              "Cannot initialize MobrelChargebackDisputeState from invalid String value Arbitration.");
    // A number is not a stage name either: nothing is returned and the reader holds an error.
    MobrelJSONReader number(testing::bytes("3"));
    EXPECT_FALSE(MobrelChargebackDisputeState::initFrom(number.root()));
    EXPECT_TRUE(number.error());
}

}  // namespace
}  // namespace mobrel
