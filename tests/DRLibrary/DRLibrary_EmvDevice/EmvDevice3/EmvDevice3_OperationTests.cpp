// The life cycle of a reader command that expects an answer, against the
// simulated reader in virtual time: every such command ends exactly once
// (its result, or the error of a command without an answer, a cancel, a
// reset or a lost link), whatever the reader does in between, and the next
// command then goes out and is answered as usual.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include <algorithm>

using namespace emvtest;
using namespace trovix;

namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using Ack = SimulatedPayloadReader::HostAcknowledgement;

// One reader message: its command ID and TLV data.
struct Reply {
    std::string id;
    Bytes tlv;
};

// A command of the command table that expects an answer, as a host app sends it.
struct Command {
    const char* what;
    std::string id;
    std::function<void(EmvDevice3_MainController&)> send;
    std::vector<Reply> answers;  // the reader's answers that end it as usual
    const char* result;          // the callback of that ending; nullptr: the ending reports nothing
    std::string silence;         // the callback it ends with when the reader stays silent
    int sends;                   // its transmissions when the reader never acknowledges
    int nacks;                   // the NACKs in a row that end it
};

enum class Interruption {
    AcknowledgedThenSilent,
    NotAcknowledged,
    NackedToTheEnd,
    DisplayTextWhileWaiting,
    SecondRequestWhileWaiting,
    Cancel,
    Reset,
    Disconnect,
    AnswerAfterDeadline,
};

const char* nameOf(Interruption i) {
    switch (i) {
    case Interruption::AcknowledgedThenSilent: return "acknowledged then silent";
    case Interruption::NotAcknowledged: return "not acknowledged";
    case Interruption::NackedToTheEnd: return "NACKed to the end";
    case Interruption::DisplayTextWhileWaiting: return "display text while waiting";
    case Interruption::SecondRequestWhileWaiting: return "second request while waiting";
    case Interruption::Cancel: return "cancel";
    case Interruption::Reset: return "reset";
    case Interruption::Disconnect: return "disconnect";
    case Interruption::AnswerAfterDeadline: return "answer after the deadline";
    }
    return "?";
}

constexpr const char* kError = "PS_onError:";

