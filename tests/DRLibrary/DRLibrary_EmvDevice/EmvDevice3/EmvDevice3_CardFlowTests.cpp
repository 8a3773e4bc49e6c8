// End to end over Bluetooth LE in virtual time: a contact EMV sale, a swipe
// read and an unanswered card check, the simulated reader playing its side
// of the dialogue with its own codec and checking every answer's bytes.
#include "EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

class CardFlowTest : public LinkedControllerFixture {
protected:
    // The data of the first payload command with this ID the reader took.
    std::optional<std::string> takenData(const std::string& id) const {
        for (const auto& r : reader->received())
            if (r.parsed && r.parsed->commandId == id && r.parsed->crcOk && r.parsed->lengthOk)
                return hexFromBytes(r.parsed->data);
        return std::nullopt;
    }
};

// A contact sale: start, online request, the host's online result, the approved result.
TEST_F(CardFlowTest, ContactEmvSale_StartToApproved_Result82) {
    reader->onPayload("8200")
        .answer("0201", 0x00, tlv("DE", "00"))
        .answer("0248", 0x00, tlv("DF3B", "9F02060000000012505A0841111111111111119F2701"));
    reader->onPayload("8218").answer("0219", 0x00, {}).answer("0226", 0x00, tlv("DF2A", "00") + tlv("DF8221", "01"));

    main->startEmvWithData(Dictionary{{"checkCardTimeout", 60}, {"emvOption", 37}, {"checkCardMode", 228},
                                      {"amount", "12.5"}, {"transactionType", 102}, {"currencyCode", "840"}});
    scheduler->runFor(1s);
    const auto online = recorder->named("PS_onRequestOnlineProcess:");
    ASSERT_EQ(online.size(), 1u);
    EXPECT_TRUE(online[0].onMainQueue);
    main->sendOnlineProcessResult(std::string("8A023030"));
    scheduler->runFor(1s);

    EXPECT_TRUE(reader->scriptDone());
    EXPECT_EQ(takenData("8200"), "DF390203E8" "DF60020060" "DF200101" "9C0104" "DF0E0102"
                                 "9C0104" "9F0206000000001250" "9F0306000000000000" "5F2A020840" "5F360102");
    EXPECT_EQ(takenData("8218"), "DF3B048A023030");
    const auto result = recorder->named("PS_onReturnTransactionResult:");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 82);
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}

// A swipe: the reader waits for the card, then returns a swiped card with its track packet.
TEST_F(CardFlowTest, SwipeRead_TrackPacket_Result42WithCardData) {
    reader->onPayload("8100")
        .answer("0101", 0x00, tlv("DF0E", "01"))
        .answer("0102", 0x00,
                tlv("DF50", "02") + tlv("DF41", "0200D81054133344442403FFFF9876543210E000012024051714030201"));
    main->checkCard(Dictionary{{"checkCardMode", 224}, {"checkCardTimeout", 30}});
    scheduler->runFor(1s);
    EXPECT_EQ(takenData("8100"), "DF390203E8" "DF0E0101" "DF60020030");
    ASSERT_EQ(recorder->named("PS_onWaitingForCard:").size(), 1u);
    const auto result = recorder->named("PS_onReturnCheckCardResult:");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 42);
    const Dictionary card = result[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).value();
    EXPECT_EQ(card.textOr("maskedPAN"), "541333XXXXXX4444");
    EXPECT_EQ(card.textOr("expiryDate"), "2403");
    EXPECT_EQ(card.textOr("ksn"), "FFFF9876543210E00001");
}

// An acknowledged check-card that the reader never answers ends with no card at its time-out plus 1.5 s.
TEST_F(CardFlowTest, AcknowledgedCheckCardUnanswered_NoCardAtTimeoutPlusGrace) {
    reader->onPayload("8100").answer("0101", 0x00, tlv("DF0E", "01"));
    main->checkCard(Dictionary{{"checkCardMode", 224}, {"checkCardTimeout", 10}});
    scheduler->runFor(500ms);
    const auto waiting = recorder->named("PS_onWaitingForCard:");
    ASSERT_EQ(waiting.size(), 1u);
    const auto acknowledgedAt = waiting[0].at;
    scheduler->runFor(10s);
    EXPECT_TRUE(recorder->named("PS_onReturnCheckCardResult:").empty());
    scheduler->runFor(2s);
    const auto result = recorder->named("PS_onReturnCheckCardResult:");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 38);
    EXPECT_EQ(result[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).value(), Dictionary{});
    const double after = channeltest::secondsSince(acknowledgedAt, result[0].at);
    EXPECT_GE(after, 11.5);
    EXPECT_LE(after, 11.6);
    // Nothing was resent while waiting for the card.
    EXPECT_EQ(reader->receivedCommandIds(), std::vector<std::string>{"8100"});
}

// A card check before the reader is known is kept with its record and replayed by name.
TEST_F(CardFlowTest, CheckCardBeforeProductKnown_StoredThenReplayedSameRecord) {
    tempData().setCurrDeviceInfoDictionary({});
    const Dictionary request{{"checkCardMode", 226}, {"checkCardTimeout", 45}};
    main->checkCard(request);
    scheduler->runFor(100ms);
    // Only Init went out.
    EXPECT_EQ(reader->receivedCommandIds().size(), 1u);
    EXPECT_FALSE(takenData("8100"));
    const auto name = tempData().getCurrDeviceInfoDictionaryWithKey(trovix::kEmvDevice3_Wrapper_FunctionName);
    const auto stored = tempData().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_CmdDataDictAfterInitCmd");
    ASSERT_TRUE(name && name->ifText() && stored && stored->ifDictionary());
    EXPECT_EQ(*stored->ifDictionary(), request);

    // The reader identified itself (the Init handshake's part): the stored call goes out.
    knownProduct();
    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    EXPECT_TRUE(main->performOperationByName(*name->ifText(), *stored->ifDictionary()));
    scheduler->runFor(100ms);
    EXPECT_EQ(takenData("8100"), "DF390203E8" "DF0E0105" "DF60020045");
}

}  // namespace
}  // namespace emvtest
