// The transaction and transaction-data resources: the lenient and strict
// members, references that fall back, what each writes, and a round trip.
#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/DataObjects/MobrelTxnData.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

#include <set>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

// Checks how transactions and transaction data are read from JSON, written to JSON and carried
// through both. Reading has two degrees of strictness: some bad values or references merely become
// absent, while others fail the whole record. Writing also has two: a fixed set of keys always
// appears, null if unset, and the rest appear only when present. The writing tests therefore start
// from the full set of nulls and add the keys they expect. The last tests cover long chains of
// nested transactions and the separate transaction data record.
class MobrelTxnTest : public testing::PinnedDeviceTest {
protected:
    // Encodes through the writer directly so that an encoding error is reported as such. EXPECT
    // doesn't stop the test, so without data a null JSON value is returned, which then fails the
    // caller's comparison instead of crashing.
    nlohmann::json written(const MobrelBase& record) {
        const auto result = MobrelJSONWriter::encode(record);
        EXPECT_FALSE(result.error);
        return result.data ? nlohmann::json::parse(testing::text(*result.data)) : nlohmann::json();
    }
};

// The keys every transaction writes, null when absent.
const char* const kAlwaysWritten[] = {
    "ipCreated", "ipModified", "token", "expiration", "currency", "authDate", "authCode", "captured",
    "settled", "settledCurrency", "settledTotal", "order", "description", "terminal", "terminalCapability",
    "entryMode", "tax", "total", "cashback", "authorization", "approved", "clientIp", "first", "middle",
    "last", "company", "email", "address1", "address2", "city", "state", "zip", "country", "phone",
    "refunded", "misused", "checkStage",
};

// The nulls are stored explicitly because JSON comparison tells a null member from a missing one.
// A key that is written needlessly or left out makes the objects unequal.
nlohmann::json alwaysWrittenNulls() {
    nlohmann::json object = nlohmann::json::object();
    for (const char* key : kAlwaysWritten) object[key] = nullptr;
    return object;
}

// Adds the two base members a transaction can't be read without. The case that removes "creator"
// below shows the failure.
SimulatedPlatformObject based(SimulatedPlatformObject object) {
    return object.text("creator", "l1").text("modifier", "l1");
}

// An empty transaction, or one with only an id, writes the 37 always-written keys as null and nothing else.
TEST_F(MobrelTxnTest, Encode_EmptyAndIDOnly_WriteExactly37Nulls) {
    ASSERT_EQ(std::size(kAlwaysWritten), 37u);
    EXPECT_EQ(written(MobrelTxn()), alwaysWrittenNulls());
    EXPECT_EQ(written(MobrelTxn("t1")), alwaysWrittenNulls());
    EXPECT_EQ(MobrelTxn().methodPath(), "/txns");

    // The table names each of the 58 members once, by its own name.
    std::set<std::string_view> keys;
    // The set drops repeats, so its size counts distinct keys. Of the 58, the 37 above are always
    // written, which leaves 21 that an empty transaction omits.
    for (const auto& member : MobrelTxn::writtenMembers()) keys.insert(member.key);
    EXPECT_EQ(keys.size(), 58u);
}

