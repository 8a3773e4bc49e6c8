// Refund eligibility: the chain of checks, its journal and its step markers,
// against the loopback platform's scripted listings.
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelMaster.h"
#include "Mobrel/Utility/MobrelGlobals.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace mobrel {
namespace {

using simulators::SimulatedPlatform;
using simulators::SimulatedPlatformEnvelope;
using simulators::SimulatedPlatformObject;
using Reply = SimulatedPlatform::Reply;

// A transaction that followed the checked one, in the platform's coding.
std::string follower(std::int64_t type, std::int64_t status, std::int64_t refunded, bool batch, bool imported = false) {
    SimulatedPlatformObject object;
    // The id is built from the amount, so followers in one listing need different amounts to stay
    // distinct, as r2000 and r3000 do.
    object.text("id", "r" + std::to_string(refunded))
        .text("creator", "l1")
        .text("modifier", "l1")
        .integer("type", type)
        .integer("status", status)
        .integer("refunded", refunded)
        .text("fortxn", "t1");
    // Batch and imported are left out entirely when not wanted, since the check treats a pending
    // refund with a batch differently from one without.
    if (batch) object.text("batch", "b1");
    if (imported) object.integer("imported", 1);
    return object.json();
}

// An empty vector gives a valid answer with no objects, which means "nothing found" and is not the
// same as an undecodable one.
std::string listing(std::vector<std::string> objects) { return SimulatedPlatformEnvelope().data(std::move(objects)).json(); }

const std::string kChargeback =
    SimulatedPlatformObject().text("id", "cb1").text("merchant", "m1").text("creator", "l1").text("modifier", "l1").json();

// Runs MobrelMaster's eligibility check against a loopback server and reads the result from two
// places: the callback's answer and the lines printed to the console.
class MobrelRefundEligibilityTest : public testing::PinnedDeviceTest {
protected:
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        // The client is given the server's own certificate so that HTTPS to the loopback host is
        // accepted.
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(
            platform::CurlHttpClient::Settings{std::chrono::seconds(60), server.trustedCertificatePem()}));
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server.hostName());
        // Deliberately unlike the keys handed to the check, so the tests can tell which of the two
        // is sent or printed.
        MobrelGlobals::sharedInstance().setSessionKey(std::string("settings-key"));
    }
    void TearDown() override {
        // The server is a direct member that lives until the fixture is destroyed, so it is
        // stopped explicitly before the client and scheduler are cleared.
        server.stop();
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }

    // Builds a transaction with id t1 and merchant m1. Absent optionals are set as absent, which
    // the journal prints as nil. Amounts are in cents, so an approved 5000 reads as 50.0 in the
    // journal.
    static std::shared_ptr<MobrelTxn> subject(std::optional<MobrelTxnType> type, std::optional<MobrelTxnStatus> status,
                                              std::optional<std::int64_t> approved, std::optional<std::int64_t> refunded = {}) {
        auto txn = std::make_shared<MobrelTxn>("t1");
        txn->setMerchant(std::make_shared<MobrelMerchant>("m1"));
        txn->setType(type);
        txn->setStatus(status);
        txn->setApproved(approved);
        txn->setRefunded(refunded);
        return txn;
    }

    // Runs one check; the answer (absent: never called) and how often it came.
    std::optional<bool> check(MobrelMaster& master, const std::string& sessionKey, const std::shared_ptr<MobrelTxn>& txn) {
        // The callback writes to these locals by reference, so the scheduler has to be run to idle
        // before the function returns.
        int calls = 0;
        std::optional<bool> answer;
        master.checkTXNRefundEligible(sessionKey, txn, [&](bool eligible) {
            ++calls;
            answer = eligible;
        });
        scheduler->runUntilIdle();
        // At most one call is allowed here; a callback that never came shows up as an empty
        // answer, which equals neither true nor false in the callers' comparisons.
        EXPECT_LE(calls, 1);
        return answer;
    }

    // The journal's messages: the line after each entry's heading.
    std::vector<std::string> journalMessages() const {
        const auto lines = console->lines();
        std::vector<std::string> messages;
        // The bound stops one line early so that a heading on the very last line is not read past
        // the end.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].starts_with(" *** ")) messages.push_back(lines[i + 1]);
        return messages;
    }
    // The headings of the journal's entries.
    std::vector<std::string> headings() const {
        std::vector<std::string> found;
        for (const auto& line : console->lines())
            if (line.starts_with(" *** ")) found.push_back(line);
        return found;
    }
    // Collects the step lines in printed order, so comparing the list checks the path taken
    // through the chain as well as the steps reached.
    std::vector<std::string> markers() const {
        std::vector<std::string> found;
        for (const auto& line : console->lines())
            if (line.starts_with("Step ")) found.push_back(line);
        return found;
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    SimulatedPlatform server;
};

