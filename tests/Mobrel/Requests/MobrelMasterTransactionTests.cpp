// Keyed sale, signature, listings, refund and chargebacks end to end: real
// HTTPS to the loopback platform, which echoes what it receives or answers
// from a script.
#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelMaster.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"
#include "Simulators/SimulatedPlatformTransactions.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace mobrel {
namespace {

using nlohmann::json;
using simulators::SimulatedPlatform;
using simulators::SimulatedPlatformEnvelope;
using simulators::SimulatedPlatformObject;
using simulators::SimulatedPlatformTransactions;

constexpr const char* kKey = "sk-txn-Secret";
constexpr const char* kCardNumber = "4111111111111111";
// The CVV is read as a number, so its leading zeros do not reach the platform.
constexpr const char* kCVV = "0071";  // sent as 71

// The chargeback search is compared as exact text, so the order of the names and the comma joining
// the two literals both matter.
constexpr const char* kCycles =
    "first,arbitration,reversal,representment,preArbitration,arbitrationLost,arbitrationSplit,arbitrationWon,"
    "issuerAcceptPreArbitration,issuerDeclinedPreArbitration,responseToIssuerPreArbitration";

// The defaults make a sale that succeeds; a test changes just the field it is about.
struct Sale {
    std::string merchantID = "m1";
    std::optional<std::string> sessionKey = kKey;
    // Differs from calcTotAmt, so the body shows which of the two a figure comes from.
    std::optional<double> amount = 10.0;
    std::optional<double> taxPercent = 0.0825;
    std::optional<std::int64_t> tipPercent;
    std::optional<double> tipAmt;
    std::optional<double> calcTotAmt = 19.99;
    std::optional<std::string> ccName = "Ada Lovelace";
    std::optional<std::string> ccNumber = kCardNumber;
    std::optional<MobrelCCType> ccCardType = MobrelCCType::Visa;
    std::optional<std::string> ccCVV = kCVV;
    std::optional<std::string> ccExp = "1229";
    std::optional<std::string> zip = "10115";
};

// Shared by the three operations, each filling only what its callback gives: the id comes from a
// sale, the record from a refund. An absent text list and an empty one are different results.
struct Outcome {
    int calls = 0;
    bool beforeReturn = false;
    bool success = false;
    std::optional<std::string> id;
    std::shared_ptr<MobrelTxn> refund;
    std::optional<std::vector<std::string>> texts;
};

// Each test gets its own loopback server and virtual scheduler, and the helpers return once the
// scheduler is idle.
class MobrelMasterTransactionTest : public testing::PinnedDeviceTest {
protected:
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        server = std::make_unique<SimulatedPlatform>();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server->trustedCertificatePem()}));
        // Must be off for the host name below to be used without "test-" in front.
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server->hostName());
    }
    void TearDown() override {
        const std::string text = console->text();
        // The cardholder's surname counts as a secret here, next to the key, the card number and
        // the CVV.
        for (const char* secret : {kKey, kCardNumber, kCVV, "Lovelace"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        server.reset();
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }

    Outcome sale(const Sale& s) {
        Outcome out;
        bool returned = false;
        // The arguments are positional and several neighbours share a type, such as name and
        // number, so a swapped pair would still compile.
        MobrelMaster::sharedInstance().processTransaction(
            s.merchantID, s.sessionKey, s.amount, s.taxPercent, s.tipPercent, s.tipAmt, s.calcTotAmt, s.ccName,
            s.ccNumber, s.ccCardType, s.ccCVV, s.ccExp, s.zip, [&](bool success, auto id, auto texts) {
                ++out.calls;
                // The flag turns true only after the call has returned, so this tells a callback
                // made inside the call from one made by the scheduler.
                out.beforeReturn = !returned;
                out.success = success;
                out.id = id;
                out.texts = texts;
            });
        returned = true;
        scheduler->runUntilIdle();
        return out;
    }
    Outcome signature(std::optional<std::string> id, std::optional<std::string> image, std::optional<std::string> key) {
        Outcome out;
        bool returned = false;
        MobrelMaster::sharedInstance().addSignatureToTransaction(id, image, key, [&](bool success, auto texts) {
            ++out.calls;
            out.beforeReturn = !returned;
            out.success = success;
            out.texts = texts;
        });
        returned = true;
        scheduler->runUntilIdle();
        return out;
    }
    Outcome refund(const std::string& merchant, std::optional<std::string> key, std::optional<double> amount,
                   std::shared_ptr<MobrelTxn> original) {
        Outcome out;
        bool returned = false;
        MobrelMaster::sharedInstance().processRefund(merchant, key, amount, original,
                                                     [&](bool success, auto record, auto texts) {
                                                         ++out.calls;
                                                         out.beforeReturn = !returned;
                                                         out.success = success;
                                                         out.refund = record;
                                                         out.texts = texts;
                                                     });
        returned = true;
        scheduler->runUntilIdle();
        return out;
    }
    // Passing std::nullopt gives a transaction without an id, which differs from one whose id is
    // empty.
    static std::shared_ptr<MobrelTxn> txnWithID(std::optional<std::string> id) {
        auto txn = std::make_shared<MobrelTxn>();
        txn->setId(std::move(id));
        return txn;
    }
    json lastBody() const {
        const auto requests = server->requests();
        // An EXPECT and not an ASSERT, since an ASSERT needs a function returning void; with no
        // request the caller gets a null value.
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? json() : json::parse(requests.back().body);
    }

    // Being a member initializer, this runs before SetUp, so the scheduler is in place when the
    // client is made.
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::unique_ptr<SimulatedPlatform> server;
};

// A keyed sale posts the sale the platform expects and succeeds with the new id.
TEST_F(MobrelMasterTransactionTest, KeyedSale_AllArguments_PostsSaleAndGivesID) {
    SimulatedPlatformTransactions::serve(*server);
    MobrelSetSessionKey("old");
    const auto out = sale({});
    EXPECT_EQ(out.calls, 1);
    // A sale that is really sent completes from the scheduler, after the call has returned.
    EXPECT_FALSE(out.beforeReturn);
    EXPECT_TRUE(out.success);
    EXPECT_EQ(out.id, "tx-new");
    EXPECT_FALSE(out.texts);
    // The key passed as an argument replaces the setting "old" and stays there.
    EXPECT_EQ(MobrelGetSessionKey(), kKey);

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/txns");
    EXPECT_EQ(requests[0].headerValues("SESSIONKEY"), std::vector<std::string>{kKey});
    const json body = json::parse(requests[0].body);
    EXPECT_EQ(body["merchant"], "m1");
    EXPECT_EQ(body["first"], "Ada");
    EXPECT_EQ(body["middle"], "");
    EXPECT_EQ(body["last"], "Lovelace");
    // Compared as a whole, so an extra payment field fails too. The CVV "0071" arrives as 71 and
    // Visa as method 2.
    EXPECT_EQ(body["payment"], json({{"cvv", 71}, {"number", kCardNumber}, {"method", 2}, {"routing", "0"}}));
    EXPECT_EQ(body["zip"], "10115");
    EXPECT_EQ(body["expiration"], "1229");
    EXPECT_EQ(body["currency"], "USD");
    EXPECT_EQ(body["type"], 1);
    EXPECT_EQ(body["origin"], 1);
    // The total is calcTotAmt in cents, 19.99 giving 1999; the amount of 10.0 plays no part in it.
    EXPECT_EQ(body["total"], 1999);
    // The tax comes from the amount: 10.0 times 0.0825 is 0.825, or 82.5 cents, sent as 82. Taken
    // from the total it would be about 165.
    EXPECT_EQ(body["tax"], 82);
    // The flags are sent as the number 0, not as false.
    for (const char* flag : {"allowPartial", "inactive", "frozen"}) EXPECT_EQ(body[flag], 0) << flag;
    EXPECT_EQ(body["signature"], 1);
}

// Name cleaning, CVV reading, card type and the optional amounts, each as the platform receives them.
TEST_F(MobrelMasterTransactionTest, KeyedSale_ArgumentTable_BodyAsExpected) {
    SimulatedPlatformTransactions::serve(*server);
    // Each call also requires the sale to succeed, so every row of the tables below is input that
    // is accepted.
    const auto bodyOf = [&](const Sale& s) {
        EXPECT_TRUE(sale(s).success);
        return lastBody();
    };
    // Runs of blanks shrink to one, a blank before a point, comma, colon or apostrophe goes, and
    // the first blank left splits the name. "Xa . Yb .  Zc" becomes "Xa. Yb. Zc", hence "Xa." and
    // "Yb. Zc". A tab does not split.
    const struct {
        const char* name;
        const char* first;
        const char* last;
    } names[] = {
        {"Xa . Yb .  Zc", "Xa.", "Yb. Zc"},
        {"Xa , Yb", "Xa,", "Yb"},
        {"Cher", "Cher", nullptr},
        {"  Ada   King  Lovelace ", "Ada", "King Lovelace"},
        {"Jean-Luc (JL) Picard", "Jean-Luc", "(JL) Picard"},
        {"Ada\tKing", "Ada\tKing", ""},
        {"O 'Brien : Ann", "O'Brien:", "Ann"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        Sale s;
        s.ccName = n.name;
        const json body = bodyOf(s);
        EXPECT_EQ(body["first"], n.first);
        // Further words go to the last name, so the middle name stays empty even for three words.
        EXPECT_EQ(body["middle"], "");
        // A null pointer in the table stands for no last name, which the body shows as an empty
        // text.
        EXPECT_EQ(body["last"], n.last ? n.last : "");
    }

    // The whole text must be an integer, with a sign allowed and no blank in front. "007" gives 7;
    // "12a" and the twenty nines, too large for 64 bits, give nothing. An unreadable CVV does not
    // stop the sale: the field is left out.
    const struct {
        const char* cvv;
        std::optional<std::int64_t> sent;
    } cvvs[] = {{"007", 7}, {"+12", 12}, {"-3", -3}, {"12a", std::nullopt}, {"abc", std::nullopt},
                {"", std::nullopt}, {" 12", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& c : cvvs) {
        SCOPED_TRACE(c.cvv);
        Sale s;
        s.ccCVV = c.cvv;
        const json payment = bodyOf(s)["payment"];
        if (c.sent)
            EXPECT_EQ(payment["cvv"], *c.sent);
        else
            EXPECT_FALSE(payment.contains("cvv"));
    }

    Sale noType;
    // The card type is optional: without it the sale still goes out, only without a method.
    noType.ccCardType.reset();
    EXPECT_FALSE(bodyOf(noType)["payment"].contains("method"));
    Sale discover;
    discover.ccCardType = MobrelCCType::Discover;
    // The method sent is the brand's raw value, which is 5 for Discover.
    EXPECT_EQ(bodyOf(discover)["payment"]["method"], 5);

    // No total or tax factor: both null, whatever the amount.
    Sale bare;
    bare.calcTotAmt.reset();
    bare.taxPercent.reset();
    bare.zip.reset();
    const json bareBody = bodyOf(bare);
    EXPECT_TRUE(bareBody["total"].is_null());
    EXPECT_TRUE(bareBody["tax"].is_null());
    EXPECT_TRUE(bareBody["zip"].is_null());
    Sale cents;
    // In binary floating point 0.29 times 100 comes out just under 29, so cutting off the fraction
    // would send 28.
    cents.calcTotAmt = 0.29;
    EXPECT_EQ(bodyOf(cents)["total"], 29);

    // The tip arguments change nothing.
    Sale tipped;
    tipped.tipPercent = 15;
    tipped.tipAmt = 3.0;
    // Comparing whole bodies shows that a tip neither changes the total nor adds a field.
    EXPECT_EQ(bodyOf(tipped), bodyOf(Sale{}));
}

// Missing or unusable input fails before the call returns: nothing sent, the key setting unchanged.
TEST_F(MobrelMasterTransactionTest, KeyedSale_BadInput_FailsAtOnce) {
    // The server would accept a sale, so a failure below can only come from the check made before
    // sending.
    SimulatedPlatformTransactions::serve(*server);
    MobrelSetSessionKey("old");
    std::vector<std::pair<const char*, Sale>> cases;
    const auto add = [&](const char* name, auto change) {
        // Starts from the valid defaults each time, so a case fails for its one change alone.
        Sale s;
        change(s);
        cases.emplace_back(name, s);
    };
    // A missing CVV is refused, whereas an empty or unreadable one is accepted and left out of the
    // body.
    add("no CVV", [](Sale& s) { s.ccCVV.reset(); });
    add("empty merchant", [](Sale& s) { s.merchantID.clear(); });
    add("no key", [](Sale& s) { s.sessionKey.reset(); });
    add("no expiry", [](Sale& s) { s.ccExp.reset(); });
    add("no number", [](Sale& s) { s.ccNumber.reset(); });
    add("no name", [](Sale& s) { s.ccName.reset(); });
    add("no amount", [](Sale& s) { s.amount.reset(); });
    // Not empty as given, but nothing is left of it once the blanks are cleaned away.
    add("blank name", [](Sale& s) { s.ccName = "   "; });
    add("empty name", [](Sale& s) { s.ccName = ""; });
    add("infinite total", [](Sale& s) { s.calcTotAmt = std::numeric_limits<double>::infinity(); });
    // 1e18 would still fit into 64 bits, but in cents it is 1e20, beyond the limit of about
    // 9.2e18.
    add("huge total", [](Sale& s) { s.calcTotAmt = 1e18; });
    // NaN compares false with any limit, so a plain range check would let it pass. The amount
    // matters because the tax is worked out from it.
    add("NaN amount", [](Sale& s) { s.amount = std::nan(""); });
    for (const auto& [name, s] : cases) {
        SCOPED_TRACE(name);
        const auto out = sale(s);
        EXPECT_EQ(out.calls, 1);
        EXPECT_TRUE(out.beforeReturn);
        EXPECT_FALSE(out.success || out.id || out.texts);
    }
    EXPECT_EQ(server->requestCount(), 0u);
    // Most cases do bring a key of their own, so "old" shows that it is stored only after the
    // input has passed.
    EXPECT_EQ(MobrelGetSessionKey(), "old");
}

// One success rule for sale, refund and signature, over scripted answers.
TEST_F(MobrelMasterTransactionTest, CreatingOperations_AnswerTable_SuccessRule) {
    // A transaction, or for the signature a transaction data record, with or without an id.
    const auto record = [](bool transaction, bool withID) {
        // The id is left out entirely when not wanted, not sent as an empty text.
        SimulatedPlatformObject object;
        if (withID) object.text("id", "t9");
        object.text("creator", "l1").text("modifier", "l1");
        if (transaction)
            object.integer("total", 500);
        else
            object.text("txn", "t9").text("signature", "aGVsbG8=");
        return object.json();
    };
    using Error = SimulatedPlatformEnvelope::Error;
    using Reply = SimulatedPlatform::Reply;
    using Envelope = std::function<SimulatedPlatformEnvelope(std::string)>;
    // Turns a function that wraps a record in an envelope into one that gives the full 200 reply,
    // so that a row can serve both record kinds. The envelope is captured by value because the
    // result outlives this call.
    const auto ok = [](Envelope envelope) {
        return [envelope](std::string object) { return Reply::json(200, envelope(std::move(object)).json()); };
    };
    // For replies that do not depend on the record: the argument is ignored.
    const auto fixed = [](Reply reply) { return [reply](std::string) { return reply; }; };
    // The sale column holds for refunds too. They need a record with an id and no errors, an empty
    // error list counting as none; a signature needs a record but no id. A record without an id
    // fails the sale with the list it came with: absent stays absent, empty stays empty.
    const struct {
        const char* name;
        std::function<Reply(std::string)> reply;
        bool withID;
        bool sale, signature;
        std::optional<std::vector<std::string>> texts;
    } cases[] = {
        {"id, no errors", ok([](std::string o) { return SimulatedPlatformEnvelope().data({o}); }), true, true, true,
         std::nullopt},
        {"id, empty error list", ok([](std::string o) { return SimulatedPlatformEnvelope().data({o}).errors({}); }),
         true, true, true, std::nullopt},
        {"no id, no error list", ok([](std::string o) { return SimulatedPlatformEnvelope().data({o}); }), false, false,
         true, std::nullopt},
        {"no id, empty error list", ok([](std::string o) { return SimulatedPlatformEnvelope().data({o}).errors({}); }),
         false, false, true, std::vector<std::string>{}},
        {"errors beside a record",
         ok([](std::string o) {
             // Three errors give two texts, since the second has no message. The record beside
             // them has an id, yet the operation fails.
             return SimulatedPlatformEnvelope().data({o}).responseErrors(
                 {Error{1, 2, "Declined", {}}, Error{2, 2, {}, "cvv"}, Error{3, 1, "Try later", {}}});
         }),
         true, false, false, std::vector<std::string>{"Declined", "Try later"}},
        {"no records", ok([](std::string) { return SimulatedPlatformEnvelope().data({}); }), true, false, false,
         std::nullopt},
        {"401", fixed(Reply::json(401, SimulatedPlatformEnvelope::errorList({{401, 1, "Nope", {}}}))), true, false, false,
         std::vector<std::string>{"Request returned HTTP Status Code 401"}},
        {"no body", fixed(Reply::empty(200)), true, false, false, std::vector<std::string>{"Request returned no data"}},
        {"garbage", fixed(Reply::garbage(200)), true, false, false, std::nullopt},
    };
    // The replies are queued for all rows in advance: two for /txns, used by the sale and then the
    // refund, and one for /txnDatas. The loop below must use them up in the same order, or later
    // rows get the wrong answers.
    for (const auto& c : cases) {
        server->onRequest("POST", "/txns", c.reply(record(true, c.withID)));
        server->onRequest("POST", "/txns", c.reply(record(true, c.withID)));
        server->onRequest("POST", "/txnDatas", c.reply(record(false, c.withID)));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sold = sale({});
        EXPECT_EQ(sold.calls, 1);
        EXPECT_EQ(sold.success, c.sale);
        // The id is handed on only with success, so the row with errors beside a record gives none
        // although the record has one.
        EXPECT_EQ(sold.id, c.sale ? std::optional<std::string>("t9") : std::nullopt);
        EXPECT_EQ(sold.texts, c.texts);

        const auto refunded = refund("m1", kKey, 5.0, txnWithID("t1"));
        EXPECT_EQ(refunded.calls, 1);
        EXPECT_EQ(refunded.success, c.sale);
        // The record follows the same rule as the sale's id: it is there on success and null
        // otherwise.
        EXPECT_EQ(refunded.refund != nullptr, c.sale);
        if (refunded.refund) {
            EXPECT_EQ(refunded.refund->id(), "t9");
            EXPECT_EQ(refunded.refund->total(), 500);
        }
        EXPECT_EQ(refunded.texts, c.texts);

        const auto signed_ = signature("t9", "aGVsbG8=", kKey);
        EXPECT_EQ(signed_.calls, 1);
        EXPECT_EQ(signed_.success, c.signature);
        // A successful signature gives no texts at all, even where the answer had an empty error
        // list; for a sale without an id that same list comes back as an empty one.
        EXPECT_EQ(signed_.texts, c.signature ? std::nullopt : c.texts);
    }
}

// A signature posts exactly the transaction id and the image; an empty key is sent and stored.
TEST_F(MobrelMasterTransactionTest, Signature_EmptyKey_PostedAndStored) {
    SimulatedPlatformTransactions::serve(*server);
    MobrelSetSessionKey("old");
    // An empty key is a value and is used as such; only an absent one is refused, as the last row
    // below shows.
    const auto out = signature("t7", "aGVsbG8=", "");
    EXPECT_TRUE(out.success);
    EXPECT_EQ(MobrelGetSessionKey(), "");
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/txnDatas");
    EXPECT_EQ(requests[0].headerValues("SESSIONKEY"), std::vector<std::string>{""});
    EXPECT_EQ(json::parse(requests[0].body), json({{"txn", "t7"}, {"signature", "aGVsbG8="}}));

    // Missing pieces fail at once and change nothing.
    MobrelSetSessionKey("old");
    // Each row spoils one argument. The id and the image may be neither absent nor empty, the key
    // may only not be absent.
    const std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>> bad[] = {
        {std::nullopt, "x", kKey}, {"", "x", kKey}, {"t7", std::nullopt, kKey}, {"t7", "", kKey}, {"t7", "x", std::nullopt}};
    for (const auto& [id, image, key] : bad) {
        const auto failed = signature(id, image, key);
        EXPECT_EQ(failed.calls, 1);
        EXPECT_TRUE(failed.beforeReturn);
        EXPECT_FALSE(failed.success || failed.texts);
    }
    // The one request is the signature that succeeded above.
    EXPECT_EQ(server->requestCount(), 1u);
    EXPECT_EQ(MobrelGetSessionKey(), "old");
}

// The listing asks for one page with payment and original expanded, the same for any merchant.
TEST_F(MobrelMasterTransactionTest, Listing_TwoMerchants_SameRequest) {
    SimulatedPlatformTransactions::serve(*server);
    // The listing takes no key argument, so the one in the settings has to be sent.
    MobrelSetSessionKey("held");
    for (const char* merchant : {"m1", "m2"}) {
        // Stays empty if the callback does not run, which the comparison with 2 below then
        // reports; a missing list counts as 0.
        std::optional<std::size_t> count;
        MobrelMaster::sharedInstance().retrieveTransactionsFor(merchant, 3, 25, [&](auto txns, auto details, auto errors) {
            count = txns ? txns->size() : 0;
            EXPECT_TRUE(details);
            EXPECT_FALSE(errors);
        });
        scheduler->runUntilIdle();
        EXPECT_EQ(count, 2u);
    }
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        // The 3 and 25 of the call appear as page number and limit. The merchant appears nowhere,
        // so m1 and m2 give the same text.
        EXPECT_EQ(request.target, "/txns?expand[payment][]&expand[fortxn][]&page[number]=3&page[limit]=25&");
        EXPECT_EQ(request.headerValues("SESSIONKEY"), std::vector<std::string>{"held"});
    }
    EXPECT_EQ(MobrelGetSessionKey(), "held");
}

// A refund posts type 5 against the original's id, the total in cents or null, no currency, origin or payment.
TEST_F(MobrelMasterTransactionTest, Refund_WithAndWithoutAmount_PostsRefund) {
    SimulatedPlatformTransactions::serve(*server);
    MobrelSetSessionKey("old");
    const auto out = refund("m1", "", 19.99, txnWithID("t1"));
    EXPECT_TRUE(out.success);
    ASSERT_TRUE(out.refund);
    EXPECT_EQ(out.refund->id(), "tx-new");
    EXPECT_EQ(MobrelGetSessionKey(), "");
    json body = lastBody();
    EXPECT_EQ(server->requests().back().target, "/txns");
    EXPECT_EQ(body["type"], 5);
    // The refund names its original by id only; nothing else of that transaction is checked for in
    // the body.
    EXPECT_EQ(body["fortxn"], "t1");
    EXPECT_EQ(body["merchant"], "m1");
    // 19.99 becomes 1999 cents, as for a sale.
    EXPECT_EQ(body["total"], 1999);
    EXPECT_TRUE(body["currency"].is_null());
    for (const char* key : {"origin", "payment"}) EXPECT_FALSE(body.contains(key)) << key;

    // The amount may be absent, unlike a sale's: the total is then sent as null.
    EXPECT_TRUE(refund("m1", kKey, std::nullopt, txnWithID("t1")).success);
    EXPECT_TRUE(lastBody()["total"].is_null());
    EXPECT_EQ(MobrelGetSessionKey(), kKey);

    // Input checks: nothing sent, the key unchanged.
    MobrelSetSessionKey("old");
    // All three refunds are made while this list is built, before the first pass of the loop. An
    // absent key, an empty merchant and a NaN amount are each refused.
    for (const auto& failed : {refund("m1", std::nullopt, 1.0, txnWithID("t1")), refund("", kKey, 1.0, txnWithID("t1")),
                               refund("m1", kKey, std::nan(""), txnWithID("t1"))}) {
        EXPECT_EQ(failed.calls, 1);
        EXPECT_TRUE(failed.beforeReturn);
        EXPECT_FALSE(failed.success || failed.refund || failed.texts);
    }
    // Only the two refunds that went through were sent.
    EXPECT_EQ(server->requestCount(), 2u);
    EXPECT_EQ(MobrelGetSessionKey(), "old");
}

// The two searches send their terms in the SEARCH header; an unusable id sends nothing and gives one error.
TEST_F(MobrelMasterTransactionTest, Searches_OriginalTransaction_SearchTermsOrError) {
    SimulatedPlatformTransactions::serve(*server);
    MobrelSetSessionKey("held");
    std::optional<std::size_t> txnCount, chargebackCount;
    // The key given here does not replace the setting, which still reads "held" afterwards; the
    // refund above does store its key.
    MobrelMaster::sharedInstance().retrieveSubsequentTransactionsFor("m1", "ignored", txnWithID("t|1"),
                                                                     [&](auto txns, auto, auto) { txnCount = txns->size(); });
    MobrelMaster::sharedInstance().retrieveChargebacksFor(txnWithID("t|1"),
                                                          [&](auto cbs, auto, auto) { chargebackCount = cbs->size(); });
    // Both searches are started before the scheduler runs, so the test cannot count on which
    // request arrives first.
    scheduler->runUntilIdle();
    EXPECT_EQ(txnCount, 2u);
    EXPECT_EQ(chargebackCount, 2u);
    EXPECT_EQ(MobrelGetSessionKey(), "held");
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Sorted by path in descending order, which puts /txns before /chargebacks whatever the order
    // of arrival.
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.path > b.path; });
    EXPECT_EQ(requests[0].target, "/txns");
    // The bar in "t|1" is encoded as %7C, so the id stays one value inside its term.
    EXPECT_EQ(requests[0].headerValues("SEARCH"), std::vector<std::string>{"fortxn[equals]=t%7C1"});
    EXPECT_EQ(requests[1].target, "/chargebacks");
    // Three terms joined by "&": the original's id, encoded, then the cycles and the states as
    // lists with bare commas.
    EXPECT_EQ(requests[1].headerValues("SEARCH"),
              std::vector<std::string>{std::string("txn[equals]=t%7C1&cycle[in]=") + kCycles +
                                       "&status[in]=open,closed,lost"});

    // No id: "Transaction has no valid id"; an id that would not make one search term or name one
    // transaction: the request's "Invalid resource id". Both at once, nothing sent.
    for (const auto& id : {std::optional<std::string>(), std::optional<std::string>("t1&x=1"),
                           std::optional<std::string>("t]"), std::optional<std::string>("a[b"),
                           std::optional<std::string>(""), std::optional<std::string>("t 1"),
                           std::optional<std::string>("%2e%2e"), std::optional<std::string>("a/b")}) {
        SCOPED_TRACE(id.value_or("(none)"));
        int calls = 0;
        // Generic in the record type, so that one callback serves both searches, whose lists hold
        // different records.
        const auto expectRefused = [&](auto records, auto details, auto errors) {
            ++calls;
            EXPECT_FALSE(records);
            EXPECT_FALSE(details);
            // An ASSERT leaves only this callback, before the missing list would be read; calls
            // has already been counted.
            ASSERT_TRUE(errors);
            ASSERT_EQ(errors->size(), 1u);
            EXPECT_EQ(errors->front().severity(), 1);
            // An empty id counts as present and gets the request's error; only an absent one gets
            // the other message, which comes without a code.
            EXPECT_EQ(errors->front().message(), id ? "Invalid resource id" : "Transaction has no valid id");
            EXPECT_EQ(errors->front().code(),
                      id ? std::optional<std::int64_t>(MobrelError::kInvalidResourceID) : std::nullopt);
        };
        MobrelMaster::sharedInstance().retrieveSubsequentTransactionsFor("m1", kKey, txnWithID(id), expectRefused);
        MobrelMaster::sharedInstance().retrieveChargebacksFor(txnWithID(id), expectRefused);
        // Checked before the scheduler runs, so both callbacks must have come from inside the
        // calls.
        EXPECT_EQ(calls, 2);
    }
    // A null transaction is answered with an error too, not dereferenced.
    MobrelMaster::sharedInstance().retrieveChargebacksFor(nullptr, [](auto, auto, auto errors) { EXPECT_TRUE(errors); });
    // Gives a request queued by mistake the chance to reach the server before the count is read.
    scheduler->runUntilIdle();
    EXPECT_EQ(server->requestCount(), 2u);
}

// A failed listing hands the one request error on unchanged.
TEST_F(MobrelMasterTransactionTest, Listing_Refused_HandsErrorOn) {
    server->onRequest("GET", "/chargebacks", SimulatedPlatform::Reply::json(500, "{}"));
    // Stays empty if the callback does not run, so the ASSERT below also catches a listing that
    // does not complete.
    std::optional<std::vector<MobrelError>> got;
    MobrelMaster::sharedInstance().retrieveChargebacksFor(txnWithID("t1"), [&](auto cbs, auto, auto errors) {
        EXPECT_FALSE(cbs);
        got = errors;
    });
    scheduler->runUntilIdle();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    // The message is made from the status code; the "{}" of the body adds nothing to it.
    EXPECT_EQ(got->front().message(), "Request returned HTTP Status Code 500");
}

}  // namespace
}  // namespace mobrel
