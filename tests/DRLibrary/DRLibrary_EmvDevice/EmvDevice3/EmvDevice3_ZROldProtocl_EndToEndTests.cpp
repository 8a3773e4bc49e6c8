// A ZodeRer reader with old firmware end to end through the protocol
// controller, as the device facade drives it: the simulated Bluetooth LE
// reader answers Init in the old format, the controller hands the reader to
// the ZodeRer legacy controller, and the start-up, the Init reply, a start
// EMV, a cancelled card check and a preset amount run against the reader.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"
#include "Platform/Accessory/Fake/FakeAccessoryEnvironment.h"
#include "Simulators/SimulatedAccessoryReader.h"
#include "Simulators/SimulatedZodeRerReader.h"

namespace emvtest {
namespace {

using simulators::SimulatedReaderCodec;
using simulators::SimulatedZodeRerReader;

trovix::EmvDevice3_ZROldProtocl_CmdTempData& zrData() { return trovix::EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance(); }

class ZodeRerEndToEndTest : public LinkedControllerFixture {
protected:
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        tempData().clearCurrDeviceInfoDictionary();
        // The protocol controller's Init, answered in the old format: the hand-over.
        main->onDataReceived(Dictionary{{"SwitchAPI_isBT0x66StartUpResponse", true}});
        scheduler->runFor(300ms);
        sim().send(SimulatedZodeRerReader::initReply(3, 58));
        scheduler->runFor(1s);
        ASSERT_EQ(main->getApiCoreFormat(), 3);
        sim().clearRecord();
        recorder->delivered.clear();
    }
    void TearDown() override {
        tempData().setCurrApiCore("EmvDevice");
        LinkedControllerFixture::TearDown();
    }
    simulators::SimulatedReader& sim() { return *reader->reader(); }
    // The legacy payloads the reader took with this ID, as hex.
    std::vector<std::string> taken(std::uint8_t cmdID) const {
        std::vector<std::string> out;
        for (const auto& p : SimulatedZodeRerReader::payloads(*reader->reader(), cmdID)) out.push_back(hexFromBytes(p));
        return out;
    }
};

TEST_F(ZodeRerEndToEndTest, OverBTv4_StartUpInitStartEmvCancelAndPresetAmount) {
    // Start-up and the Init reply of firmware 03.58: the link reported, the version recorded.
    sim().send(bytesFromHex(SimulatedReaderCodec::kStartUpAnswerHex));
    scheduler->runFor(500ms);
    sim().send(SimulatedZodeRerReader::initReply(3, 58));
    scheduler->runFor(500ms);
    EXPECT_EQ(zrData().unifiedDeviceInfoDict().textOr("firmwareVersion"), "03.58");
    EXPECT_FALSE(recorder->named("PS_onBTv4Connected:").empty());
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);

    // A start EMV with a timeout and a transaction type: the option byte and both parts, acknowledged.
    sim().onCommand("86").noAck().answerRaw(SimulatedZodeRerReader::ack(0x86, 0x00));
    main->startEmv(Dictionary{{"emvOption", 37}, {"checkCardTimeout", 30}, {"transactionType", 102}});
    scheduler->runFor(1s);
    ASSERT_EQ(taken(0x86).size(), 1u);
    EXPECT_EQ(taken(0x86)[0], "1001" "DF60020030" "9C0104");
    // The host acknowledged the start-up and Init replies, not the reader's acknowledgement.
    EXPECT_EQ(taken(0xF1), (std::vector<std::string>{"6600", "5100"}));
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);

    // A card check cancelled and answered YES.
    sim().onCommand("7A").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7A, 0x00));
    sim().onCommand("7E").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7E, 0x00));
    main->checkCard(Dictionary{{"checkCardMode", 228}});
    scheduler->runFor(1s);
    EXPECT_EQ(taken(0x7A), (std::vector<std::string>{"1001"}));
    recorder->delivered.clear();
    main->cancelCheckCard();
    scheduler->runFor(1s);
    EXPECT_EQ(taken(0x7E), (std::vector<std::string>{"10"}));
    const auto cancelled = recorder->named("PS_onReturnCancelCheckCardResult:");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(false), true);
    EXPECT_TRUE(sim().scriptDone());

    // An amount set before the reader asks: 0x7C with 10, the preset kept for the reader's request.
    sim().onCommand("7C").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7C, 0x00));
    EXPECT_TRUE(main->setAmount(Dictionary{{"amount", "12.50"}, {"currencyCode", "840"}, {"transactionType", 102}}));
    scheduler->runFor(1s);
    EXPECT_EQ(taken(0x7C), (std::vector<std::string>{"10"}));
    EXPECT_EQ(hexFromBytes(zrData().presetAmountCmdData()), "000000001250" "000000000000" "0840" "04");
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
    EXPECT_TRUE(recorder->errors().empty());
}