// Each scenario: its answer, its journal in order, each entry headed by the
// checking master's description, and (where given) its markers.
TEST_F(MobrelRefundEligibilityTest, Check_Scenarios_AnswerJournalAndMarkers) {
    using T = MobrelTxnType;
    using S = MobrelTxnStatus;
    // Many cases share this one object, so a check must leave it unchanged: after cases that sum
    // 20.0 and 50.0, the later "chargeback query 500" case still expects a refunded amount of 0.0.
    const auto settledSale = subject(T::saleTransaction, S::settled, 5000);
    const std::string start = "Starting checkTXNRefundEligible";
    const std::string pending = "Starting: doCheckPendingRefund";
    const std::string chargebacks = "Starting: doCheckActiveChargebacks";
    struct Case {
        const char* name;
        std::string sessionKey;
        std::shared_ptr<MobrelTxn> txn;
        std::optional<Reply> subsequent;  // absent: no request may be sent
        // Absent when the chain is expected to end before the chargeback query, for instance after
        // a blocking pending refund.
        std::optional<Reply> chargebacks;
        bool eligible;
        // Compared in full and in order, so an additional, missing or reordered entry fails the
        // case.
        std::vector<std::string> journal;
        std::vector<std::string> markers;  // empty: not looked at
    };
    // A successful but empty listing, used where a query must be answered yet find nothing.
    const Reply none = Reply::json(200, listing({}));
    // Key, type and status are checked before anything is sent, then pending refunds, chargebacks
    // and amounts. Pending refunds of types 5 and 8 add up: 20.0 + 30.0 reaches the approved 50.0
    // and is refused, while a settled one adds nothing. A batch blocks at once, except on the
    // imported eCheck refund. A failed refund query refuses, but a failed chargeback query does
    // not. The eCheck sales use their own refunded amount, and with none the sale is eligible
    // without a closing journal entry.
    const Case cases[] = {
        {"empty key", "", settledSale, {}, {}, false, {start, "Failed SessionKey is Empty"}, {"Step 1", "Step 2"}},
        {"refund", "k", subject(T::refundTransaction, S::settled, 5000), {}, {}, false,
         {start, "Failed Transaction Type: 5"}, {"Step 1", "Step 3"}},
        {"no type", "k", subject(std::nullopt, S::settled, 5000), {}, {}, false, {start, "Failed Transaction Type: nil"}, {}},
        {"approved status", "k", subject(T::saleTransaction, S::approved, 5000), {}, {}, false,
         {start, "Failed Transaction Status: 1"}, {"Step 1", "Step 4"}},
        {"no status", "k", subject(T::saleTransaction, std::nullopt, 5000), {}, {}, false,
         {start, "Failed Transaction Status: nil"}, {}},
        {"settled sale, nothing followed", "k", settledSale, none, none, true,
         {start, pending, chargebacks, "Ok: Refunded 0.0 < Approved 50.0"},
         {"Step 1", "Step 5", "Step 5--", "Step 5A", "Step 5C", "Step 5G", "Step 6", "Step 8", "Step 8A", "Step 8B",
          "Step 8F", "Step 9", "Step 11", "Step 12", "Step 13", "Step 15"}},
        {"pending refund without batch", "k", settledSale, Reply::json(200, listing({follower(5, 0, 2000, false)})), none, true,
         {start, pending, chargebacks, "Ok: Refunded 20.0 < Approved 50.0"}, {}},
        {"pending refund with batch", "k", settledSale, Reply::json(200, listing({follower(5, 0, 2000, true)})), {}, false,
         {start, pending, "Failed: Found Pending Refunds", "Failed: Pending Refunds"},
         {"Step 1", "Step 5", "Step 5--", "Step 5A", "Step 5C", "Step 5D", "Step 5E", "Step 6", "Step 7"}},
        {"imported pending eCheck refund with batch", "k", settledSale,
         Reply::json(200, listing({follower(8, 0, 2000, true, true)})), none, true,
         {start, pending, chargebacks, "Ok: Refunded 20.0 < Approved 50.0"}, {}},
        {"settled refund", "k", settledSale, Reply::json(200, listing({follower(5, 4, 5000, true)})), none, true,
         {start, pending, chargebacks, "Ok: Refunded 0.0 < Approved 50.0"}, {}},
        {"pending refunds up to approved", "k", settledSale,
         Reply::json(200, listing({follower(5, 0, 2000, false), follower(8, 0, 3000, false)})), none, false,
         {start, pending, chargebacks, "Failed: Refunded 50.0 >= Approved 50.0"},
         {"Step 1", "Step 5", "Step 5--", "Step 5A", "Step 5C", "Step 5D", "Step 5F", "Step 6", "Step 8", "Step 8A", "Step 8B",
          "Step 8F", "Step 9", "Step 11", "Step 12", "Step 13", "Step 14"}},
        {"subsequent query 500", "k", settledSale, Reply::json(500, SimulatedPlatformEnvelope::errorList({{1, 1, "down", {}}})), {},
         false, {start, pending, "Failed: Errors checking Pending", "Failed: Pending Refunds"}, {}},
        {"one chargeback", "k", settledSale, none, Reply::json(200, listing({kChargeback})), false,
         {start, pending, chargebacks, "Failed: Found Active Chargebacks", "Failed: Active Chargebacks"},
         {"Step 1", "Step 5", "Step 5--", "Step 5A", "Step 5C", "Step 5G", "Step 6", "Step 8", "Step 8A", "Step 8B",
          "Step 8C", "Step 8D", "Step 9", "Step 10"}},
        {"chargeback query 500", "k", settledSale, none, Reply::json(500, "{}"), true,
         {start, pending, chargebacks, "Ok: Refunded 0.0 < Approved 50.0"}, {}},
        {"chargeback garbage", "k", settledSale, none, Reply::garbage(), true,
         {start, pending, chargebacks, "Ok: Refunded 0.0 < Approved 50.0"}, {}},
        {"eCheck sale without refunded", "k", subject(T::echeckSaleTransaction, S::captured, 1000), none, none, true,
         {start, pending, chargebacks}, {}},
        {"eCheck sale fully refunded", "k", subject(T::echeckSaleTransaction, S::captured, 1000, 1000), none, none, false,
         {start, pending, chargebacks, "Failed: Refunded 10.0 >= Approved 10.0"}, {}},
        {"sale without approved", "k", subject(T::captureTransaction, S::captured, std::nullopt), none, none, false,
         {start, pending, chargebacks, "Failed: Approved is Empty"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal and markers are read from the whole console, so lines from the previous case
        // have to go first.
        console->clear();
        const std::size_t sentBefore = server.requests().size();
        // Replaces the previous case's responder. It refers to the current table entry, which
        // stays alive for the whole loop.
        server.setResponder([&c](const SimulatedPlatform::Request& request) -> std::optional<Reply> {
            if (request.path == "/txns") return c.subsequent;
            if (request.path == "/chargebacks") return c.chargebacks;
            return std::nullopt;
        });
        // A new master for each case, because a master keeps the list of following transactions
        // from one check to the next.
        MobrelMaster master;
        EXPECT_EQ(check(master, c.sessionKey, c.txn), c.eligible);
        EXPECT_EQ(journalMessages(), c.journal);
        // Built from this very master, so an entry written under another object's description
        // would fail.
        const std::string heading = " *** " + testing::objectDescription("MobrelMaster", &master) + " At- ";
        for (const auto& line : headings()) EXPECT_TRUE(line.starts_with(heading)) << line;
        if (!c.markers.empty()) {
            EXPECT_EQ(markers(), c.markers);
        }
        // Ties the requests to the table: each reply given must be fetched exactly once, and where
        // none is given nothing may be sent.
        EXPECT_EQ(server.requests().size() - sentBefore, (c.subsequent ? 1u : 0u) + (c.chargebacks ? 1u : 0u));
        // The key from the settings must not reach the console, whichever way the check ends.
        EXPECT_EQ(console->text().find("settings-key"), std::string::npos);
    }
}

// The two queries as sent: one search each, the credential of the settings, never the given session key.
TEST_F(MobrelRefundEligibilityTest, Check_Queries_SearchTermsAndSettingsCredential) {
    server.onRequest("GET", "/txns", Reply::json(200, listing({})));
    server.onRequest("GET", "/chargebacks", Reply::json(200, listing({})));
    MobrelMaster master;
    // The given key merely has to be non-empty for the check to go on; the assertions below show
    // that it is not used as the credential.
    EXPECT_EQ(check(master, "given-key", subject(MobrelTxnType::saleTransaction, MobrelTxnStatus::settled, 5000)), true);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The order matters: following transactions are asked for first, and chargebacks only once no
    // pending refund has blocked the check.
    EXPECT_EQ(requests[0].target, "/txns");
    EXPECT_EQ(requests[0].header("SEARCH"), "fortxn[equals]=t1");
    EXPECT_EQ(requests[1].target, "/chargebacks");
    // Compared as one exact string, so the order of the cycles and statuses counts as well as
    // their presence.
    EXPECT_EQ(requests[1].header("SEARCH"),
              "txn[equals]=t1&cycle[in]=first,arbitration,reversal,representment,preArbitration,arbitrationLost,"
              "arbitrationSplit,arbitrationWon,issuerAcceptPreArbitration,issuerDeclinedPreArbitration,"
              "responseToIssuerPreArbitration&status[in]=open,closed,lost");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("SESSIONKEY"), "settings-key");
        // Looks through every header, not just SESSIONKEY, and then the body, so the given key
        // cannot slip out under another name.
        for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find("given-key"), std::string::npos) << name;
        EXPECT_EQ(request.body.find("given-key"), std::string::npos);
    }
    // The check must also leave the stored key alone, unlike a card submission, which replaces it.
    EXPECT_EQ(MobrelGlobals::sharedInstance().SessionKey(), "settings-key");
    EXPECT_EQ(console->text().find("given-key"), std::string::npos);
}

