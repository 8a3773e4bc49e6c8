// A reader's card record submitted as a sale end to end: real HTTPS to the
// loopback platform, the outcome at a recording delegate.
#include "Mobrel/Requests/MobrelRDRTransMgr.h"

#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/PublicInterface/MobrelTxnOriginObject.h"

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

// TearDown searches the console text for these three values, so each must be distinctive enough
// not to turn up in ordinary output.
constexpr const char* kKey = "sk-rdr-Secret";
constexpr const char* kTrack = "ENCTRACK0011";
constexpr const char* kKsn = "FFFF9876543210E00001";

// Counts both outcomes and keeps the latest arguments. Nothing is reset between calls, so a test
// with several submissions compares running totals, and a failure leaves the previous response in
// place.
struct RecordingDelegate : MobrelRDRTransMgrDelegate {
    void didCompleteRDRTransaction(std::shared_ptr<MobrelTransResponse> response, CoreStatus status) override {
        ++completed;
        this->response = std::move(response);
        this->status = status;
    }
    void didFailRDRTransaction(std::vector<std::string> errors, CoreStatus status) override {
        ++failed;
        this->errors = std::move(errors);
        this->status = status;
    }
    int completed = 0, failed = 0;
    std::shared_ptr<MobrelTransResponse> response;
    std::vector<std::string> errors;
    // Starts at a value that is neither the success status 3 nor the failure status 4, so a status
    // check cannot pass before a callback has run.
    CoreStatus status{99};
};

// A complete, valid record that tests vary one key at a time. Amounts are doubles in whole
// currency units, so 10.0 is expected on the wire as 1000, and "type" is an int that ends up as
// the payment method.
platform::Dictionary cardRecord() {
    return platform::Dictionary{
        {"total", 10.0},
        {"tax", 0.8},
        {"tip", 2.0},
        {"currency", "USD"},
        {"merchant", "m1"},
        {"type", 2},
        {"payment", platform::Dictionary{{"track", kTrack}, {"ksn", kKsn}, {"encrypted", "dukpt"}}},
    };
}