// References go out as ids (or nested, for a payment or transaction data without one); flags as 1 or 0; enumerations as numbers.
TEST_F(MobrelTxnTest, Encode_ReferencesFlagsEnumerations_WrittenByRule) {
    MobrelTxn txn;
    txn.setMerchant(std::make_shared<MobrelMerchant>("M1"));
    // Has no id yet, so it is written as a nested object with only the members set here. The
    // transaction data below follows the same rule.
    auto payment = std::make_shared<MobrelPayment>();
    payment->setMethod(MobrelPaymentMethod::Visa);
    payment->setTrack("T");
    txn.setPayment(payment);
    auto data = std::make_shared<MobrelTxnData>();
    data->setSignature("c2ln");
    txn.setTxnData(data);
    // Has an id, so only "t0" is written. The total, payment and merchant set on it must not
    // appear in the output.
    auto refunded = std::make_shared<MobrelTxn>("t0");
    refunded->setTotal(1250);
    refunded->setPayment(std::make_shared<MobrelPayment>());
    refunded->setMerchant(std::make_shared<MobrelMerchant>("M1"));
    txn.setFortxn(refunded);
    // A transaction without an id is left out altogether. Unlike a payment, it isn't nested.
    txn.setFromtxn(std::make_shared<MobrelTxn>());
    txn.setBatch(std::make_shared<MobrelBatch>("B1"));
    txn.setAllowPartial(false);
    txn.setSignature(true);
    txn.setType(MobrelTxnType::refundTransaction);
    txn.setOrigin(MobrelTxnOrigin::creditCardTerminal);
    txn.setStatus(MobrelTxnStatus::captured);
    txn.setReserved(MobrelTxnReserved::notReserved);
    txn.setDescriptor("SHOP");

    auto expected = alwaysWrittenNulls();
    // update() adds the keys that aren't in the null set, such as "merchant" and "descriptor", and
    // keeps the 37 nulls as they are.
    expected.update(nlohmann::json::parse(R"({
        "merchant": "M1", "payment": {"method": 2, "track": "T"}, "txnData": {"signature": "c2ln"},
        "fortxn": "t0", "batch": "B1", "allowPartial": 0, "signature": 1, "type": 5, "origin": 1,
        "status": 3, "reserved": 0, "descriptor": "SHOP"})"));
    EXPECT_EQ(written(txn), expected);

    // The transaction shares this payment object, so giving it an id changes the next output
    // without another setPayment call: the nested object turns into "P1".
    payment->setId("P1");
    data->setId("D1");
    txn.setType(MobrelTxnType::echeckSaleTransaction);
    txn.setMerchant(std::make_shared<MobrelMerchant>());
    expected.update(nlohmann::json::parse(R"({"payment": "P1", "txnData": "D1", "type": 7})"));
    // update() can only add or replace keys, so the merchant that now has no id must be erased
    // from the expected object by hand.
    expected.erase("merchant");
    EXPECT_EQ(written(txn), expected);
}

// Where reads is false, check stays empty; the loop calls it only for records that were read.
struct Case {
    const char* key;
    const char* json;  // null: the member is left out
    bool reads;
    std::function<void(const MobrelTxn&)> check;
};