std::vector<Command> commands() {
    using M = EmvDevice3_MainController;
    const Dictionary cardWait{{"checkCardTimeout", 10}};
    return {
        {"device information", "8000", [](M& m) { m.getDeviceInfo(); }, {{"0001", {}}}, "PS_onReturnDeviceInfo:",
         kError, 4, 4},
        {"presence check", "8000", [](M& m) { m.isDeviceHere(); }, {{"0001", {}}}, "PS_onReturnDeviceHere:",
         "PS_onReturnDeviceHere:", 10, 5},
        {"key serial numbers", "8238", [](M& m) { m.getKsn(); }, {{"0239", tlv("DF05", "AA")}}, "PS_onReturnKsn:",
         kError, 4, 4},
        {"amount", "8206",
         [](M& m) {
             m.setAmount(Dictionary{{"amount", "1.00"}, {"transactionType", 102}, {"currencyCode", "840"}});
         },
         {{"0207", tlv("DE", "00")}}, nullptr, kError, 4, 4},
        {"cancel", "8010", [](M& m) { m.cancelCheckCard(); }, {{"0011", tlv("DF59", "8100")}},
         "PS_onReturnCancelCheckCardResult:", kError, 4, 4},
        {"power down", "8004", [](M& m) { m.powerDown(); }, {{"0005", {}}}, nullptr, kError, 4, 4},
        {"standby", "8312", [](M& m) { m.enterStandbyMode(); }, {{"0313", {}}}, nullptr, kError, 4, 4},
        {"Bluetooth by audio", "8032", [](M& m) { m.enableBluetoothByAudio(); }, {{"0033", tlv("DE", "00")}},
         "PS_onReturnEnableBluetoothByAudioResult:", kError, 12, 5},
        {"terminal time", "8114", [](M& m) { m.sendTerminalTime("251231235959"); }, {{"0115", {}}}, nullptr, kError,
         4, 4},
        {"application", "820C",
         [](M& m) {
             tempData().setNumOfApplicationList(2);
             m.selectApplication(1);
         },
         {{"020D", {}}}, nullptr, kError, 4, 4},
        {"PIN entry result", "8214", [](M& m) { m.sendPinEntryResult("1234"); }, {{"0215", {}}}, nullptr, kError, 4,
         4},
        {"final confirmation", "822A", [](M& m) { m.sendFinalConfirmResult(true); }, {{"022B", {}}}, nullptr, kError,
         4, 4},
        {"online result", "8218", [](M& m) { m.sendOnlineProcessResult(std::string("8A023030")); }, {{"0219", {}}},
         nullptr, kError, 4, 4},
        {"card check", "8100", [cardWait](M& m) { m.checkCard(cardWait); },
         {{"0101", tlv("DF0E", "01")}, {"0102", tlv("DF50", "02")}}, "PS_onReturnCheckCardResult:",
         "PS_onReturnCheckCardResult:", 4, 4},
        {"host PIN entry", "8104", [](M& m) { m.startPinEntry(Dictionary{{"pinEntryTimeout", 10}}); },
         {{"0105", {}}, {"0106", tlv("DF51", "00")}}, "PS_onReturnPinEntryResult:", kError, 4, 4},
        {"EMV card data", "822E", [cardWait](M& m) { m.getEmvCardData(cardWait); },
         {{"022F", {}}, {"0230", tlv("DF46", "5A01AA")}}, "PS_onReturnEmvCardDataResult:", kError, 4, 4},
        {"EMV card balance", "8274", [cardWait](M& m) { m.getEmvCardBalance(cardWait); },
         {{"0275", {}}, {"0276", tlv("DF7E", "0100")}}, "PS_onReturnEmvCardBalance:", kError, 4, 4},
        {"EMV transaction log", "8278", [cardWait](M& m) { m.getEmvTransactionLog(cardWait); },
         {{"0279", {}}, {"027A", tlv("DF7F", "01")}, {"027A", {}}}, "PS_onReturnEmvTransactionLog:", kError, 4, 4},
        {"EMV load log", "827C", [cardWait](M& m) { m.getEmvLoadLog(cardWait); },
         {{"027D", {}}, {"027E", tlv("DF7F", "01")}, {"027E", {}}}, "PS_onReturnEmvLoadLog:", kError, 4, 4},
        {"start EMV", "8200", [](M& m) { m.startEmv(Dictionary{{"checkCardTimeout", 10}, {"emvOption", 36}}); },
         {{"0201", tlv("DE", "00")}, {"0110", {}}}, "PS_onRequestTerminalTime:", kError, 3, 5},
    };
}

class OperationTest : public LinkedControllerFixture {
protected:
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        // After a command without an answer the reader is asked who it is again.
        reader->always("50").answer("5001", 0x00, bytesFromHex("D30430353030"));
    }
    void TearDown() override {
        EmvDevice3_MainController::setDebugHook({});
        LinkedControllerFixture::TearDown();
    }

    // The callbacks that end an operation: its result, an error (a refused
    // second request aside), the outcomes of a command without an answer.
    int endings(const Command& c) const {
        int n = 0;
        for (const auto& d : recorder->delivered) {
            const std::string name = d.record.textOr(kEmvDevice3_Wrapper_CallbackName);
            if (name == kError) {
                n += d.record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0) != 57;
                continue;
            }
            n += (c.result && name == c.result) || name == c.silence ||
                 name == "PS_onReturnCancelCheckCardResult:";
        }
        return n;
    }
    // The IDs of the commands the reader took since the row began.
    std::vector<std::string> receivedInRow() const {
        const auto ids = reader->receivedCommandIds();
        return {ids.begin() + static_cast<long>(std::min(rowStart_, ids.size())), ids.end()};
    }
    int received(const std::string& id) const {
        const auto ids = receivedInRow();
        return static_cast<int>(std::count(ids.begin(), ids.end(), id));
    }
    void beginRow() {
        recorder->delivered.clear();
        tempData().clearPresetAmountData();
        rowStart_ = reader->receivedCommandIds().size();
    }
    std::size_t rowStart_ = 0;
    SimulatedPayloadReader& script(const Command& c, const std::vector<Reply>& before = {}) {
        auto& exchange = reader->onPayload(c.id);
        for (const Reply& r : before) exchange.answer(r.id, 0x00, r.tlv);
        for (const Reply& r : c.answers) exchange.answer(r.id, 0x00, r.tlv);
        return exchange;
    }
    // The link comes back, as after the reader was switched on again.
    void reconnect() {
        ASSERT_TRUE(connectSeeded());
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        scheduler->runFor(100ms);
    }
    // The next command goes out and is answered as usual.
    void expectNextCommandAnswered() {
        recorder->delivered.clear();
        reader->onPayload("8238").answer("0239", 0x00, tlv("DF05", "BB"));
        main->getKsn();
        scheduler->runFor(1s);
        EXPECT_EQ(recorder->named("PS_onReturnKsn:").size(), 1u);
        EXPECT_TRUE(recorder->errors().empty());
        EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
        EXPECT_TRUE(reader->scriptDone());
    }

    void play(const Command& c, Interruption i);
};

