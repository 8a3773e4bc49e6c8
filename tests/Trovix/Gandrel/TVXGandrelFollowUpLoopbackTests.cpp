// The follow-ups against the loopback gateway: the transaction update
// messages on the wire (receipt, tip, signature, each with a digest the
// gateway checks) and the replies a gateway may give them.
#include "Simulators/SimulatedGateway.h"
#include "Trovix/Core/Components/TVXDrawPath.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Gandrel/GandrelLoopbackFixture.h"

#include <nlohmann/json.hpp>

namespace gandreltest {
namespace {

using Reply = simulators::SimulatedGateway::Reply;
using nlohmann::json;

// Sends follow-ups of an approved sale through the HTTPS connector and checks both ends: what the
// loopback gateway received and what the caller was told. A test registers a reply with onRequest,
// starts a follow-up with record() as its handler, and runs the scheduler until answers grows. The
// answers vector is the state shared by the handlers, the waits and the checks, so a test with
// several updates either clears it first or waits for a larger size.
struct Answer {
    bool ok;
    std::shared_ptr<TVXMeaningfulError> error;
};

class GandrelFollowUpLoopbackTest : public GandrelLoopbackTest {
protected:
    // GandrelLoopbackTest has no SetUp of its own, so the base call runs GandrelTest's.
    // startLoopback must follow it: it needs the scheduler installed there and puts the HTTPS
    // connector in place of the recording one.
    void SetUp() override {
        GandrelLoopbackTest::SetUp();
        startLoopback();
        gateway().setCurrency(51);
    }
    // Appends instead of overwriting, so a handler called twice shows up as a second entry.
    trovix::TVXSuccessHandler record() {
        return [this](bool ok, std::shared_ptr<TVXMeaningfulError> e) { answers.push_back({ok, std::move(e)}); };
    }
    // The external ID comes back as uniqueRef on the wire. The status must be APPROVED, or the
    // follow-up is refused before anything is sent.
    std::shared_ptr<TVXGandrelTransaction> approvedSale() {
        auto t = sale("10.00");
        t->setExternalID(std::string("GW-7"));
        t->setApprovedAmount(t->totalAmount());
        t->setCurrentStatus(trovix::TVXTransactionStatus::APPROVED);
        return t;
    }
    // Waits for the first answer only; with answers already filled the condition holds at once.
    // The 2 s afterwards give a second answer time to show.
    void settle() {
        scheduler->runUntil([this] { return !answers.empty(); }, 60s);
        scheduler->runFor(2s);
    }
    // The update messages the gateway received, as JSON; each digest checked.
    std::vector<json> updatesReceived() const {
        std::vector<json> bodies;
        for (const auto& r : loopback->requests()) {
            // Skips the settings/get request made while the terminal authenticated.
            if (r.path != "payment/updateTransaction") continue;
            // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a
            // value.
            EXPECT_EQ(r.digestMatched, std::optional<bool>(true)) << r.body;
            // With exceptions turned off, a body that is not JSON gives a discarded value instead
            // of a throw.
            bodies.push_back(json::parse(r.body, nullptr, false));
        }
        return bodies;
    }
    std::vector<Answer> answers;
};

// The three updates on the wire: the receipt's e-mail alone, the tip of 2.50 in USD, the signature's text; no log line holds the signature or a body.
TEST_F(GandrelFollowUpLoopbackTest, Updates_Wire_MessagesAsTabled) {
    loopback->onRequest("payment/updateTransaction", Reply::update("A", "APPROVAL"));
    auto t = approvedSale();
    t->setCustomerEmail(std::string("buyer@shop.test"));
    // Both arguments are empty, so the address sent is the one set on the transaction.
    t->sendReceiptToEmail(std::nullopt, std::nullopt, record());
    settle();
    auto tip = std::make_shared<trovix::TVXTipLineItem>(
        std::string("Tip"), std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("2.50")),
        trovix::TVXSurchargeCalculationMethod::Fixed);
    t->updateWithTipAdjustment(tip, record());
    // settle() would not wait here, since the receipt's answer is already in the vector.
    scheduler->runUntil([this] { return answers.size() > 1; }, 60s);
    scheduler->runFor(1s);
    auto captured = std::make_shared<trovix::TVXSignature>();
    auto down = std::make_shared<trovix::TVXDrawPath>();
    down->setStart(platform::Point{20, 30});
    auto up = std::make_shared<trovix::TVXDrawPath>();
    up->setEnd(platform::Point{20, 30});
    captured->setSignaturePointsArray({down, up});
    t->updateWithSignature(captured, record());
    scheduler->runUntil([this] { return answers.size() > 2; }, 60s);
    scheduler->runFor(1s);