// Wires the shared manager to a loopback server, a real HTTP client and a virtual scheduler. The
// manager, client, scheduler and settings are process-wide, so whatever SetUp installs has to be
// replaced or cleared for the next test.
class MobrelRDRTransMgrTest : public testing::PinnedDeviceTest {
protected:
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        // The server has to exist first, because the client settings take its certificate and the
        // API host name is taken from it.
        server = std::make_unique<SimulatedPlatform>();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server->trustedCertificatePem()}));
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server->hostName());
        MobrelRDRTransMgr::sharedInstance().setDelegate(delegate);
    }
    void TearDown() override {
        // The manager is a singleton that outlives the fixture, so this test's delegate is
        // detached before the fixture goes away.
        MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);
        const std::string text = console->text();
        // Runs after each test of the fixture, so any scenario that prints the key, the track or
        // the serial to the console fails here, with the leaked value named.
        for (const char* secret : {kKey, kTrack, kKsn}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        server.reset();
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }
    // Submits the record and returns the body the platform received (null when nothing was sent).
    json submit(const platform::Dictionary& record, const std::string& url = "https://elsewhere.example") {
        // Counting from here lets one test submit many times: a request belongs to this call only
        // if the total grows past this value.
        const std::size_t before = server->requestCount();
        MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(record, kKey, url);
        EXPECT_EQ(server->requestCount(), before);  // nothing sent before the call returns
        // The virtual scheduler holds the queued work until it is run, so by the time this returns
        // the request has been answered and the delegate told.
        scheduler->runUntilIdle();
        const auto requests = server->requests();
        if (requests.size() == before) return json();
        EXPECT_EQ(requests.back().target, "/txns");
        return json::parse(requests.back().body);
    }

    // Installed by a member initialiser, so the virtual scheduler is in place before SetUp runs.
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::unique_ptr<SimulatedPlatform> server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// The bridge's record becomes the sale the platform expects, and the delegate gets the result with 3.
TEST_F(MobrelRDRTransMgrTest, Submit_BridgeRecord_PostsSaleAndCompletes) {
    SimulatedPlatformTransactions::serve(*server);
    // A different key is set beforehand, so the later check proves that the submission replaced it
    // with the key passed in.
    MobrelSetSessionKey("old");
    const json body = submit(cardRecord());
    EXPECT_EQ(body["total"], 1000);
    EXPECT_EQ(body["tax"], 80);
    EXPECT_EQ(body["currency"], "USD");
    // The body's type marks a sale and does not come from the record: the record's type 2 appears
    // as payment.method instead.
    EXPECT_EQ(body["type"], 1);
    EXPECT_EQ(body["merchant"], "m1");
    // Compares the whole object, so an extra or missing payment key fails as well as a wrong
    // value.
    EXPECT_EQ(body["payment"], json({{"track", kTrack}, {"ksn", kKsn}, {"encrypted", "dukpt"}, {"method", 2}}));
    EXPECT_EQ(body["allowPartial"], 0);
    EXPECT_EQ(body["signature"], 1);
    EXPECT_EQ(body["inactive"], 0);
    EXPECT_EQ(body["frozen"], 0);
    // The tip is left out of the body although the record carries 2.0; it is still validated, as
    // the unusable-record test shows.
    EXPECT_FALSE(body.contains("tip"));
    EXPECT_FALSE(body.contains("origin"));
    // Comparing with a one-element list also proves that the header was sent exactly once.
    EXPECT_EQ(server->requests().back().headerValues("SESSIONKEY"), std::vector<std::string>{kKey});
    EXPECT_EQ(MobrelGetSessionKey(), kKey);

    EXPECT_EQ(delegate->completed, 1);
    EXPECT_EQ(delegate->failed, 0);
    EXPECT_EQ(delegate->status, transactionSuccessful);
    ASSERT_TRUE(delegate->response);
    EXPECT_EQ(delegate->response->total(), "1000");
    EXPECT_FALSE(delegate->response->tax());
    EXPECT_EQ(delegate->response->idString(), "tx-new");
    ASSERT_TRUE(delegate->response->payments());
    EXPECT_EQ(delegate->response->payments()->method(), "2");
}