// A chip sale over Bluetooth LE: a preset amount answers the reader's request, the application is chosen, the
// online request comes in two blocks, the final confirmation, and the result 82; then the device information
// with its key serial numbers.
TEST_F(ZodeRerEndToEndTest, OverBTv4_ChipSaleAndDeviceInfo) {
    using R = SimulatedZodeRerReader;
    const auto record = [](int index, const std::string& name) {
        Bytes b{0x03, static_cast<std::uint8_t>(index)};
        b.insert(b.end(), name.begin(), name.end());
        return R::block(0x07, 1, 1, b);
    };
    sim().onCommand("7C").noAck().answerRaw(R::ack(0x7C, 0x00));
    sim().onCommand("86").noAck().answerRaw(R::ack(0x86, 0x00)).answerRaw(R::frame(0x05, {0x01}));
    sim().onCommand("04").noAck().answerRaw(R::ack(0x04, 0x00)).answerRaw(record(1, "")).answerRaw(record(2, "VISA"))
        .answerRaw(record(3, "MASTERCARD"));
    sim().onCommand("06").noAck().answerRaw(R::ack(0x06, 0x00)).answerRaw(R::block(0x0F, 2, 1, bytesFromHex("9F0206")))
        .answerRaw(R::block(0x0F, 2, 2, bytesFromHex("000000001250")));
    sim().onCommand("12").noAck().answerRaw(R::ack(0x12, 0x00)).answerRaw(R::frame(0x25, {}));
    sim().onCommand("24").noAck().answerRaw(R::ack(0x24, 0x00)).answerRaw(R::frame(0x11, {0x00}));

    ASSERT_TRUE(main->setAmount(Dictionary{{"amount", "12.50"}, {"currencyCode", "840"}, {"transactionType", 102}}));
    scheduler->runFor(1s);
    main->startEmv(Dictionary{{"emvOption", 36}});
    scheduler->runFor(2s);
    EXPECT_EQ(taken(0x04), (std::vector<std::string>{"000000001250" "000000000000" "0840" "04" "0200"}));
    EXPECT_TRUE(recorder->named("PS_onRequestSetAmount:").empty());
    EXPECT_EQ(recorder->named("PS_onRequestConfirmAmount:").size(), 1u);
    const auto apps = recorder->named("PS_onRequestSelectApplication:");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].record.array(trovix::kEmvDevice3_Wrapper_ArrayData1).valueOr(platform::Array{}),
              (platform::Array{Value("VISA"), Value("MASTERCARD")}));

    main->selectApplication(1);
    scheduler->runFor(2s);
    EXPECT_EQ(taken(0x06), (std::vector<std::string>{"02"}));
    const auto online = recorder->named("PS_onRequestOnlineProcess:");
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(online[0].record.textOr(trovix::kEmvDevice3_Wrapper_StringData1), "9F0206000000001250");

    main->sendOnlineProcessResult(std::string("8A023030"));
    scheduler->runFor(2s);
    EXPECT_EQ(taken(0x12), (std::vector<std::string>{"8A023030"}));
    EXPECT_EQ(recorder->named("PS_onRequestFinalConfirm:").size(), 1u);
    main->sendFinalConfirmResult(true);
    scheduler->runFor(2s);
    EXPECT_EQ(taken(0x24), (std::vector<std::string>{"00"}));
    const auto result = recorder->named("PS_onReturnTransactionResult:");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 82);
    EXPECT_TRUE(sim().scriptDone());
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);

    // Device information with its key serial numbers.
    const Bytes pinKsn = bytesFromHex("FFFF0000000000000001");
    const Bytes emvKsn = bytesFromHex("FFFF0000000000000002");
    const Bytes trackKsn = bytesFromHex("FFFF0000000000000003");
    Bytes info = bytesFromHex("00" "7B" "0102" "0304" "0358" "00" "00" "0FA0" "0A0B" "000102");
    for (const auto& ksn : {pinKsn, emvKsn, trackKsn}) {
        info.push_back(static_cast<std::uint8_t>(ksn.size()));
        info.insert(info.end(), ksn.begin(), ksn.end());
    }
    sim().onCommand("08").noAck().answerRaw(R::ack(0x08, 0x00)).answerRaw(R::frame(0x09, info));
    main->getDeviceInfo();
    scheduler->runFor(2s);
    const auto delivered = recorder->named("PS_onReturnDeviceInfo:");
    ASSERT_EQ(delivered.size(), 1u);
    const Dictionary d = delivered[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr(Dictionary{});
    EXPECT_EQ(d.textOr("pinKsn"), hexFromBytes(pinKsn));
    EXPECT_EQ(d.textOr("emvKsn"), hexFromBytes(emvKsn));
    EXPECT_EQ(d.textOr("trackKsn"), hexFromBytes(trackKsn));
    EXPECT_EQ(d.textOr("firmwareVersion"), "3.88.000102");
}