void OperationTest::play(const Command& c, Interruption i) {
    const std::string reset = "ErrorType_CommError - Reset before the answer (" + c.id + ")";
    const std::string lost = "ErrorType_CommLinkUninitialized - Disconnected before the answer (" + c.id + ")";
    switch (i) {
    case Interruption::AcknowledgedThenSilent:
        c.send(*main);
        scheduler->runFor(15s);
        EXPECT_EQ(received(c.id), 1);  // acknowledged: never sent again
        EXPECT_EQ(recorder->named(c.silence).size(), 1u);
        break;
    case Interruption::NotAcknowledged:
        for (int k = 0; k < c.sends; ++k) reader->reader()->onCommand(c.id).noAck();
        c.send(*main);
        scheduler->runFor(15s);
        EXPECT_EQ(received(c.id), c.sends);
        EXPECT_TRUE(reader->reader()->scriptDone());
        EXPECT_EQ(recorder->named(c.silence).size(), 1u);
        break;
    case Interruption::NackedToTheEnd: {
        for (int k = 0; k < c.nacks; ++k) reader->reader()->onCommand(c.id).nack(2);
        c.send(*main);
        scheduler->runFor(15s);
        EXPECT_TRUE(reader->reader()->scriptDone());
        const auto errors = recorder->errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, 59);
        break;
    }
    case Interruption::DisplayTextWhileWaiting:
        script(c, {{"0008", tlv("DF0D", "03")}});
        c.send(*main);
        scheduler->runFor(2s);
        EXPECT_EQ(recorder->named("PS_onRequestDisplayText:").size(), 1u);
        if (c.result) {
            EXPECT_EQ(recorder->named(c.result).size(), 1u);
        }
        break;
    case Interruption::SecondRequestWhileWaiting:
        script(c).hold();
        c.send(*main);
        scheduler->runFor(200ms);
        if (c.id == "8238") main->getDeviceInfo();
        else main->getKsn();
        scheduler->runFor(200ms);
        EXPECT_EQ(recorder->errors(), (Errors{{57, "ErrorType_IllegalStateException"}}));
        EXPECT_EQ(receivedInRow(), std::vector<std::string>{c.id});  // the second was not sent
        reader->releaseHeld();
        scheduler->runFor(2s);
        if (c.result) {
            EXPECT_EQ(recorder->named(c.result).size(), 1u);
        }
        break;
    case Interruption::Cancel:
        script(c).hold();
        reader->onPayload("8010").answer("0011", 0x00, tlv("DF59", "8100"));
        c.send(*main);
        scheduler->runFor(200ms);
        main->cancelCheckCard();  // passes while the command waits
        scheduler->runFor(1s);
        EXPECT_EQ(recorder->named("PS_onReturnCancelCheckCardResult:").size(), 1u);
        reader->releaseHeld();  // the cancelled command's late answers
        scheduler->runFor(2s);
        break;
    case Interruption::Reset:
        script(c).hold();
        c.send(*main);
        scheduler->runFor(200ms);
        main->resetEmvDeviceController(false);
        scheduler->runFor(200ms);
        EXPECT_EQ(recorder->errors(), (Errors{{59, reset}}));
        reader->releaseHeld();
        scheduler->runFor(2s);
        break;
    case Interruption::Disconnect:
        script(c).hold();
        c.send(*main);
        scheduler->runFor(200ms);
        reader->device()->disconnect();
        scheduler->runFor(3s);
        EXPECT_EQ(recorder->errors(), (Errors{{58, lost}}));
        EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
        reconnect();
        reader->releaseHeld();
        scheduler->runFor(2s);
        break;
    case Interruption::AnswerAfterDeadline:
        script(c).hold();
        c.send(*main);
        scheduler->runFor(15s);
        EXPECT_EQ(recorder->named(c.silence).size(), 1u);
        reader->releaseHeld();
        scheduler->runFor(2s);
        break;
    }
}

}  // namespace

