// A bridge card read ends once: every step of a swipe read under every
// interruption (the link lost, the host's disconnect, the host's cancel, the
// card-wait limit, a second read, a reader that stays silent) gives the host
// one ending with its status, and a card record at most once.
#include "Kindra/KindraEMVTransaction.h"
#include "Kindra/KindraMaster.h"
#include "KindraTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kindratest;
using kindra::KindraMaster;
using Issues = std::vector<RecordingHost::Issue>;

enum class Step { Starting, WaitingForSwipe };
enum class Interruption { LinkLost, HostDisconnect, HostCancel, CardWaitLimit, SecondRead, SilentReader };

std::string stepName(Step s) { return s == Step::Starting ? "Starting" : "WaitingForSwipe"; }
std::string interruptionName(Interruption i) {
    switch (i) {
    case Interruption::LinkLost: return "LinkLost";
    case Interruption::HostDisconnect: return "HostDisconnect";
    case Interruption::HostCancel: return "HostCancel";
    case Interruption::CardWaitLimit: return "CardWaitLimit";
    case Interruption::SecondRead: return "SecondRead";
    case Interruption::SilentReader: return "SilentReader";
    }
    return "?";
}

class KindraReadEndingTest : public BridgeFixture,
                             public ::testing::WithParamInterface<std::tuple<Step, Interruption>> {
protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        master = KindraMaster::sharedInstance();
        host = std::make_shared<RecordingHost>();
        master->setDelegate(host);
        saveSerial();
        connectBySerial();
    }
    void TearDown() override {
        master->setDelegate(nullptr);
        master->setCardWaitLimit(KindraMaster::kDefaultCardWaitLimit);
        BridgeFixture::TearDown();
    }
    void readCard() {
        master->doReadCard(10.0, 0.8, 2.0, "USD", "https://platform.example");
        scheduler->runFor(1s);
    }
    // The reader's swipe, unscripted, as it sends it once the card passes.
    void swipe() {
        reader->sendMessage("0102", 0x00,
                            tlv("DF50", "02") + tlv("C4", "541333FFFFFF4444") + tlv("DF07", kKsn) +
                                tlv("D0", kEncTrack1));
        scheduler->runFor(2s);
    }

    std::shared_ptr<KindraMaster> master;
    std::shared_ptr<RecordingHost> host;
};

// Each step of the read under each interruption: one ending with its status, the card record at most once.
TEST_P(KindraReadEndingTest, Interrupted_AnyStep_OneEnding) {
    const auto [step, interruption] = GetParam();
    if (interruption == Interruption::CardWaitLimit) master->setCardWaitLimit(std::chrono::seconds(2));
    if (step == Step::Starting && interruption == Interruption::SilentReader) {
        reader->onPayload("8200");  // taken, never answered
    } else if (step == Step::Starting) {
        reader->onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("023E", 0x00, tlv("DF0E", "01")).hold();
    } else {
        promptsSwipe();
    }
    // The reader takes the cancel.
    reader->always("8010").answer("0011", 0x00, tlv("DE", "00") + tlv("DF59", "8100"));
    readCard();
    EXPECT_TRUE(master->isReading());
    ASSERT_TRUE(host->issues.empty());

    Issues expected;
    switch (interruption) {
    case Interruption::LinkLost:
        reader->device()->disconnect();
        scheduler->runFor(3s);
        expected = {{"Card reader not connected", 5}};
        break;
    case Interruption::HostDisconnect:
        readerController->disconnectReader();
        scheduler->runFor(3s);
        expected = {{"Card reader not connected", 5}};
        break;
    case Interruption::HostCancel:
        master->cancelCardRead();
        expected = {{"Card read cancelled", 6}};
        EXPECT_EQ(host->issues, expected);  // at once
        scheduler->runFor(3s);
        EXPECT_FALSE(taken("8010").empty());  // the reader was told
        break;
    case Interruption::CardWaitLimit:
        scheduler->runFor(3s);
        expected = {{"Device Timeout", 1}};
        break;
    case Interruption::SecondRead:
        master->doReadCard(99.0, 0, 0, "USD", "https://platform.example");
        scheduler->runFor(1s);
        expected = {{"A card read is already in progress", 4}};
        EXPECT_EQ(master->gatewayDict().textOr("currency"), "USD");
        EXPECT_EQ(master->gatewayDict().get("total") ? master->gatewayDict().get("total")->toDouble() : std::nullopt,
                  std::optional<double>(10.0));
        if (step == Step::Starting) reader->releaseHeld();
        scheduler->runFor(1s);
        swipe();
        EXPECT_EQ(host->reads.size(), 1u);
        break;
    case Interruption::SilentReader:
        // The reader's command deadline (the start, or the card wait) comes before the card-wait limit.
        scheduler->runFor(64s);
        expected = {{"Device unresponsive, please try to turn on/off device to try again", 8}};
        break;
    }
    EXPECT_EQ(host->issues, expected);
    EXPECT_FALSE(master->isReading());
    EXPECT_EQ(taken("8200").size(), 1u);

    // Whatever the reader still sends, and all the time it may take: nothing more reaches the host.
    if (reader->device()->isConnected()) {
        reader->releaseHeld();
        swipe();
    }
    scheduler->runFor(70s);
    EXPECT_EQ(host->issues, expected);
    EXPECT_LE(host->reads.size(), 1u);
    if (interruption != Interruption::SecondRead) {
        EXPECT_TRUE(host->reads.empty());
    }
    EXPECT_FALSE(readerController->isReaderRunOpen());
}

INSTANTIATE_TEST_SUITE_P(StepsByInterruptions, KindraReadEndingTest,
                         ::testing::Combine(::testing::Values(Step::Starting, Step::WaitingForSwipe),
                                            ::testing::Values(Interruption::LinkLost, Interruption::HostDisconnect,
                                                              Interruption::HostCancel, Interruption::CardWaitLimit,
                                                              Interruption::SecondRead,
                                                              Interruption::SilentReader)),
                         [](const ::testing::TestParamInfo<std::tuple<Step, Interruption>>& info) {
                             return stepName(std::get<0>(info.param)) + "_" +
                                    interruptionName(std::get<1>(info.param));
                         });

// A cancel with no read open, and a second cancel after the first: nothing beyond a debug line.
TEST_F(KindraReadEndingTest, CancelCardRead_NoReadOrTwice_NothingMore) {
    master->cancelCardRead();
    EXPECT_TRUE(host->issues.empty());
    reader->always("8010").answer("0011", 0x00, tlv("DE", "00") + tlv("DF59", "8100"));
    promptsSwipe();
    readCard();
    master->cancelCardRead();
    master->cancelCardRead();
    scheduler->runFor(3s);
    EXPECT_EQ(host->issues, (Issues{{"Card read cancelled", 6}}));

    // The reader is free again: the next read runs to its card record.
    reader->always("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    scriptSwipeWithTracks();
    host->issues.clear();
    EXPECT_FALSE(readerController->isReaderRunOpen());
    readCard();
    scheduler->runFor(3s);
    EXPECT_TRUE(host->issues.empty()) << ::testing::PrintToString(host->issues);
    EXPECT_EQ(host->reads.size(), 1u);
}

}  // namespace