// Each key of the record read by its rule, as the platform receives it.
TEST_F(MobrelRDRTransMgrTest, Submit_RecordTable_BodyAsExpected) {
    SimulatedPlatformTransactions::serve(*server);
    // Each call starts from a fresh record, so no change carries over to the next case. A key the
    // base record lacks, such as "origin", is added.
    const auto with = [](const std::string& key, platform::Value value) {
        auto record = cardRecord();
        record.set(key, std::move(value));
        return record;
    };
    const auto without = [](const std::string& key) {
        auto record = cardRecord();
        record.remove(key);
        return record;
    };
    // Amounts are rounded, not truncated. In binary floating point 19.99 * 100 is slightly below
    // 1999 and 0.29 * 100 slightly below 29, so truncation would lose a cent; -123.9 becomes -124.
    EXPECT_EQ(submit(with("total", 19.99))["total"], 1999);
    EXPECT_EQ(submit(with("total", 0.29))["total"], 29);
    EXPECT_EQ(submit(with("total", -1.239))["total"], -124);
    // A missing tax is sent as 0 instead of being omitted, and a total of the wrong value type is
    // likewise read as 0 without failing the sale.
    EXPECT_EQ(submit(without("tax"))["tax"], 0);
    EXPECT_EQ(submit(with("total", "10.00"))["total"], 0);
    EXPECT_EQ(submit(with("total", 10))["total"], 0);  // an integer is not a double
    // Types 6 and 7 yield no payment method while 8 does, so the accepted values are not one
    // continuous range.
    for (int type : {6, 7}) EXPECT_FALSE(submit(with("type", type))["payment"].contains("method")) << type;
    EXPECT_EQ(submit(with("type", 8))["payment"]["method"], 8);
    EXPECT_FALSE(submit(with("type", "2"))["payment"].contains("method"));
    EXPECT_FALSE(submit(without("type"))["payment"].contains("method"));
    // The origin is read only from a MobrelTxnOriginObject; a bare integer is ignored, even 1, the
    // very number the object produces.
    EXPECT_FALSE(submit(with("origin", 1)).contains("origin"));
    EXPECT_EQ(submit(with("origin", std::make_shared<MobrelTxnOriginObject>(MobrelTxnOrigin::creditCardTerminal)))["origin"],
              1);

    // Scheme and currency are fixed by the manager: "aes" still goes out as "dukpt" and "EUR" as
    // "USD", whatever the record says.
    auto otherScheme = cardRecord();
    otherScheme.set("payment", platform::Dictionary{{"track", kTrack}, {"ksn", kKsn}, {"encrypted", "aes"}});
    otherScheme.set("currency", "EUR");
    const json other = submit(otherScheme);
    EXPECT_EQ(other["payment"]["encrypted"], "dukpt");
    EXPECT_EQ(other["currency"], "USD");
    // A serial that is not a string drops the card data as a whole: the valid track and the scheme
    // vanish too, leaving just the method, as when there is no payment at all.
    auto oneNumber = cardRecord();
    oneNumber.set("payment", platform::Dictionary{{"track", kTrack}, {"ksn", 7}});
    EXPECT_EQ(submit(oneNumber)["payment"], json({{"method", 2}}));
    EXPECT_EQ(submit(without("payment"))["payment"], json({{"method", 2}}));

    // The URL argument changes nothing.
    const auto requests = server->requests();
    EXPECT_EQ(submit(cardRecord(), "https://a.example/other")["total"], 1000);
    EXPECT_EQ(server->requests().back().target, requests.back().target);
    EXPECT_EQ(delegate->failed, 0);
}

// Failures reach the delegate with 4 and the texts, and the console frames them.
TEST_F(MobrelRDRTransMgrTest, Submit_FailedAnswers_FailWithTexts) {
    using Error = SimulatedPlatformEnvelope::Error;
    using Reply = SimulatedPlatform::Reply;
    // The flag decides whether the answer carries an id; without one the data does not count as a
    // returned transaction.
    const auto txn = [](bool withID) {
        SimulatedPlatformObject object;
        if (withID) object.text("id", "t9");
        return object.text("creator", "l1").text("modifier", "l1").integer("total", 1000).json();
    };
    // An error fails the sale even beside a valid transaction. An empty error list gives no texts,
    // while an absent one gives the "no transaction" text. Errors without a message are skipped,
    // and a 401 reports its status code, not the message "Nope" from its body.
    const struct {
        const char* name;
        Reply reply;
        std::vector<std::string> texts;
    } cases[] = {
        {"one error beside a transaction",
         Reply::json(200, SimulatedPlatformEnvelope().data({txn(true)}).responseErrors({Error{5, 2, "Declined", {}}}).json()),
         {"Declined"}},
        {"no id, empty error list", Reply::json(200, SimulatedPlatformEnvelope().data({txn(false)}).errors({}).json()), {}},
        {"first error without a message",
         Reply::json(200, SimulatedPlatformEnvelope().errors({Error{1, 1, {}, "f"}, Error{2, 1, "Second", {}}}).json()),
         {"Second"}},
        {"401", Reply::json(401, SimulatedPlatformEnvelope::errorList({{401, 1, "Nope", {}}})),
         {"Request returned HTTP Status Code 401"}},
        {"no id, no error list", Reply::json(200, SimulatedPlatformEnvelope().data({txn(false)}).json()),
         {"Request returned no transaction"}},
        {"garbage", Reply::garbage(200), {"Request returned no transaction"}},
        {"no body", Reply::empty(200), {"Request returned no data"}},
    };
    // Replies to the same route are used up in the order they are queued, so this loop and the
    // next must walk the table in the same order.
    for (const auto& c : cases) server->onRequest("POST", "/txns", c.reply);
    int failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the searches below would find the frame printed for an earlier case.
        console->clear();
        submit(cardRecord());
        // The counter runs across the cases, so each one must add exactly one failure.
        EXPECT_EQ(delegate->failed, ++failures);
        EXPECT_EQ(delegate->completed, 0);
        EXPECT_EQ(delegate->status, transactionFailed);
        EXPECT_EQ(delegate->errors, c.texts);
        const std::string text = console->text();
        const auto head = text.find("\n\n Failure >>>>>");
        const auto tail = text.find("\n\n ******* >>>>>");
        ASSERT_NE(head, std::string::npos);
        ASSERT_NE(tail, std::string::npos);
        for (const auto& t : c.texts) {
            // Each text has to lie between the opening and closing markers, not merely somewhere
            // in the console. A case with no texts checks just the markers.
            const auto at = text.find(t, head);
            EXPECT_TRUE(at != std::string::npos && at < tail) << t;
        }
        // The submitted key stays in the settings even though the sale failed.
        EXPECT_EQ(MobrelGetSessionKey(), kKey);
    }
}