// Without its own id or its merchant's id the check refuses at once, sending nothing.
TEST_F(MobrelRefundEligibilityTest, Check_MissingIDs_RefusedWithoutRequest) {
    MobrelMaster master;
    auto noID = subject(MobrelTxnType::saleTransaction, MobrelTxnStatus::settled, 5000);
    // Everything else about this transaction would pass, so the missing id is the sole reason for
    // the refusal.
    noID->setId(std::nullopt);
    EXPECT_EQ(check(master, "k", noID), false);
    // Looks at the last entry because the journal opens with the starting message.
    EXPECT_EQ(journalMessages().back(), "Failed Transaction ID is Empty");
    // Covers both ways the merchant's id can be missing: no merchant at all, and a merchant that
    // has no id. Both give the same message.
    for (auto merchant : {std::shared_ptr<MobrelMerchant>(), std::make_shared<MobrelMerchant>()}) {
        auto txn = subject(MobrelTxnType::saleTransaction, MobrelTxnStatus::settled, 5000);
        txn->setMerchant(merchant);
        console->clear();
        EXPECT_EQ(check(master, "k", txn), false);
        EXPECT_EQ(journalMessages().back(), "Failed Merchant ID is Empty");
    }
    // Checked once at the end, so it covers all three refusals.
    EXPECT_TRUE(server.requests().empty());
}

