// What the protocol controller tells the attached update controller (link
// events, session errors, only through the operations it answers), the raw
// Bluetooth classic send to the receipt printer, the product capabilities
// and the small operations that must shrug off bad input.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

using trovix::EmvDevice3_CommModeController;
using LinkOp = trovix::EmvDevice3_UpdateControllerLink::Operation;
using LinkOps = trovix::CH3_OptionalOperations<LinkOp>;

class UpdateLinkTest : public LinkedControllerFixture {
protected:
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        EmvDevice3_MainController::setDebugHook([this](const std::string& line) { debugLines.push_back(line); });
    }
    void TearDown() override {
        EmvDevice3_MainController::setDebugHook({});
        main->setOTAController(nullptr);
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
        LinkedControllerFixture::TearDown();
    }
    std::vector<std::string> debugLines;
};

// Audio plug changes and session errors reach the operations the update
// controller answers, with its records; an unplug in audio mode also stops
// the update. A controller that answers none, or an object that is no
// update controller, is told nothing.
TEST_F(UpdateLinkTest, LinkEventsAndSessionErrors_ReachAnsweredOperationsOnly) {
    auto& modes = EmvDevice3_CommModeController::sharedController();
    const auto events = [&] {
        modes.setCommMode("test", 1);  // audio
        main->performCallback("PS_onAudioPlugged:", {});
        main->performCallback("PS_onAudioUnplugged:", {});
        modes.setCommMode("test", 3);
        main->performCallback("PS_onSessionError:", Dictionary{{trovix::kEmvDevice3_Wrapper_EnumValue1, 246},
                                                               {trovix::kEmvDevice3_Wrapper_StringData1, "W02"}});
        scheduler->runUntilIdle();
    };

    auto update = std::make_shared<RecordingUpdateController>();
    main->setOTAController(update);
    events();
    EXPECT_EQ(update->statuses,
              (std::vector<Dictionary>{{{"status", "onAudioPlugged"}}, {{"status", "onAudioUnplugged"}}}));
    EXPECT_EQ(update->stops, 1);
    EXPECT_EQ(update->sessionErrors,
              (std::vector<Dictionary>{{{"ZAZezovaSessionError", 246}, {"errorMessage", "W02"}}}));

    // With no link mode the session error is not reported, to anyone.
    modes.setCommMode("test", 0);
    main->performCallback("PS_onSessionError:", Dictionary{{trovix::kEmvDevice3_Wrapper_EnumValue1, 246}});
    EXPECT_EQ(update->sessionErrors.size(), 1u);
    modes.setCommMode("test", 3);

    auto deaf = std::make_shared<RecordingUpdateController>(LinkOps::allBut(
        {LinkOp::receiveOTAResponse, LinkOp::instantStopOtaAction, LinkOp::handleSessionError,
         LinkOp::updateConnectionStatus}));
    main->setOTAController(deaf);
    events();
    reader->sendMessage("0301", 0x00, tlv("DF8101", "00"));
    scheduler->runFor(1s);
    EXPECT_TRUE(deaf->statuses.empty());
    EXPECT_EQ(deaf->stops, 0);
    EXPECT_TRUE(deaf->sessionErrors.empty());
    EXPECT_TRUE(deaf->responses.empty());

    // Something else attached: carried, never called.
    main->setOTAController(std::make_shared<platform::Object>());
    events();
    EXPECT_EQ(main->updateControllerLink(), nullptr);
    EXPECT_NE(main->getOTAController(), nullptr);
}

// The printer's bytes go to the Bluetooth classic link unframed, in blocks of
// 218, without a timer or a change to the pending command; anything but a
// printer record with bytes sends nothing.
TEST_F(UpdateLinkTest, SendBT2DataWithoutCommandProtocol_PrinterOnly_Unframed) {
    tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandName", "HostCmd_GetKsn_0x8238"); });
    const Dictionary pendingBefore = tempData().outCmdDictionary();
    const Dictionary timerBefore = tempData().timerInfoDict();
    const Bytes data(300, 0x5A);

    const std::vector<std::pair<const char*, Dictionary>> refused = {
        {"not the printer", Dictionary{{"isRevazoZudavPro", false}, {"data", data}}},
        {"no flag", Dictionary{{"data", data}}},
        {"data as text", Dictionary{{"isRevazoZudavPro", true}, {"data", "5A5A"}}},
        {"no data", Dictionary{{"isRevazoZudavPro", true}}},
    };
    for (const auto& [what, input] : refused) {
        SCOPED_TRACE(what);
        main->sendBT2DataWithoutCommandProtocol(input);
        scheduler->runFor(1s);
        EXPECT_TRUE(accessory->writes.empty());
    }

    main->sendBT2DataWithoutCommandProtocol(Dictionary{{"isRevazoZudavPro", true}, {"data", data}});
    scheduler->runFor(1s);
    ASSERT_EQ(accessory->writes.size(), 1u);
    EXPECT_EQ(accessory->writes[0].data, data);
    EXPECT_EQ(accessory->writes[0].blockSize, 218);
    EXPECT_EQ(tempData().outCmdDictionary(), pendingBefore);
    EXPECT_EQ(tempData().timerInfoDict(), timerBefore);
    EXPECT_TRUE(reader->received().empty());
}

// Display and keypad by the product ID's first four characters; the PIN
// source follows the keypad. A short or missing ID has neither. The callback
// type stays 1 whatever is asked.
TEST_F(UpdateLinkTest, Capabilities_ByProductId) {
    struct Case {
        std::optional<std::string> product;
        bool lcd;
        bool keypad;
        int pinSource;
    };
    const std::vector<Case> cases = {
        {"0C00A1B2", true, true, 244}, {"ZRC1", true, false, 243}, {"1300XYZ", false, false, 243},
        {"0C0", false, false, 243},     {std::nullopt, false, false, 243},
        {"ProductID_OldFW_ZodeRer", true, true, 244},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product.value_or("(none)"));
        tempData().clearCurrDeviceInfoDictionary();
        if (c.product)
            tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID",
                                                          *c.product);
        EXPECT_EQ(main->isProductHasLCD(), c.lcd);
        EXPECT_EQ(main->isProductHasKeypad(), c.keypad);
        EXPECT_EQ(main->getDefaultValueByProductID_pinEntryKeySource(), c.pinSource);
    }
    knownProduct();
    for (const Value& asked : {Value("Generic"), Value("EmvDevice"), Value(""), Value(7)}) {
        tempData().setCallbackType(-1);
        main->setCallbackType(asked);
        EXPECT_EQ(tempData().callbackType(), 1);
    }
    EXPECT_EQ(main->getApiCallbackFormat(), 1);
}

// The CVM result is read from 9F34 only; without it, or from TLV that is cut
// off or not hex, nothing happens.
TEST_F(UpdateLinkTest, CheckPaperSignatureRequired_ReadsOnlyAWhole9F34) {
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"", nullptr},          {"9F34", nullptr},     {"9F3403", nullptr}, {"ZZ9F34031E0300", nullptr},
        {"9F0201FF", nullptr},  {"9F34031E0300", "YES"}, {"9F3403420300", "NO"},
    };
    for (const auto& [input, answer] : cases) {
        SCOPED_TRACE(input);
        debugLines.clear();
        main->checkPaperSignatureRequired(input);
        std::vector<std::string> said;
        for (const auto& l : debugLines)
            if (l.rfind("Paper signature required: ", 0) == 0) said.push_back(l.substr(26));
        EXPECT_EQ(said, answer ? std::vector<std::string>{answer} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace emvtest
