#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"

using namespace emvtest;
using namespace trovix;
using Keys = CH3_ReceivedFrameDictionary;

namespace {

// The channel layer's records go to the channel fixture's recording protocol,
// so the test sees the reader's answer as the frame intake will.
class ReaderAnswerTest : public channeltest::ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        // No delegate, as in a fresh process: with one (the facade, once an earlier test made it) the protocol
        // controller would take the channel's records from the recording protocol.
        main = EmvDevice3_MainController::sharedController();
        previousDelegate = main->delegate();
        main->setDelegate({});
        accessory->connected = false;
        controller->setDRProjectCode(13);
        reader = SimulatedPayloadReader::make(environment);
        ASSERT_TRUE(connect(reader->reader()));
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "0500");
    }
    // The protocol controller keeps what the test left (state, open operation) for the next one otherwise; its
    // delegate is put back.
    void TearDown() override {
        ChannelFixture::TearDown();
        resetProtocolControllers();
        if (previousDelegate) main->setDelegate(previousDelegate);
    }
    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<trovix::EmvDevice3_MainControllerDelegate> previousDelegate;
    std::shared_ptr<SimulatedPayloadReader> reader;
};

}  // namespace

// An enciphered command gets the reader's enciphered answer in numbered blocks; joined, it passes the check.
TEST_F(ReaderAnswerTest, ValidatePayloadCommand_EncipheredBlockAnswer_Deciphered) {
    const Bytes token = bytesFromHex("0A1B2C3D4E5F6071");
    session().setCurrentSessionToken(hexFromBytes(token), "test");
    reader->setSessionToken(token);
    const Bytes tlv = SimulatedPayloadCodec::tlv("DF0A", Bytes(300, 0x3C));
    reader->onPayload("8000").answer("0001", 0x00, tlv, 100);

    ASSERT_TRUE(main->isAllowToSendCommand("HostCmd_GetDeviceInfo_0x8000", "test", std::nullopt));
    main->clearTempCommandDataAndDictionary();
    tempData().updateOutCmdDictionary([](Dictionary& d) {
        d.set("apiCommandName", "HostCmd_GetDeviceInfo_0x8000");
        d.set("apiCommandID", "8000");
    });
    main->generateCommandBlock();
    scheduler->runFor(500ms);
    EXPECT_TRUE(reader->scriptDone());

    Bytes joined;
    std::vector<std::pair<long long, long long>> blocks;
    for (const auto& record : protocol->c11Records()) {
        const Bytes data = record.bytes(Keys::channelData).valueOr({});
        if (data.empty()) continue;  // the reader's channel ACK of the command
        EXPECT_TRUE(record.boolean(Keys::isEnabledChannelEncryption).valueOr(false));
        blocks.emplace_back(record.signedInteger(Keys::currentBlockIndex).valueOr(-1),
                            record.signedInteger(Keys::maxBlockIndex).valueOr(-1));
        joined.insert(joined.end(), data.begin(), data.end());
    }
    EXPECT_EQ(blocks, (std::vector<std::pair<long long, long long>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    const Dictionary result = main->validatePayloadCommand(joined, true);
    EXPECT_EQ(result.textOr("apiCommandID"), "0001");
    EXPECT_EQ(result.bytes("apiCommandData").valueOr({}), tlv);
}