// An undecodable subsequent answer keeps the list of the earlier check, and the sum uses it.
TEST_F(MobrelRefundEligibilityTest, Check_UndecodableAfterList_KeepsEarlierList) {
    const auto sale = subject(MobrelTxnType::saleTransaction, MobrelTxnStatus::settled, 5000);
    // Two replies are queued for each route and used in order: the first check gets one pending
    // refund of 2000, the second gets garbage, and both find no chargebacks.
    server.onRequest("GET", "/txns", Reply::json(200, listing({follower(5, 0, 2000, false)})));
    server.onRequest("GET", "/chargebacks", Reply::json(200, listing({})));
    server.onRequest("GET", "/txns", Reply::garbage());
    server.onRequest("GET", "/chargebacks", Reply::json(200, listing({})));
    // The same master serves both checks, since the list under test is kept in it.
    MobrelMaster master;
    EXPECT_EQ(check(master, "k", sale), true);
    // Confirms that the first check stored the refund; otherwise the second half would prove
    // nothing about keeping it.
    ASSERT_EQ(master.checkRefundTxn().size(), 1u);
    console->clear();
    EXPECT_EQ(check(master, "k", sale), true);
    // Still one entry: the failed decoding neither empties the list nor adds to it.
    EXPECT_EQ(master.checkRefundTxn().size(), 1u);
    // The retained refund of 2000 cents is counted again as 20.0, which is below 50.0. Undecodable
    // data therefore does not refuse the refund, whereas a 500 answer to the same query does.
    EXPECT_EQ(journalMessages().back(), "Ok: Refunded 20.0 < Approved 50.0");
}

}  // namespace
}  // namespace mobrel