// A record that cannot make a sale fails with its reason and sends nothing.
TEST_F(MobrelRDRTransMgrTest, Submit_UnusableRecord_FailsWithoutSending) {
    SimulatedPlatformTransactions::serve(*server);
    const auto with = [](const std::string& key, platform::Value value) {
        auto record = cardRecord();
        record.set(key, std::move(value));
        return record;
    };
    auto noMerchant = cardRecord();
    noMerchant.remove("merchant");
    // The amounts cover infinity, not-a-number and a finite value far too large for an integer
    // number of cents. The tip is checked although it is never sent, and a merchant that is not a
    // string counts as missing.
    const std::pair<platform::Dictionary, const char*> cases[] = {
        {with("total", std::numeric_limits<double>::infinity()), "Invalid amount"},
        {with("tax", std::nan("")), "Invalid amount"},
        {with("tip", 1e300), "Invalid amount"},
        {noMerchant, "Card record has no merchant"},
        {with("merchant", 42), "Card record has no merchant"},
    };
    int failures = 0;
    for (const auto& [record, text] : cases) {
        SCOPED_TRACE(text);
        // submit returns null JSON when the server's request count has not moved.
        EXPECT_TRUE(submit(record).is_null());
        EXPECT_EQ(delegate->failed, ++failures);
        EXPECT_EQ(delegate->errors, std::vector<std::string>{text});
        EXPECT_EQ(delegate->status, transactionFailed);
    }
    EXPECT_EQ(server->requestCount(), 0u);
}

// Two calls before the step runs each send their own record; without a delegate the outcome is dropped.
TEST_F(MobrelRDRTransMgrTest, Submit_TwoCallsThenNoDelegate_EachOwnRecord) {
    SimulatedPlatformTransactions::serve(*server);
    auto second = cardRecord();
    second.set("total", 20.0);
    // Both calls come before the scheduler runs, so a manager that kept just the latest record
    // would send 2000 twice.
    MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(cardRecord(), kKey, "");
    MobrelRDRTransMgr::sharedInstance().doCardRDRTransaction(second, "sk-second", "");
    scheduler->runUntilIdle();
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::int64_t> totals;
    for (const auto& r : requests) totals.push_back(json::parse(r.body)["total"].get<std::int64_t>());
    // Sorted because the test does not depend on which of the two requests arrives first.
    std::sort(totals.begin(), totals.end());
    EXPECT_EQ(totals, (std::vector<std::int64_t>{1000, 2000}));
    EXPECT_EQ(delegate->completed, 2);

    MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);
    // The sale is still sent, which brings the count to 3, but the detached delegate keeps its two
    // completions.
    submit(cardRecord());
    EXPECT_EQ(delegate->completed, 2);
    EXPECT_EQ(server->requestCount(), 3u);
}

}  // namespace
}  // namespace mobrel
