// The payment resource: its members, the method numbers, and what it writes.
#include "Mobrel/DataObjects/MobrelPayment.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

class MobrelPaymentTest : public testing::PinnedDeviceTest {
protected:
    nlohmann::json written(const MobrelPayment& payment) { return nlohmann::json::parse(encode(payment)); }
};

// The two sale payments write exactly the members they set; an empty one (or one with only an id) writes {}.
TEST_F(MobrelPaymentTest, Encode_SalePayments_WriteOnlyPresentMembers) {
    EXPECT_EQ(written(MobrelPayment()), nlohmann::json::object());
    EXPECT_EQ(written(MobrelPayment("P1")), nlohmann::json::object());

    MobrelPayment reader;
    reader.setMethod(MobrelPaymentMethod::Visa);
    reader.setTrack("T");
    reader.setKsn("K");
    reader.setEncrypted("dukpt");
    EXPECT_EQ(written(reader), nlohmann::json::parse(R"({"track": "T", "ksn": "K", "encrypted": "dukpt", "method": 2})"));

    MobrelPayment keyed;
    keyed.setMethod(MobrelPaymentMethod::MasterCard);
    keyed.setNumber("5454545454545454");
    keyed.setRouting("0");
    keyed.setCvv(123);
    EXPECT_EQ(written(keyed),
              nlohmann::json::parse(R"({"number": "5454545454545454", "routing": "0", "cvv": 123, "method": 3})"));
}

// An expanded payment reads its members and never its id.
TEST_F(MobrelPaymentTest, InitFrom_ObjectWithID_ReadsMembersWithoutID) {
    const auto decoded = decode<MobrelPayment>(
        R"({"id": "P1", "method": 8, "number": "123456", "routing": "021000021", "creator": "l1", "modifier": "l1"})");
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->method(), MobrelPaymentMethod::CheckingAccount);
    EXPECT_EQ(decoded.value->number(), "123456");
    EXPECT_EQ(decoded.value->routing(), "021000021");
    EXPECT_FALSE(decoded.value->id());
    EXPECT_FALSE(decoded.value->creator());
    EXPECT_EQ(decoded.value->methodPath(), "/INVALID");
}

// Members in their forms: read, absent or failing the payment.
TEST_F(MobrelPaymentTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* json;
        bool reads;
        std::function<void(const MobrelPayment&)> check;
    };
    const Case cases[] = {
        {R"({"method": 6})", false, {}},
        {R"({"method": 7})", false, {}},
        {R"({"method": 12})", false, {}},
        {R"({"method": "2"})", false, {}},
        {R"({"method": null})", true, [](const MobrelPayment& p) { EXPECT_FALSE(p.method()); }},
        {R"({"cvv": "123"})", false, {}},
        {R"({"cvv": 12.5})", false, {}},
        {R"({"cvv": 123.0})", true, [](const MobrelPayment& p) { EXPECT_EQ(p.cvv(), 123); }},
        {R"({"track": 5})", false, {}},
        {R"({})", true, [](const MobrelPayment& p) { EXPECT_EQ(nlohmann::json::parse(encode(p)), nlohmann::json::object()); }},
        {R"("P1")", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decode<MobrelPayment>(c.json);
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
    // A number of no case fails as data corrupted.
    const auto bad = decode<MobrelPayment>(R"({"method": 7})");
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->kind(), MobrelDecodingError::Kind::dataCorrupted);
    EXPECT_EQ(bad.error->context().debugDescription, "Cannot initialize MobrelPaymentMethod from invalid Int value 7.");
}

// Raw values name the cases of the table and no others.
TEST_F(MobrelPaymentTest, PaymentMethodFromRawValue_Numbers_CaseOrNone) {
    EXPECT_EQ(MobrelPaymentMethod::fromRawValue(11), MobrelPaymentMethod::CorporateSavingsAccount);
    EXPECT_EQ(MobrelPaymentMethod::fromRawValue(1), MobrelPaymentMethod::AmericanExpress);
    EXPECT_FALSE(MobrelPaymentMethod::fromRawValue(7));
    EXPECT_FALSE(MobrelPaymentMethod::fromRawValue(6));
    EXPECT_FALSE(MobrelPaymentMethod::fromRawValue(0));
    EXPECT_EQ(MobrelPaymentMethod(MobrelPaymentMethod::Discover).rawValue(), 5);
}

}  // namespace
}  // namespace mobrel