// Every command that expects an answer, under every interruption: exactly one ending, the controller Idle after
// it, the next command sent and answered.
TEST_F(OperationTest, EveryCommandEveryInterruption_EndsOnceThenNextAnswered) {
    const std::vector<Interruption> interruptions{
        Interruption::AcknowledgedThenSilent,    Interruption::NotAcknowledged, Interruption::NackedToTheEnd,
        Interruption::DisplayTextWhileWaiting,   Interruption::SecondRequestWhileWaiting,
        Interruption::Cancel,                    Interruption::Reset,           Interruption::Disconnect,
        Interruption::AnswerAfterDeadline};
    for (const Command& c : commands()) {
        for (Interruption i : interruptions) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(i));
            beginRow();
            play(c, i);
            const bool silentResult = !c.result && (i == Interruption::DisplayTextWhileWaiting ||
                                                    i == Interruption::SecondRequestWhileWaiting);
            EXPECT_EQ(endings(c), silentResult ? 0 : 1);
            EXPECT_FALSE(main->isOperationOpen());
            EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
            expectNextCommandAnswered();
            if (HasFailure()) return;  // one broken row at a time
        }
    }
}

// A display text while the reader waits for the card neither ends the wait nor frees the controller: the card
// check ends at its time-out plus 1.5 s with no card, once.
TEST_F(OperationTest, CheckCard_DisplayTextDuringCardWait_NoCardAtTimeoutOnce) {
    reader->onPayload("8100").answer("0101", 0x00, tlv("DF0E", "01"));
    main->checkCard(Dictionary{{"checkCardMode", 224}, {"checkCardTimeout", 10}});
    scheduler->runFor(500ms);
    const auto waiting = recorder->named("PS_onWaitingForCard:");
    ASSERT_EQ(waiting.size(), 1u);
    reader->sendMessage("0008", 0x00, tlv("DF0D", "03"));
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->named("PS_onRequestDisplayText:").size(), 1u);
    main->getKsn();  // the controller is still busy with the card check
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->errors(), (Errors{{57, "ErrorType_IllegalStateException"}}));
    scheduler->runFor(30s);
    const auto result = recorder->named("PS_onReturnCheckCardResult:");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 38);
    const double after = channeltest::secondsSince(waiting[0].at, result[0].at);
    EXPECT_GE(after, 11.5);
    EXPECT_LE(after, 11.6);
    EXPECT_EQ(reader->receivedCommandIds(), (std::vector<std::string>{"8100", "8009"}));  // and its display ack
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}

// An answer whose last block never comes is asked for again as often as a resend would be: the host ACKs the
// blocks it got, NACKs the missing one three times 2.0 s apart, and the command then ends with 59, once.
TEST_F(OperationTest, MultiBlockAnswer_LastBlockNeverComes_ThreeNacksThenOneError) {
    // A card wait of 30 s: the wait for the block ends the command, not its deadline.
    reader->onPayload("822E")
        .answer("022F", 0x00, {})
        .answer("0230", 0x00, tlv("DF46", std::string(40, 'A')), 10, std::nullopt, {0, 1});
    main->getEmvCardData(Dictionary{{"checkCardTimeout", 30}});
    scheduler->runFor(500ms);
    const auto start = scheduler->now();
    scheduler->runFor(20s);
    EXPECT_EQ(reader->hostAcknowledgements(),
              (std::vector<Ack>{{0, 0, 2}, {0, 1, 2}, {6, 1, 2}, {6, 1, 2}, {6, 1, 2}}));
    const auto errors = recorder->named(kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (822E)"}}));
    EXPECT_NEAR(channeltest::secondsSince(start, errors[0].at), 8.0, 0.5);
    EXPECT_TRUE(recorder->named("PS_onReturnEmvCardDataResult:").empty());
    EXPECT_FALSE(main->isOperationOpen());
    expectNextCommandAnswered();
}

// NACKs after the command has ended send nothing and report nothing: five after an answered key request, one
// after an approved contact sale (whose last frame was the host's acknowledgement of the result).
TEST_F(OperationTest, StrayNacks_AfterAnswerOrSale_NothingSentNoError) {
    reader->onPayload("8238").answer("0239", 0x00, tlv("DF05", "AA"));
    main->getKsn();
    scheduler->runFor(500ms);
    ASSERT_EQ(recorder->named("PS_onReturnKsn:").size(), 1u);
    const std::size_t sent = reader->received().size();
    for (int k = 0; k < 5; ++k) {
        reader->sendChannelStatus(2);
        scheduler->runFor(100ms);
    }
    scheduler->runFor(10s);
    EXPECT_EQ(reader->received().size(), sent);
    EXPECT_TRUE(recorder->errors().empty());

    reader->onPayload("8200")
        .answer("0201", 0x00, tlv("DE", "00"))
        .answer("0248", 0x00, tlv("DF3B", "9F0206000000001250"));
    reader->onPayload("8218").answer("0219", 0x00, {}).answer("0226", 0x00, tlv("DF2A", "00") + tlv("DF8221", "01"));
    main->startEmvWithData(Dictionary{{"checkCardTimeout", 60}, {"emvOption", 37}});
    scheduler->runFor(1s);
    main->sendOnlineProcessResult(std::string("8A023030"));
    scheduler->runFor(1s);
    ASSERT_EQ(recorder->named("PS_onReturnTransactionResult:").size(), 1u);
    const auto ids = reader->receivedCommandIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), "8227");
    reader->sendChannelStatus(2);
    scheduler->runFor(10s);
    EXPECT_EQ(reader->receivedCommandIds(), ids);  // the online result did not go again
    EXPECT_TRUE(recorder->errors().empty());
}

