// The bridge transaction's two steps: the completion step's swipe record,
// card-holder record and outcome, and the reader-event step's sorting of
// reader messages; both reported to a recording master. The SDK's own texts
// that reach the reader-event step sort as meant.
#include "Kindra/KindraEMVTransaction.h"
#include "Kindra/KindraMaster.h"
#include "KindraTestSupport.h"
#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using kindra::CardStatus;
using kindra::KindraEMVTransaction;
using kindra::KindraMaster;
using kindratest::NotificationEar;
using kindratest::RecordingHost;
using platform::Dictionary;
using platform::Value;
using trovix::TVXMeaningfulMessage;
using trovix::TVXTransactionStatus;
using Text = std::optional<std::string>;

// A master that records the transaction's reports instead of acting on them.
class RecordingMaster : public KindraMaster {
public:
    struct Report {
        Dictionary swipeDict;
        std::uint64_t status;
        Dictionary cardInfo;
        std::size_t eventsBefore;  // notifications posted before the report
    };
    explicit RecordingMaster(const NotificationEar& ear) : ear_(ear) {}
    std::vector<Report> completed;
    std::vector<Report> issues;
    void didCompleteCardProcess(const Dictionary& swipeDict, CardStatus status, const Dictionary& cardInfo) override {
        completed.push_back({swipeDict, status.value, cardInfo, ear_.events.size()});
    }
    void didReceiveReaderIssue(const Dictionary& swipeDict, CardStatus status) override {
        issues.push_back({swipeDict, status.value, {}, ear_.events.size()});
    }

private:
    const NotificationEar& ear_;
};

std::shared_ptr<TVXMeaningfulMessage> message(Text text) {
    return std::make_shared<TVXMeaningfulMessage>(Value("test"), std::move(text), std::nullopt);
}

std::string lowerCased(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

class KindraEMVTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        master = std::make_shared<RecordingMaster>(ear);
        sale = std::make_shared<KindraEMVTransaction>(trovix::TVXTransactionType::SALE);
        sale->setDelegate(master);
    }
    void TearDown() override {
        if (sale) sale->setDelegate(nullptr);
    }
    // Runs the completion step with a fresh swipe record; the caller's completion statuses are collected.
    void complete(bool approved) {
        sale->completionStep(approved, std::make_shared<Dictionary>(),
                             [this](TVXTransactionStatus s, std::shared_ptr<trovix::TVXMeaningfulError> e) {
                                 completions.push_back(s);
                                 EXPECT_FALSE(e);
                             });
    }

    NotificationEar ear;
    std::shared_ptr<RecordingMaster> master;
    std::shared_ptr<KindraEMVTransaction> sale;
    std::vector<TVXTransactionStatus> completions;
};

