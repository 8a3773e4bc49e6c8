// The Init handshake and the reader identity replies against the simulated
// reader over Bluetooth LE: Init data, the deferred request and its replay,
// the deferred presence check, block sizes, the session flow and the power
// and link notices.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

namespace emvtest {
namespace {

const std::string kVendorToken = "0123456789ABCDEF";
constexpr const char* kProductIDKey = "kEmvDevice3_currDeviceInfoDictionary_deviceProductID";

Bytes tlv(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::string hex;
    for (const auto& [tag, value] : items) {
        const auto t = trovix::CH3_UtilityController::sharedController().getTlvData(std::string(tag), std::string(value));
        if (t) hex += hexFromBytes(*t);
    }
    return bytesFromHex(hex);
}

class InitTest : public LinkedControllerFixture {
protected:
    void unknownProduct() { tempData().clearCurrDeviceInfoDictionary(); }
    trovix::EmvDevice3_CommModeController& modes() { return trovix::EmvDevice3_CommModeController::sharedController(); }
};

// Init data: 10 03 E8, followed by the DF8303 TLV when a vendor token is set.
TEST_F(InitTest, GetInit0x50Data_WithAndWithoutVendorToken) {
    EXPECT_EQ(hexFromBytes(main->getInit0x50Data(false)), "1003E8");
    session().setCurrentVendorToken(kVendorToken, "test");
    session().setCurrentSessionMode("00", "test");
    EXPECT_EQ(hexFromBytes(main->getInit0x50Data(false)), "1003E8DF83030100");
}

// After the device information was cleared, a request sends Init and is replayed after 0x5001 with its record.
TEST_F(InitTest, EnableBluetoothByAudio_UnknownProduct_InitThenReplayed) {
    unknownProduct();
    reader->onPayload("50").answer("5001", 0x00, tlv({{"D3", "30353030"}}));
    reader->onPayload("8032").answer("0033", 0x00, {});
    main->enableBluetoothByAudio();
    scheduler->runFor(2s);
    // (The simulated reader lists Init, a legacy frame, as "?".)
    ASSERT_EQ(reader->receivedCommandIds().size(), 2u);
    EXPECT_EQ(reader->receivedCommandIds()[1], "8032");
    EXPECT_EQ(hexFromBytes(reader->received()[1].parsed->data), "DF821801" "01");
    EXPECT_EQ(recorder->named("PS_onReturnEnableBluetoothByAudioResult:").size(), 1u);
    EXPECT_TRUE(recorder->errors().empty());
}

// A check-card request made before the reader is known goes out after the Init result, with its record.
TEST_F(InitTest, CheckCard_UnknownProduct_ReplayedAfterInitSameRecord) {
    unknownProduct();
    reader->onPayload("50").answer("5001", 0x00, tlv({{"D3", "30353030"}}));
    main->checkCard(Dictionary{{"checkCardMode", 226}, {"checkCardTimeout", 45}});
    scheduler->runFor(2s);
    ASSERT_EQ(reader->receivedCommandIds().size(), 2u);
    EXPECT_EQ(reader->receivedCommandIds()[1], "8100");
    EXPECT_EQ(hexFromBytes(reader->received()[1].parsed->data), "DF390203E8" "DF0E0105" "DF60020045");
    EXPECT_TRUE(recorder->errors().empty());
}

// While a request waits for Init a second one is refused with 57; the first is still replayed.
TEST_F(InitTest, SecondRequestBeforeInitResult_Refused57) {
    unknownProduct();
    reader->onPayload("50").answer("5001", 0x00, tlv({{"D3", "30353030"}}));
    reader->onPayload("8032").answer("0033", 0x00, {});
    main->enableBluetoothByAudio();
    main->disableBluetoothByAudio();
    scheduler->runFor(2s);
    const std::vector<std::pair<long long, std::string>> refused{{57, "ErrorType_IllegalStateException"}};
    EXPECT_EQ(recorder->errors(), refused);
    ASSERT_EQ(reader->receivedCommandIds().size(), 2u);
    EXPECT_EQ(reader->receivedCommandIds()[1], "8032");
    EXPECT_EQ(hexFromBytes(reader->received()[1].parsed->data), "DF82180101");
}

// A deferred presence check is answered YES by the Init result itself.
TEST_F(InitTest, DeferredPresenceCheck_InitResultAnswersYes) {
    unknownProduct();
    reader->onPayload("50").answer("5001", 0x00, tlv({{"D3", "30353030"}}));
    tempData().setCurrDeviceInfoDictionaryWithKey(trovix::kEmvDevice3_Wrapper_FunctionName, "isDeviceHere");
    tempData().updateOutCmdDictionary(
        [](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", "isDeviceHere"); });
    main->init0x50(false, "test");
    scheduler->runFor(2s);
    const auto here = recorder->named("PS_onReturnDeviceHere:");
    ASSERT_EQ(here.size(), 1u);
    EXPECT_TRUE(here[0].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_EQ(reader->receivedCommandIds().size(), 1u);
}

// Block sizes of the Init result by link, and what the next command is split by.
TEST_F(InitTest, InitResult_BlockSizes_ByLink) {
    struct Case {
        const char* what;
        int mode;
        bool leConnected;
        Dictionary tags;
        int command, channel, splitAt;
    };
    const Case cases[] = {
        {"LE without DF3A and DF8607", 3, true, {}, 256, 100, 251},
        {"LE with DF8607 0000", 3, true, {{"DF3A", "0040"}, {"DF8607", "0000"}}, 64, 100, 59},
        {"LE with DF3A 0005", 3, true, {{"DF3A", "0005"}}, 5, 100, 213},
        {"audio with DF3A 0080", 1, false, {{"DF3A", "0080"}}, 128, 128, 123},
        {"USB", 4, false, {{"DF3A", "0080"}}, 50, 50, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.leConnected) reader->device()->disconnect();
        scheduler->runFor(100ms);
        modes().setCommMode("test", c.mode);
        main->handleReply_InitResult(c.tags, {});
        EXPECT_EQ(tempData().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize")
                      ->toSigned(),
                  c.command);
        EXPECT_EQ(
            tempData().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommChannelBlockSize")
                ->toSigned(),
            c.channel);
        EXPECT_EQ(main->getCommCmdBlockSizeFromInitResult(), c.splitAt);
    }
}

// With a vendor token the reader's Init answer starts the session 0.12 s later; the next command goes enciphered.
TEST_F(InitTest, InitSession_ReaderAnswer_SessionThenEnciphered) {
    const Bytes random = bytesFromHex("1122334455667788");
    const auto handshake = SimulatedPayloadCodec::handshake(bytesFromHex(kVendorToken), random);
    reader->onPayload("50").answer("5001", 0x00,
                                   tlv({{"D3", "30353030"}, {"DF8303", "00"},
                                        {"DF826F", hexFromBytes(handshake.encRandomNumberAndKcv).c_str()}}));
    main->initSession(kVendorToken);
    scheduler->runFor(2s);
    const auto initialized = recorder->named("PS_onSessionInitialized:");
    ASSERT_EQ(initialized.size(), 1u);
    EXPECT_TRUE(recorder->errors("PS_onSessionError:").empty());
    reader->setSessionToken(handshake.sessionToken);
    reader->onPayload("8000").answer("0001", 0x00, {});
    ASSERT_TRUE(request("HostCmd_GetDeviceInfo_0x8000"));
    scheduler->runFor(1s);
    ASSERT_EQ(reader->received().size(), 2u);
    EXPECT_TRUE(reader->received()[1].enciphered);
    EXPECT_TRUE(reader->received()[1].decipheredOk);
}

// An Init answer without DF826F gives 248 "Invalid session (S03)." and replays nothing.
TEST_F(InitTest, InitSession_NoSessionField_SessionErrorNoReplay) {
    reader->onPayload("50").answer("5001", 0x00, tlv({{"D3", "30353030"}, {"DF8303", "00"}}));
    tempData().setCurrDeviceInfoDictionaryWithKey(trovix::kEmvDevice3_Wrapper_FunctionName,
                                                  "enableBluetoothByAudio_Internal:");
    main->initSession(kVendorToken);
    scheduler->runFor(2s);
    const std::vector<std::pair<long long, std::string>> expected{{248, "Invalid session (S03)."}};
    EXPECT_EQ(recorder->errors("PS_onSessionError:"), expected);
    EXPECT_TRUE(recorder->named("PS_onSessionInitialized:").empty());
    EXPECT_EQ(reader->receivedCommandIds().size(), 1u);
}

// Reset and power-down notices post their callback at 0.12 s and drop the LE link at 1.12 s; a force-disconnect request only drops it.
TEST_F(InitTest, Notices_CallbackThenDisconnect) {
    struct Case {
        const char* id;
        const char* callback;  // nullptr: none
    };
    const Case cases[] = {{"030C", "PS_onDeviceReset:"}, {"030E", "PS_onPowerDown:"}, {"0310", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (!controller->isConnectedBTv4Device()) {
            ASSERT_TRUE(connectSeeded());
            modes().setCommMode("test", 3);
            main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
            knownProduct();
            scheduler->runFor(100ms);
        }
        recorder->delivered.clear();
        reader->sendMessage(c.id, 0x00, {});
        scheduler->runFor(60ms);
        const auto at = scheduler->now();
        // Timing from the moment the message has been taken in (within the first few ms).
        scheduler->runFor(1100ms);
        EXPECT_TRUE(controller->isConnectedBTv4Device());
        if (c.callback) {
            const auto records = recorder->named(c.callback);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_LT(records[0].at, at + 100ms);
        } else {
            EXPECT_TRUE(recorder->delivered.empty());
        }
        scheduler->runFor(1s);
        EXPECT_FALSE(controller->isConnectedBTv4Device());
    }
}

}  // namespace
}  // namespace emvtest