// Over Bluetooth classic: the accessory reader answers Init in the old format, the controller hands it to the
// ZodeRer controller; a card check and its cancel, a swipe to its card data and a start EMV, as legacy frames.
class ZodeRerClassicEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        bluetooth = platform::FakeBluetoothEnvironment::install();
        accessories = platform::FakeAccessoryEnvironment::install();
        main = EmvDevice3_MainController::sharedController();
        recorder = std::make_shared<RecordingDelegate>();
        main->setDelegate(recorder);
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        tempData().setCurrApiCore("EmvDevice");
        channeltest::releaseClassicLink(*scheduler);
        resetProtocolControllers();
        platform::BluetoothCentral::setFactory({});
    }
    std::vector<std::string> taken(std::uint8_t cmdID) const {
        std::vector<std::string> out;
        for (const auto& p : SimulatedZodeRerReader::payloads(reader->script(), cmdID)) out.push_back(hexFromBytes(p));
        return out;
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> bluetooth;
    std::shared_ptr<platform::FakeAccessoryEnvironment> accessories;
    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<RecordingDelegate> recorder;
    std::shared_ptr<simulators::SimulatedAccessoryReader> reader;
};

TEST_F(ZodeRerClassicEndToEndTest, OverBTv2_HandOverCancelSwipeAndStartEmv) {
    reader = simulators::SimulatedAccessoryReader::make(accessories);
    reader->script().onCommand("50").noAck().answerRaw(SimulatedZodeRerReader::initReply(3, 58));
    main->connectBTv2(Value(platform::ObjectRef(reader->accessory())));
    scheduler->runFor(3s);
    ASSERT_EQ(main->getApiCoreFormat(), 3);
    reader->script().clearRecord();

    // The Init reply again, now to the ZodeRer controller: the version recorded, the classic link reported.
    reader->script().send(SimulatedZodeRerReader::initReply(3, 58));
    scheduler->runFor(500ms);
    EXPECT_EQ(zrData().unifiedDeviceInfoDict().textOr("firmwareVersion"), "03.58");
    EXPECT_EQ(taken(0xF1), (std::vector<std::string>{"5100"}));

    reader->script().onCommand("7A").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7A, 0x00));
    reader->script().onCommand("7E").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7E, 0x00));
    main->checkCard(Dictionary{{"checkCardMode", 224}});
    scheduler->runFor(1s);
    main->cancelCheckCard();
    scheduler->runFor(1s);
    EXPECT_EQ(taken(0x7A), (std::vector<std::string>{"1002"}));
    EXPECT_EQ(taken(0x7E), (std::vector<std::string>{"10"}));
    const auto cancelled = recorder->named("PS_onReturnCancelCheckCardResult:");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_TRUE(cancelled[0].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));

    // A swipe to its card data.
    const SimulatedZodeRerReader::Swipe swipe;
    reader->script().onCommand("7A").noAck().answerRaw(SimulatedZodeRerReader::ack(0x7A, 0x00))
        .answerRaw(SimulatedZodeRerReader::frame(0x32, {}))
        .answerRaw(SimulatedZodeRerReader::checkCardResult(0x04, SimulatedZodeRerReader::swipePacket(swipe)));
    main->checkCard(Dictionary{{"checkCardMode", 224}});
    scheduler->runFor(2s);
    EXPECT_FALSE(recorder->named("PS_onWaitingForCard:").empty());
    const auto card = recorder->named("PS_onReturnCheckCardResult:");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0].record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 42);
    const Dictionary cardData = card[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr(Dictionary{});
    EXPECT_EQ(cardData.textOr("ksn"), swipe.ksn);
    EXPECT_FALSE(cardData.contains("cardHolderName"));

    reader->script().onCommand("86").noAck().answerRaw(SimulatedZodeRerReader::ack(0x86, 0x00));
    main->startEmv(Dictionary{{"emvOption", 36}, {"transactionType", 102}});
    scheduler->runFor(1s);
    EXPECT_EQ(taken(0x86), (std::vector<std::string>{"1000" "9C0104"}));
    EXPECT_TRUE(reader->script().scriptDone());
    EXPECT_TRUE(recorder->errors().empty());
}

}  // namespace
}  // namespace emvtest
