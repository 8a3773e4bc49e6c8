// The flat result object of a reader sale, built from the platform's
// transaction property by property.
#include "Mobrel/Requests/MobrelTransResponseBuilder.h"

#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxn.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <map>

namespace mobrel {
namespace {

using Text = std::optional<std::string>;

// Makes a related record that carries an id and nothing else, which is enough here because the
// flat result names a related record by its id alone.
template <class Record>
std::shared_ptr<Record> withID(const std::string& id) {
    auto record = std::make_shared<Record>();
    record->setId(id);
    return record;
}

// 2019-06-01 14:05:09.750 UTC.
const platform::Date kCaptured(1559397909.75);

// The shared fixture for both tests. Each call builds a new transaction with its own payment, so a
// test may change the result freely. The creator, allowPartial, discount, duty and shipping are
// left unset on purpose of the expectations below: allowPartial then reads "false", the other four
// stay absent.
std::shared_ptr<MobrelTxn> fullTransaction() {
    auto txn = std::make_shared<MobrelTxn>();
    txn->setId("t1");
    txn->setCreated(platform::Date(1559397909.0));
    // 61 seconds after the creation time, so 14:05:09 becomes 14:06:10 and a mix-up of the two
    // dates would show.
    txn->setModified(platform::Date(1559397970.0));
    txn->setModifier(withID<MobrelLogin>("l2"));
    txn->setIpCreated("10.0.0.1");
    txn->setIpModified("10.0.0.2");
    txn->setMerchant(withID<MobrelMerchant>("m1"));
    txn->setToken("tok");
    txn->setFortxn(withID<MobrelTxn>("t0"));
    txn->setFromtxn(withID<MobrelTxn>("t00"));
    txn->setBatch(withID<MobrelBatch>("b1"));
    txn->setSubscription(withID<MobrelSubscription>("s1"));
    txn->setType(MobrelTxnType::saleTransaction);
    txn->setExpiration("1229");
    txn->setCurrency("USD");
    txn->setAuthDate(20190601);
    txn->setAuthCode("A1");
    // The fraction .75 does not reach the text: the expected form ends at 14:05:09, neither
    // rounded up to :10 nor printed with decimals.
    txn->setCaptured(kCaptured);
    // Zero is a value, not an absence: it must come out as "0", as must the refunded amount
    // further down.
    txn->setSettled(0);
    txn->setSettledCurrency("EUR");
    txn->setSettledTotal(1250);
    txn->setOrder("o1");
    txn->setDescription("desc");
    txn->setDescriptor("dsc");
    txn->setTerminal("term");
    txn->setTerminalCapability("5");
    txn->setEntryMode("swiped");
    txn->setOrigin(MobrelTxnOrigin::creditCardTerminal);
    // Set to 80, yet the expectation below is an absent tax, so this line shows that the builder
    // leaves tax unfilled even when the transaction has one.
    txn->setTax(80);
    txn->setTotal(1250);
    txn->setCashback(-7);
    txn->setAuthorization("auth");
    // Differs from the total of 1250, so the approved amount cannot be confused with it.
    txn->setApproved(995);
    // This flag on the transaction is reported as "true". The payment has a cvv of its own, the
    // number 123, which must not appear in the result.
    txn->setCvv(true);
    txn->setSwiped(false);
    txn->setEmv(true);
    txn->setSignature(true);
    auto payment = std::make_shared<MobrelPayment>();
    payment->setMethod(MobrelPaymentMethod::Visa);
    payment->setNumber("411111******1111");
    payment->setRouting("0");
    payment->setCvv(123);
    // The track, ksn and encrypted values are filled in so that their absence from the result
    // proves they were left out, and not merely that there was nothing to copy.
    payment->setTrack("TRACK");
    payment->setKsn("KSN");
    payment->setEncrypted("dukpt");
    txn->setPayment(payment);
    txn->setUnattended(false);
    txn->setClientIp("10.0.0.3");
    txn->setFirst("Ada");
    // An empty text must survive as an empty text and not turn into an absent one.
    txn->setMiddle("");
    txn->setLast("Lovelace");
    txn->setCompany("Co");
    txn->setEmail("a@b.c");
    txn->setAddress1("1 Road");
    txn->setAddress2("Flat 2");
    txn->setCity("Town");
    txn->setState("ST");
    txn->setZip("10115");
    txn->setCountry("DE");
    txn->setPhone("555");
    txn->setStatus(MobrelTxnStatus::approved);
    txn->setRefunded(0);
    txn->setReserved(MobrelTxnReserved::notReserved);
    txn->setMisused(-5);
    txn->setCheckStage("stage");
    txn->setInactive(false);
    txn->setFrozen(true);
    return txn;
}

// Every property of a full transaction by its form; the never-filled ones stay absent.
TEST(MobrelTransResponseBuilderTest, FromTransaction_FullTransaction_EveryPropertyByForm) {
    const auto r = MobrelTransResponseBuilder::fromTransaction(*fullTransaction());
    // Each property is read through its own accessor and paired with its name, so that a failure
    // names the property and a swapped pair of accessors or fields shows up as a wrong value.
    const std::pair<const char*, Text> texts[] = {
        {"address1", r->address1()}, {"address2", r->address2()}, {"allowPartial", r->allowPartial()},
        {"authCode", r->authCode()}, {"authDate", r->authDate()}, {"authorization", r->authorization()},
        {"batch", r->batch()}, {"captured", r->captured()}, {"cashback", r->cashback()},
        {"checkStage", r->checkStage()}, {"city", r->city()}, {"clientIp", r->clientIp()},
        {"company", r->company()}, {"country", r->country()}, {"created", r->created()},
        {"creator", r->creator()}, {"currency", r->currency()}, {"cvv", r->cvv()},
        {"transDescription", r->transDescription()}, {"descriptor", r->descriptor()}, {"discount", r->discount()},
        {"duty", r->duty()}, {"email", r->email()}, {"emv", r->emv()}, {"entryMode", r->entryMode()},
        {"expiration", r->expiration()}, {"firstName", r->firstName()}, {"lastName", r->lastName()},
        {"fortxn", r->fortxn()}, {"fromtxn", r->fromtxn()}, {"frozen", r->frozen()}, {"idString", r->idString()},
        {"inactive", r->inactive()}, {"ipCreated", r->ipCreated()}, {"ipModified", r->ipModified()},
        {"merchant", r->merchant()}, {"middle", r->middle()}, {"misused", r->misused()},
        {"modified", r->modified()}, {"modifier", r->modifier()}, {"order", r->order()}, {"origin", r->origin()},
        {"phone", r->phone()}, {"refunded", r->refunded()}, {"reserverd", r->reserverd()},
        {"settled", r->settled()}, {"settledCurrency", r->settledCurrency()}, {"settledTotal", r->settledTotal()},
        {"shipping", r->shipping()}, {"signature", r->signature()}, {"state", r->state()}, {"status", r->status()},
        {"subscription", r->subscription()}, {"swiped", r->swiped()}, {"tax", r->tax()}, {"terminal", r->terminal()},
        {"terminalCapability", r->terminalCapability()}, {"token", r->token()}, {"total", r->total()},
        {"type", r->type()}, {"unattended", r->unattended()}, {"zip", r->zip()},
    };
    // Enumerations such as type, status and origin are expected by name, flags as "true" or
    // "false", and amounts as plain integers without a decimal point, so 1250 stays "1250".
    const std::map<std::string, Text> expected = {
        {"address1", "1 Road"}, {"address2", "Flat 2"}, {"allowPartial", "false"}, {"authCode", "A1"},
        {"authDate", "20190601"}, {"authorization", "auth"}, {"batch", "b1"},
        {"captured", "2019-06-01 14:05:09 +0000"}, {"cashback", "-7"}, {"checkStage", "stage"}, {"city", "Town"},
        {"clientIp", "10.0.0.3"}, {"company", "Co"}, {"country", "DE"}, {"created", "2019-06-01 14:05:09 +0000"},
        {"creator", std::nullopt}, {"currency", "USD"}, {"cvv", "true"}, {"transDescription", "desc"},
        {"descriptor", "dsc"}, {"discount", std::nullopt}, {"duty", std::nullopt}, {"email", "a@b.c"},
        {"emv", "true"}, {"entryMode", "swiped"}, {"expiration", "1229"}, {"firstName", "Ada"},
        {"lastName", "Lovelace"}, {"fortxn", "t0"}, {"fromtxn", "t00"}, {"frozen", "true"}, {"idString", "t1"},
        {"inactive", "false"}, {"ipCreated", "10.0.0.1"}, {"ipModified", "10.0.0.2"}, {"merchant", "m1"},
        {"middle", ""}, {"misused", "-5"}, {"modified", "2019-06-01 14:06:10 +0000"}, {"modifier", "l2"},
        {"order", "o1"}, {"origin", "creditCardTerminal"}, {"phone", "555"}, {"refunded", "0"},
        {"reserverd", "notReserved"}, {"settled", "0"}, {"settledCurrency", "EUR"}, {"settledTotal", "1250"},
        {"shipping", std::nullopt}, {"signature", "true"}, {"state", "ST"}, {"status", "approved"},
        {"subscription", "s1"}, {"swiped", "false"}, {"tax", std::nullopt}, {"terminal", "term"},
        {"terminalCapability", "5"}, {"token", "tok"}, {"total", "1250"}, {"type", "saleTransaction"},
        {"unattended", "false"}, {"zip", "10115"},
    };
    // The loop below visits only what the table lists, so the count guards against an entry being
    // dropped from it. A name missing from the expected map makes at() throw, which fails the test
    // too.
    ASSERT_EQ(std::size(texts), 62u);  // with `approved` and `payments`, all 64
    for (const auto& [name, value] : texts) EXPECT_EQ(value, expected.at(name)) << name;
    // Compared apart from the table because it is a number, not a text.
    EXPECT_EQ(r->approved(), 995);
    ASSERT_TRUE(r->payments());
    const auto& p = *r->payments();
    // Unlike the transaction's enumerations, the payment method is given as its number in text
    // form: Visa reads "2".
    EXPECT_EQ(p.method(), "2");
    EXPECT_EQ(p.number(), "411111******1111");
    EXPECT_EQ(p.routing(), "0");
    // Sensitive payment data must not travel into the result. The cvv, track, ksn and encrypted
    // values were all set in the fixture; bin and payment had no source value there.
    for (const Text& never : {p.bin(), p.payment(), p.cvv(), p.track(), p.ksn(), p.encrypted()}) EXPECT_FALSE(never);
}

// Absent members stay absent, but allowPartial reads "false" and payments is an empty object.
TEST(MobrelTransResponseBuilderTest, FromTransaction_EmptyAndVariants_DefaultsAndForms) {
    const auto empty = MobrelTransResponseBuilder::fromTransaction(MobrelTxn());
    EXPECT_EQ(empty->allowPartial(), "false");
    // For the text properties this tests presence, not content, so even an empty text would count
    // as present and fail the check.
    EXPECT_FALSE(empty->signature() || empty->total() || empty->approved() || empty->type() || empty->captured() ||
                 empty->merchant() || empty->idString());
    // The payments object must exist even though this transaction has no payment, so a caller can
    // read through it without a null check.
    ASSERT_TRUE(empty->payments());
    EXPECT_FALSE(empty->payments()->method() || empty->payments()->number() || empty->payments()->routing());

    // Starts from the full fixture and changes only the four properties whose other forms are
    // under test.
    auto txn = fullTransaction();
    txn->setAllowPartial(true);
    txn->payment()->setMethod(MobrelPaymentMethod::CheckingAccount);
    // Rounding goes down, not towards zero: -1.5 falls in the second that starts at -2, which is
    // 23:59:58. Cutting off the fraction would give -1 and read 23:59:59.
    txn->setCaptured(platform::Date(-1.5));  // before 1970: the second it falls in
    // The merchant object is there but has no id to copy, so the flat property is expected to be
    // absent, the same as with no merchant at all.
    txn->setMerchant(std::make_shared<MobrelMerchant>());  // a reference without an id
    const auto r = MobrelTransResponseBuilder::fromTransaction(*txn);
    EXPECT_EQ(r->allowPartial(), "true");
    EXPECT_EQ(r->payments()->method(), "8");
    EXPECT_EQ(r->captured(), "1969-12-31 23:59:58 +0000");
    EXPECT_FALSE(r->merchant());
}

}  // namespace
}  // namespace mobrel