    ASSERT_EQ(answers.size(), 3u);
    for (const auto& a : answers) EXPECT_TRUE(a.ok);
    // 10.00 + 2.50; stringValue drops the trailing zero that the wire amount "2.50" keeps.
    EXPECT_EQ(t->totalAmount()->stringValue(), "12.5");
    const auto bodies = updatesReceived();
    ASSERT_EQ(bodies.size(), 3u);
    for (const auto& b : bodies) EXPECT_EQ(b.value("uniqueRef", ""), "GW-7");
    // Comparing the whole object also proves that no phone field is sent.
    EXPECT_EQ(bodies[0]["customerDetails"], (json{{"eMail", "buyer@shop.test"}}));
    EXPECT_FALSE(bodies[0].contains("tipAdjustment"));
    EXPECT_FALSE(bodies[0].contains("customerSignature"));
    EXPECT_EQ(bodies[1]["tipAdjustment"],
              (json{{"amount", "2.50"}, {"currency", "USD"}, {"tipType", "FIXED_AMOUNT"}, {"type", "tip"}}));
    ASSERT_TRUE(bodies[2].contains("customerSignature"));
    const std::string text = bodies[2]["customerSignature"].value("signature", "");
    // Must hold for the log scan below to mean anything: an empty text is found at position 0 of
    // any line.
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(bodies[2].contains("tipAdjustment"));
    for (const auto& line : log->lines()) {
        EXPECT_EQ(line.find(text), std::string::npos) << line;
        EXPECT_EQ(line.find("buyer@shop.test"), std::string::npos) << line;
        EXPECT_EQ(line.find("customerDetails"), std::string::npos) << line;
    }
}

// "D", an error code, an HTML 503, garbage and a reply past the time limit: each tip ends once with NO and its record.
TEST_F(GandrelFollowUpLoopbackTest, TipAdjustment_BadReplies_EndedOnceWithNo) {
    struct Case {
        const char* name;
        Reply reply;
        bool gatewayRecord;  // the "Update Transaction" record, not a mapped one
    };
    const std::vector<Case> cases = {
        {"declined", Reply::update("D", "TIP NOT ALLOWED"), true},
        {"error code", Reply::json(R"({"code": "G0002"})"), false},  // the gateway's error, mapped
        {"HTML 503", Reply::bytes("<html><body>503 Service Unavailable</body></html>", 503), false},
        {"garbage", Reply::json("{\"code\": \"A\", garbage"), false},
        {"past the limit", Reply::update("A", "APPROVAL").after(std::chrono::milliseconds(800)), false},
    };
    // Puts the 800 ms reply past the limit, while the other replies come without a set delay.
    trovix::RestConnector::setRequestTimeout(std::chrono::milliseconds(300));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, settle() would see the previous case's answer and stop waiting.
        answers.clear();
        loopback->onRequest("payment/updateTransaction", c.reply);
        auto t = approvedSale();
        t->updateWithTipAdjustment(
            std::make_shared<trovix::TVXTipLineItem>(
                std::string("Tip"), std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("2.00")),
                trovix::TVXSurchargeCalculationMethod::Fixed),
            record());
        settle();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].ok);
        // The 2.00 was taken back: the total is 10 again, not 12, and the item is gone.
        EXPECT_EQ(t->totalAmount()->stringValue(), "10");
        EXPECT_TRUE(t->tipItems().empty());
        ASSERT_TRUE(answers[0].error);
        // A well-formed "D" reply gives the gateway's own record with code 0. The error code, the
        // HTML, the broken JSON and the timeout share one mapped code.
        if (c.gatewayRecord) {
            EXPECT_EQ(answers[0].error->source(), platform::Value("Update Transaction"));
            EXPECT_EQ(answers[0].error->code(), 0);
        } else {
            EXPECT_EQ(answers[0].error->code(), 998483);
            EXPECT_TRUE(logged("-----> submitTipAdjustment Core Error "));
        }
        EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
    }
    // The timeout is set on the class, not on an object, so it would outlast this test.
    trovix::RestConnector::setRequestTimeout(std::chrono::seconds(30));
    // The word occurs only in the malformed reply, so finding it would mean a reply body was
    // logged.
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("garbage"), std::string::npos) << line;
}

}  // namespace
}  // namespace gandreltest