// Members in their forms: read, absent or failing the transaction.
TEST_F(MobrelTxnTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    // Each helper returns a check holding its own copy of the expected value. std::nullopt means
    // the transaction reads but the member is absent.
    const auto status = [](std::optional<MobrelTxnStatus> expected) {
        return [expected](const MobrelTxn& t) { EXPECT_EQ(t.status(), expected); };
    };
    const auto approved = [](std::optional<std::int64_t> expected) {
        return [expected](const MobrelTxn& t) { EXPECT_EQ(t.approved(), expected); };
    };
    const auto flag = [](std::optional<bool> expected) {
        return [expected](const MobrelTxn& t) { EXPECT_EQ(t.swiped(), expected); };
    };
    const auto noMerchant = [](const MobrelTxn& t) { EXPECT_FALSE(t.merchant()); };
    // The three JSON texts are named variables because the table keeps only pointers to their
    // characters.
    const std::string merchant = based(SimulatedPlatformObject().text("id", "M1").text("dba", "Shop").text("entity", "E1")).json();
    // A number for "zip" fails a transaction. Nested under "fortxn", that failure stops at the
    // reference: the outer transaction still reads, with fortxn absent.
    const std::string badFortxn = based(SimulatedPlatformObject().text("id", "t0").integer("zip", 10115)).json();
    const std::string fortxn = based(SimulatedPlatformObject().text("id", "t0").integer("total", 99)).json();
    // Status, reserved and approved take a number or a text. Text that doesn't fit becomes absent:
    // "9" names no status, "15.00" is no integer, and "99999999999999999999" exceeds 64 bits. A
    // JSON number that doesn't fit, such as status 9 or approved 15.5, fails the transaction. Type
    // and total are strict, so text fails them, though 1250.0 reads as 1250. Terminal capability
    // and entry mode are texts that also accept integers: 5 becomes "5", while "05" keeps its
    // zero. A reference that can't be read is simply absent.
    const Case cases[] = {
        {"status", "3", true, status(MobrelTxnStatus::captured)},
        {"status", "\"3\"", true, status(MobrelTxnStatus::captured)},
        {"status", "\"+3\"", true, status(MobrelTxnStatus::captured)},
        {"status", "\"9\"", true, status(std::nullopt)},
        {"status", "\"x\"", true, status(std::nullopt)},
        {"status", "\"3.0\"", true, status(std::nullopt)},
        {"status", "9", false, {}},
        {"status", "null", true, status(std::nullopt)},
        {"status", nullptr, true, status(std::nullopt)},
        {"status", "true", false, {}},
        {"reserved", "\"2\"", true, [](const MobrelTxn& t) { EXPECT_EQ(t.reserved(), MobrelTxnReserved::manualOverride); }},
        {"approved", "1500", true, approved(1500)},
        {"approved", "\"1500\"", true, approved(1500)},
        {"approved", "\"-20\"", true, approved(-20)},
        {"approved", "\"15.00\"", true, approved(std::nullopt)},
        {"approved", "\"\"", true, approved(std::nullopt)},
        {"approved", "\"99999999999999999999\"", true, approved(std::nullopt)},
        {"approved", "15.5", false, {}},
        {"approved", "null", true, approved(std::nullopt)},
        {"terminalCapability", "5", true, [](const MobrelTxn& t) { EXPECT_EQ(t.terminalCapability(), "5"); }},
        {"terminalCapability", "\"05\"", true, [](const MobrelTxn& t) { EXPECT_EQ(t.terminalCapability(), "05"); }},
        {"terminalCapability", "1.5", false, {}},
        {"entryMode", "-3", true, [](const MobrelTxn& t) { EXPECT_EQ(t.entryMode(), "-3"); }},
        {"entryMode", "{}", false, {}},
        {"zip", "10115", false, {}},
        {"type", "6", false, {}},
        {"type", "\"5\"", false, {}},
        {"type", "12", true, [](const MobrelTxn& t) { EXPECT_EQ(t.type(), MobrelTxnType::echeckAccountVerificationTransaction); }},
        {"origin", "0", false, {}},
        {"origin", "8", true, [](const MobrelTxn& t) { EXPECT_EQ(t.origin(), MobrelTxnOrigin::corvel); }},
        {"swiped", "2", true, flag(true)},
        {"swiped", "0", true, flag(false)},
        {"swiped", "-1", true, flag(false)},
        {"swiped", "true", false, {}},
        {"total", "\"1250\"", false, {}},
        {"total", "1250.0", true, [](const MobrelTxn& t) { EXPECT_EQ(t.total(), 1250); }},
        {"captured", "\"2019-06-01T14:05:09Z\"", true, [](const MobrelTxn& t) { EXPECT_EQ(t.captured(), platform::Date(1559397909.0)); }},
        {"captured", "\"yesterday\"", false, {}},
        {"merchant", "\"M9\"", true, [](const MobrelTxn& t) {
             // A plain text is taken as the id, giving a merchant that has nothing else set.
             EXPECT_EQ(t.merchant()->id(), "M9");
             EXPECT_FALSE(t.merchant()->dba());
         }},
        {"merchant", merchant.c_str(), true, [](const MobrelTxn& t) { EXPECT_EQ(t.merchant()->dba(), "Shop"); }},
        {"merchant", "5", true, noMerchant},
        {"merchant", "null", true, noMerchant},
        {"merchant", "{\"id\": \"M1\"}", true, noMerchant},
        {"fortxn", fortxn.c_str(), true, [](const MobrelTxn& t) { EXPECT_EQ(t.fortxn()->total(), 99); }},
        {"fortxn", badFortxn.c_str(), true, [](const MobrelTxn& t) { EXPECT_FALSE(t.fortxn()); }},
        {"fromtxn", "\"t7\"", true, [](const MobrelTxn& t) { EXPECT_EQ(t.fromtxn()->id(), "t7"); }},
        {"subscription", "\"s1\"", true, [](const MobrelTxn& t) { EXPECT_EQ(t.subscription()->id(), "s1"); }},
        {"payment", "{\"method\": 6}", true, [](const MobrelTxn& t) { EXPECT_FALSE(t.payment()); }},
        {"creator", nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        // Holds only an id and the two base members, so the member under test is the only other
        // one, except where the case removes a base member.
        auto object = based(SimulatedPlatformObject().text("id", "t1"));
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelTxn>(object.json());
        // Compares readability first, since the check dereferences the value. The first mismatch
        // ends the test and skips the remaining cases.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
}

// A transaction with only the base members has every own member absent.
TEST_F(MobrelTxnTest, InitFrom_BaseMembersOnly_AllFieldsAbsent) {
    const auto decoded = decode<MobrelTxn>(R"({"creator": "l1", "modifier": "l1"})");
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(written(*decoded.value), alwaysWrittenNulls());
    // Checked one by one because the output alone can't prove it: the writer also omits some
    // references that are present but have no id.
    EXPECT_FALSE(decoded.value->merchant() || decoded.value->payment() || decoded.value->fortxn() ||
                 decoded.value->fromtxn() || decoded.value->batch() || decoded.value->subscription() ||
                 decoded.value->txnData());
    EXPECT_EQ(decoded.value->creator()->id(), "l1");
}

// Written and read back, the members survive; referenced records with ids come back as ids, nested ones in full.
TEST_F(MobrelTxnTest, EncodeThenInitFrom_EveryMember_Kept) {
    // The id and creation date are set although neither is written, so that their absence after
    // reading back can be checked below.
    MobrelTxn txn("t1");
    txn.setCreated(platform::Date(1000.0));
    txn.setIpCreated("10.0.0.1");
    txn.setToken("tok");
    txn.setDescription("coffee");
    txn.setDescriptor("SHOP");
    txn.setTerminalCapability("5");
    txn.setEntryMode("-3");
    txn.setZip("10115");
    txn.setCheckStage("s");
    txn.setAuthDate(20190601);
    txn.setTotal(1250);
    // Negative and zero values make sure that neither is mistaken for an absent member, which
    // would come back as null.
    txn.setTax(-1);
    txn.setApproved(1500);
    txn.setMisused(0);
    txn.setCaptured(platform::Date(testing::berlinSummer(1559397909.0)));
    txn.setType(MobrelTxnType::saleTransaction);
    txn.setOrigin(MobrelTxnOrigin::applePay);
    txn.setStatus(MobrelTxnStatus::returned);
    txn.setReserved(MobrelTxnReserved::moveIntoReserve);
    txn.setSwiped(true);
    txn.setEmv(false);
    txn.setImported(true);
    auto merchant = std::make_shared<MobrelMerchant>("M1");
    // Lost on purpose in the round trip: the merchant has an id, so only "M1" is written and the
    // name isn't there to read back.
    merchant->setDba("Shop");
    txn.setMerchant(merchant);
    txn.setFortxn(std::make_shared<MobrelTxn>("t0"));
    auto payment = std::make_shared<MobrelPayment>();
    payment->setMethod(MobrelPaymentMethod::MasterCard);
    payment->setNumber("5454");
    payment->setCvv(123);
    txn.setPayment(payment);
    auto data = std::make_shared<MobrelTxnData>();
    // A separate record with the same id, not the outer transaction itself, so the shared pointers
    // form no cycle.
    data->setTxn(std::make_shared<MobrelTxn>("t1"));
    data->setSignature("c2ln");
    txn.setTxnData(data);

    auto json = written(txn);
    // The writer doesn't put out the base members, but the reader requires them, so they are added
    // before decoding.
    json["creator"] = "l1";
    json["modifier"] = "l1";
    const auto decoded = decode<MobrelTxn>(json.dump());
    ASSERT_TRUE(decoded.value);
    const MobrelTxn& back = *decoded.value;
    auto rewritten = written(back);
    // The decoded transaction now has a creator and a modifier, yet its output equals the first
    // one, so the writer leaves them out even when they are set.
    EXPECT_EQ(rewritten, written(txn));
    EXPECT_FALSE(back.id());
    EXPECT_FALSE(back.created());
    EXPECT_EQ(back.merchant()->id(), "M1");
    EXPECT_FALSE(back.merchant()->dba());
    EXPECT_EQ(back.fortxn()->id(), "t0");
    EXPECT_EQ(back.payment()->number(), "5454");
    EXPECT_EQ(back.payment()->method(), MobrelPaymentMethod::MasterCard);
    EXPECT_EQ(back.txnData()->txn()->id(), "t1");
    EXPECT_EQ(back.txnData()->signature(), "c2ln");
    EXPECT_EQ(back.captured(), txn.captured());
    EXPECT_EQ(back.emv(), false);
    EXPECT_EQ(back.status(), MobrelTxnStatus::returned);
}

// Transactions nested as deep as the reader allows read; a deeper chain fails the answer without a crash.
TEST_F(MobrelTxnTest, MakeModel_DeepFortxnChains_ReadOrThreeAbsent) {
    // Builds the JSON from the inside out. The innermost transaction counts as one and the loop
    // starts at 1, so chain(500) wraps "t0" in 499 more, with "t499" outermost, and puts the
    // result into a response envelope.
    const auto chain = [](int depth) {
        std::string inner = R"({"creator": "l1", "modifier": "l1", "id": "t0"})";
        for (int i = 1; i < depth; ++i)
            inner = R"({"creator": "l1", "modifier": "l1", "id": "t)" + std::to_string(i) + R"(", "fortxn": )" + inner + "}";
        return R"({"response": {"data": [)" + inner + R"(], "details": {}, "errors": []}})";
    };
    const auto readable = MobrelTxn().makeModel(testing::bytes(chain(500)));
    ASSERT_TRUE(readable.models);
    ASSERT_EQ(readable.models->size(), 1u);
    // Follows the chain to the transaction without a fortxn. Counting all 500 shows that none was
    // quietly dropped as an unreadable reference.
    int depth = 0;
    for (auto t = readable.models->front(); t; t = t->fortxn()) ++depth;
    EXPECT_EQ(depth, 500);

    // Too much nesting isn't handled like a bad fortxn, which would only be absent. The whole
    // answer fails, so models, details and errors are all missing.
    const auto deep = MobrelTxn().makeModel(testing::bytes(chain(600)));
    EXPECT_FALSE(deep.models);
    EXPECT_FALSE(deep.details);
    EXPECT_FALSE(deep.errors);
}

// Transaction data: the transaction reference, no base members read, and what it writes.
TEST_F(MobrelTxnTest, TxnData_ReadAndWrite_ByTable) {
    // Reads without a creator or modifier, which a transaction would require. The id in the JSON
    // is accepted but not kept.
    const auto decoded = decode<MobrelTxnData>(R"({"id": "D1", "txn": "t1", "signature": "c2ln"})");
    ASSERT_TRUE(decoded.value);
    EXPECT_FALSE(decoded.value->id());
    EXPECT_EQ(decoded.value->txn()->id(), "t1");
    EXPECT_EQ(decoded.value->signature(), "c2ln");

    // The nested transaction is still held to its own rules, so it carries the base members that
    // the outer record does without.
    const auto expanded = decode<MobrelTxnData>(R"({"txn": {"creator": "l1", "modifier": "l1", "total": 5}})");
    ASSERT_TRUE(expanded.value);
    EXPECT_EQ(expanded.value->txn()->total(), 5);

    // Here the transaction is required: missing and null both fail, whereas a transaction's own
    // references may be null.
    EXPECT_FALSE(decode<MobrelTxnData>(R"({"signature": "c2ln"})").value);
    EXPECT_FALSE(decode<MobrelTxnData>(R"({"txn": null})").value);
    EXPECT_FALSE(decode<MobrelTxnData>(R"({"txn": "t1", "signature": 5})").value);

    // The signature is always written, as null if unset, while the transaction reference appears
    // only when there is one.
    EXPECT_EQ(written(MobrelTxnData()), nlohmann::json::parse(R"({"signature": null})"));
    MobrelTxnData record;
    record.setTxn(std::make_shared<MobrelTxn>("t1"));
    record.setSignature("c2ln");
    EXPECT_EQ(written(record), nlohmann::json::parse(R"({"txn": "t1", "signature": "c2ln"})"));
    EXPECT_EQ(record.methodPath(), "/txnDatas");
}

}  // namespace
}  // namespace mobrel