// The NACK count belongs to the command: after one that failed on NACKs, the next is NACKed once and resent.
TEST_F(OperationTest, NackCount_CommandAfterNackFailure_StartsAtZero) {
    for (int k = 0; k < 4; ++k) reader->reader()->onCommand("8238").nack(2);
    main->getKsn();
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (NACK-2)"}}));
    recorder->delivered.clear();
    reader->reader()->onCommand("8238").nack(2);
    reader->onPayload("8238");  // the NACKed copy
    reader->onPayload("8238").answer("0239", 0x00, tlv("DF05", "AA"));
    main->getKsn();
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->named("PS_onReturnKsn:").size(), 1u);
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(reader->reader()->commands().back().status & 0x40, 0x40);  // the resend
}

// While a command waits, the reader's bad input is dropped with a debug line: another command's answer, an ACK
// naming a block not in flight, a NACK naming a block past the command's last, a block past its message's last;
// the answer then ends it once and a repeat of it is dropped.
TEST_F(OperationTest, BadInputWhileWaiting_DroppedWithDebugLine_OneEnding) {
    std::vector<std::string> lines;
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { lines.push_back(line); });
    auto logged = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    reader->onPayload("8238").answer("0239", 0x00, tlv("DF05", "AA")).hold();
    main->getKsn();
    scheduler->runFor(300ms);
    const std::size_t sent = reader->received().size();
    reader->sendMessage("0001", 0x00, tlv("D3", "30353030"));
    reader->sendChannelStatus(0, 3, 3);
    reader->sendChannelStatus(6, 5, 5);
    reader->reader()->send(SimulatedReaderCodec::c11Frame(Bytes{0x01, 0x02}, 0x00, 0x13));  // block 3 of 0..1
    scheduler->runFor(500ms);
    EXPECT_TRUE(logged("Answer to another command (DeviceResult_GetDeviceInfo_0x0001"));
    EXPECT_TRUE(logged("Channel ACK of block 3 with no such block in flight, ignored"));
    EXPECT_TRUE(logged("NACK names block 5, past the command's last, ignored"));
    EXPECT_EQ(tempData().continuousNackCounter(), 0);
    EXPECT_TRUE(logged("CH3_Received block 3/1 past the message's last, ignored"));
    EXPECT_TRUE(reader->hostAcknowledgements().empty());
    EXPECT_EQ(reader->received().size(), sent);
    EXPECT_TRUE(recorder->delivered.empty());
    EXPECT_TRUE(main->isOperationOpen());

    reader->releaseHeld();
    scheduler->runFor(500ms);
    reader->sendMessage("0239", 0x00, tlv("DF05", "CC"));
    scheduler->runFor(500ms);
    EXPECT_TRUE(logged("Answer to an ended command (DeviceResult_GetKsn_0x0239"));
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"PS_onReturnKsn:"});
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}