// The completion step: track from track 1, else track 2, a lone space counting as none; the outcome from the success flag and the last message.
TEST_F(KindraEMVTransactionTest, CompletionStep_Table_SwipeRecordOutcomeAndCompletion) {
    struct Case {
        const char* name;
        Text track1, track2, ksn;
        bool hasMessage;
        Text lastText;
        bool approved;
        const char* track;
        const char* ksnOut;
        const char* status;
    };
    const Case cases[] = {
        {"track1 blank", " ", "T2", "K1", true, "SWIPE", true, "T2", "K1", "success"},
        {"both tracks", "T1", "T2", "K1", true, "SWIPE", true, "T1", "K1", "success"},
        {"no tracks", {}, {}, {}, true, "SWIPE", true, "N/A", "N/A", "success"},
        {"both blank", " ", " ", "K1", true, "SWIPE", true, "N/A", "K1", "success"},
        {"no message", "T1", {}, "K1", false, {}, true, "T1", "K1", "failed"},
        {"message without text", "T1", {}, "K1", true, {}, true, "T1", "K1", "failed"},
        {"space text", "T1", {}, "K1", true, " ", true, "T1", "K1", "failed"},
        {"cancel any case", "T1", {}, "K1", true, "Transaction CANCELLED", true, "T1", "K1", "failed"},
        {"canceled", "T1", {}, "K1", true, "Canceled", true, "T1", "K1", "failed"},
        {"timeout", "T1", {}, "K1", true, "Device Timeout", true, "T1", "K1", "failed"},
        {"other text", "T1", {}, "K1", true, "Please wait", true, "T1", "K1", "success"},
        // A run the workflow failed (a cancelled card check after the prompt) never counts as read.
        {"workflow failed", {}, {}, {}, true, "SWIPE", false, "N/A", "N/A", "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master->completed.clear();
        completions.clear();
        ear.events.clear();
        sale->setEncTrack1(c.track1);
        sale->setEncTrack2(c.track2);
        sale->setKsn(c.ksn);
        sale->setResultMessage(c.hasMessage ? message(c.lastText) : nullptr);
        complete(c.approved);
        ASSERT_EQ(master->completed.size(), 1u);
        const auto& report = master->completed[0];
        EXPECT_EQ(report.swipeDict.textOr("status"), c.status);
        EXPECT_EQ(report.swipeDict.textOr("track"), c.track);
        EXPECT_EQ(report.swipeDict.textOr("ksn"), c.ksnOut);
        EXPECT_EQ(report.swipeDict.size(), 4u);
        if (c.lastText) EXPECT_EQ(report.swipeDict.textOr("message"), *c.lastText);
        else EXPECT_TRUE(report.swipeDict.get("message") && report.swipeDict.get("message")->isNull());
        // Status 9 before the report; the caller's completion follows the success flag, never an error.
        EXPECT_EQ(ear.events, std::vector<std::string>{"status 9"});
        EXPECT_EQ(report.eventsBefore, 1u);
        EXPECT_EQ(completions, std::vector<TVXTransactionStatus>{c.approved ? TVXTransactionStatus::APPROVED
                                                                             : TVXTransactionStatus::FAILED});
    }
}

// The card-holder record holds exactly the five card fields; unset ones are null, nothing is defaulted.
TEST_F(KindraEMVTransactionTest, CompletionStep_CardFields_ExactlyFiveKeys) {
    sale->setCardHolderName(std::string("LOVELACE/ADA"));
    sale->setMaskedPAN(std::string("541333XXXXXX4444"));
    sale->setResultMessage(message("SWIPE"));
    complete(true);
    ASSERT_EQ(master->completed.size(), 1u);
    const Dictionary& info = master->completed[0].cardInfo;
    EXPECT_EQ(info.size(), 5u);
    EXPECT_EQ(info.textOr("cardHolderName"), "LOVELACE/ADA");
    EXPECT_EQ(info.text("cardType").optional(), sale->cardType());
    EXPECT_TRUE(sale->cardType());
    for (const char* key : {"cardExpiryMonth", "cardExpiryYear", "cardNumber"}) {
        ASSERT_TRUE(info.get(key)) << key;
        EXPECT_TRUE(info.get(key)->isNull()) << key;
    }
}

// The reader-event step: the first matching rule of swipe, timeout, unresponsive and anything else.
TEST_F(KindraEMVTransactionTest, ReaderEventStep_Table_PostedOrReported) {
    struct Case {
        bool hasMessage;
        Text text;
        bool reported;
        const char* status;
        Text messageOut;
        std::uint64_t cardStatus;
    };
    const Case cases[] = {
        {true, "SWIPE", false, nullptr, {}, 0},
        {true, "Swipe again before the timeout", false, nullptr, {}, 0},
        {true, "Reader Timeout", true, "Timeout", "Device Timeout", 1},
        {true, "TIMEOUT", true, "Timeout", "Device Timeout", 1},
        {true, "Card reader unresponsive: communication error", true, "failed",
         "Device unresponsive, please try to turn on/off device to try again", 8},
        {true, "Cannot reach the card reader", true, "failed",
         "Device unresponsive, please try to turn on/off device to try again", 8},
        {true, "Declined", true, "failed", "Declined", 4},
        {true, {}, true, "failed", {}, 4},
        {false, {}, true, "failed", {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(c.hasMessage ? "<no text>" : "<no message>"));
        master->issues.clear();
        ear.events.clear();
        auto swipeDict = std::make_shared<Dictionary>();
        auto m = c.hasMessage ? message(c.text) : nullptr;
        sale->readerEventStep(m, swipeDict);
        EXPECT_EQ(sale->resultMessage(), m);
        if (!c.reported) {
            EXPECT_EQ(ear.events, std::vector<std::string>{"status 0"});
            EXPECT_TRUE(master->issues.empty());
            EXPECT_TRUE(swipeDict->empty());
            continue;
        }
        EXPECT_TRUE(ear.events.empty());
        ASSERT_EQ(master->issues.size(), 1u);
        EXPECT_EQ(master->issues[0].status, c.cardStatus);
        const Dictionary& d = master->issues[0].swipeDict;
        EXPECT_EQ(d.textOr("status"), c.status);
        EXPECT_EQ(d.text("message").optional(), c.messageOut);
        EXPECT_EQ(d.textOr("track"), "N/A");
        EXPECT_EQ(d.textOr("ksn"), "N/A");
    }
}

// A message without text reaches the host app as "Unknown Issue... Retry" with 4, through the real master.
TEST_F(KindraEMVTransactionTest, ReaderEventStep_NoText_MasterReportsUnknownIssue) {
    auto host = std::make_shared<RecordingHost>();
    KindraMaster::sharedInstance()->setDelegate(host);
    sale->setDelegate(KindraMaster::sharedInstance());
    sale->readerEventStep(message(std::nullopt), std::make_shared<Dictionary>());
    sale->readerEventStep(message(std::string("Declined")), std::make_shared<Dictionary>());
    EXPECT_EQ(host->issues, (std::vector<RecordingHost::Issue>{{"Unknown Issue... Retry", 4}, {"Declined", 4}}));
    EXPECT_TRUE(ear.events.empty());  // the master posts nothing for a reader issue
    KindraMaster::sharedInstance()->setDelegate(nullptr);
}

// `execute:` alone does nothing; without a delegate the notifications and the completion still happen.
TEST_F(KindraEMVTransactionTest, ExecuteAloneAndNoDelegate_NothingOrNotificationsOnly) {
    int calls = 0;
    sale->execute([&](TVXTransactionStatus, std::shared_ptr<trovix::TVXMeaningfulError>) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(ear.events.empty());
    EXPECT_FALSE(sale->transactionWorkflow());

    sale->setDelegate(nullptr);
    auto swipeDict = std::make_shared<Dictionary>();
    sale->readerEventStep(message("SWIPE"), swipeDict);
    sale->readerEventStep(message("Declined"), swipeDict);
    EXPECT_EQ(swipeDict->textOr("message"), "Declined");  // written, not reported
    sale->readerEventStep(message("SWIPE"), swipeDict);
    complete(true);
    EXPECT_EQ(ear.events, (std::vector<std::string>{"status 0", "status 0", "status 9"}));
    EXPECT_EQ(completions, std::vector<TVXTransactionStatus>{TVXTransactionStatus::APPROVED});
    EXPECT_TRUE(master->completed.empty() && master->issues.empty());
}

// The SDK's texts for the TIMEOUT display text and the communication error reach the timeout and unresponsive rules.
TEST(KindraReaderTextsTest, SdkTexts_TimeoutAndCommError_SortAsMeant) {
    const auto timeout = trovix::TVXDEROVUtility::messageForDisplayText(trovix::ZAZezovaDisplayText_TIMEOUT);
    ASSERT_TRUE(timeout && timeout->message());
    EXPECT_NE(lowerCased(*timeout->message()).find("timeout"), std::string::npos) << *timeout->message();
    EXPECT_EQ(lowerCased(*timeout->message()).find("swipe"), std::string::npos);

    const auto comm = trovix::TVXDEROVUtility::errorForDEROVErrorType(trovix::ZAZezovaErrorType_CommError);
    ASSERT_TRUE(comm && comm->message());
    const std::string text = lowerCased(*comm->message());
    EXPECT_TRUE(text.find("unresponsive") != std::string::npos || text.find("cannot reach") != std::string::npos)
        << text;
    EXPECT_EQ(text.find("timeout"), std::string::npos);
    EXPECT_EQ(text.find("swipe"), std::string::npos);
}

}  // namespace
