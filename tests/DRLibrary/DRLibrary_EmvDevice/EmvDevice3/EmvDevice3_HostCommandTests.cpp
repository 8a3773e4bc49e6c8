// Basic, card and EMV dialogue commands: the exact payloads the simulated
// reader takes, the input errors (one report, nothing sent, the pending
// command untouched) and the old-firmware hand-offs.
#include "EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;

// Fixture that scripts the simulated reader and gives the tests two views of the outcome: taken()
// for what the reader received and errors() for what the delegate was told. Both run the scheduler
// first and both consume what they return, so a check covers only what happened since the previous
// one.
class HostCommandTest : public LinkedControllerFixture {
protected:
    // The reader answers each command, so that the next one finds the
    // controller free (a command waits for its answer).
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        // Mostly the answer's low byte is the command's plus one, as in 8238 and 0239; 822E is the
        // exception, answered by 0230. A new test that sends some other command several times
        // needs its answer added here.
        for (const auto& [command, answer] : std::vector<std::pair<const char*, const char*>>{
                 {"8238", "0239"}, {"8000", "0001"}, {"822E", "0230"}, {"8010", "0011"}, {"8206", "0207"},
                 {"8114", "0115"}, {"820C", "020D"}, {"8214", "0215"}, {"822A", "022B"}, {"8218", "0219"}})
            reader->always(command).answer(answer, 0x00, {});
        // (The cardholder cancels on the reader: the request's flags stay to be read.)
        reader->always("8100").answer("0101", 0x00, tlv("DF0E", "01")).answer("0011", 0x00, tlv("DF59", "8100"));
        // Start-EMV is answered twice, by 0201 and then 0226, so tests can start one transaction
        // after another.
        reader->always("8200").answer("0201", 0x00, tlv("DE", "00")).answer("0226", 0x00, tlv("DF2A", "00"));
    }
    // The data of the payload commands the reader took since the last call,
    // the host's acknowledgements of the answers left out.
    std::vector<std::pair<std::string, std::string>> taken() {
        // Commands are delivered by the scheduler, so without this run the reader would seem to
        // have received nothing.
        scheduler->runFor(100ms);
        std::vector<std::pair<std::string, std::string>> out;
        const auto all = reader->received();
        for (std::size_t i = seen_; i < all.size(); ++i) {
            // Messages that did not parse have no command ID to look up.
            if (!all[i].parsed) continue;
            const std::string name = trovix::EmvDevice3_MainController::sharedController()->getCommandNameByCommandID(
                all[i].parsed->commandId);
            // rfind with position 0 can match only at the start, so this is a prefix test on the
            // name.
            if (name.rfind("HostAck_", 0) == 0) continue;
            out.emplace_back(all[i].parsed->commandId, hexFromBytes(all[i].parsed->data));
        }
        // Moves past the skipped messages too; otherwise acknowledgements would be looked at again
        // on the next call.
        seen_ = all.size();
        return out;
    }
    // Expects exactly one payload command with this ID and returns its data in hex. The count
    // check does not stop the test, so the early return keeps t[0] from being read in an empty
    // list.
    std::string onlyTaken(const std::string& id) {
        const auto t = taken();
        EXPECT_EQ(t.size(), 1u);
        if (t.size() != 1) return {};
        EXPECT_EQ(t[0].first, id);
        return t[0].second;
    }
    // Returns the error reports since the last call as pairs of type and text. The errors are
    // copied before the clear, which also drops delivered callbacks of other kinds, so a test that
    // wants names() must read them first.
    Errors errors() {
        scheduler->runFor(200ms);
        Errors e = recorder->errors();
        recorder->delivered.clear();
        return e;
    }
    // Makes the controller see an old-firmware product and installs the recording legacy
    // controllers. It installs them on each call, so a test that wants none must remove them
    // afterwards.
    void legacyProduct(const char* id) {
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", id);
        main->setLegacyControllers(legacy);
    }
    std::shared_ptr<RecordingLegacy> legacy = std::make_shared<RecordingLegacy>();
    // Index into reader->received() of the first message that taken() has not looked at yet.
    std::size_t seen_ = 0;
};

// The common amount record. In the payloads below, transaction type 102 appears as 9C 01 04 and
// currency 840 as 5F2A 02 0840.
Dictionary usd(const std::string& amount) {
    return Dictionary{{"amount", amount}, {"transactionType", 102}, {"currencyCode", "840"}};
}

// The amount is kept while the product is unknown or the reader lacks a display and has not asked; sent once it asked.
TEST_F(HostCommandTest, SetAmount_PresetUntilRequested_ThenSent) {
    // An empty device record stands for the unknown product. setAmount still returns true, because
    // keeping the amount counts as accepting it.
    tempData().setCurrDeviceInfoDictionary({});
    EXPECT_TRUE(main->setAmount(usd("12.5")));
    EXPECT_TRUE(tempData().amountDataDict().dictionary("kEmvDevice3_AmountDataDict_PresetAmountDict").isFound());
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "1300ABCD");
    // Drops the amount kept by the first call, so that the check below can pass only if the second
    // call stored it again.
    tempData().clearPresetAmountData();
    EXPECT_TRUE(main->setAmount(usd("12.5")));
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(tempData().amountDataDict().dictionary("kEmvDevice3_AmountDataDict_PresetAmountDict").value(),
              usd("12.5"));

    // The reader now asks for the amount of its own accord; from here on setAmount sends instead
    // of keeping.
    reader->sendMessage("0240", 0x00, {});
    scheduler->runFor(300ms);
    EXPECT_EQ(recorder->names().back(), "PS_onRequestSetAmount:");
    taken();  // the automatic acknowledgement
    EXPECT_TRUE(main->setAmount(usd("12.5")));
    // The amount goes out in minor units padded to twelve digits: "12.5" with exponent 2 is 1250,
    // hence 9F02 06 000000001250. With no cashback given, 9F03 is all zeros.
    EXPECT_EQ(onlyTaken("8206"), "9C0104" "9F0206000000001250" "9F0306000000000000" "5F2A020840" "5F360102");
    EXPECT_FALSE(tempData().amountDataDict().contains("kEmvDevice3_AmountDataDict_PresetAmountDict"));
}

// A refused amount acknowledgement reports once; cancelling the amount drops the preset and cancels 8206.
TEST_F(HostCommandTest, SetAmountAckAndCancel_ErrorAndDroppedPreset) {
    // Status 01 in tag DE is the refusal; the error comes from the reader's answer, not from a
    // call of setAmount.
    reader->sendMessage("0207", 0x00, SimulatedPayloadCodec::tlv("DE", {0x01}));
    EXPECT_EQ(errors(), (Errors{{50, "Invalid setAmount input"}}));
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "1300ABCD");
    EXPECT_TRUE(main->setAmount(usd("1.00")));
    main->cancelSetAmount();
    // DF59 carries the ID of the command to cancel, here 8206, although the amount was only kept
    // and never sent.
    EXPECT_EQ(onlyTaken("8010"), "DF59028206");
    main->startEmv(Dictionary{{"emvOption", 36}});
    // Without 9F02 and its companions in the payload, the dropped preset is shown not to have
    // leaked into the next transaction.
    EXPECT_EQ(onlyTaken("8200"), "DF390203E8" "DF200100");
}

// Key serial numbers and device information ask for their fixed tag lists.
TEST_F(HostCommandTest, GetKsnAndDeviceInfo_FixedTagLists) {
    main->getKsn();
    // The length 11 is hexadecimal: five two-byte tags, one one-byte tag and two three-byte tags
    // make 17 bytes.
    EXPECT_EQ(onlyTaken("8238"), "DF0A11DF05DF06DF07DF08DF31D8DF8349DF834A");
    main->getDeviceInfo();
    const std::string info = onlyTaken("8000");
    EXPECT_EQ(info.substr(0, 6), "DF0A44");
    // Length 44 hex is 68 bytes, each two hex digits, after the six digits of tag and length.
    EXPECT_EQ(info.size(), 6u + 68 * 2);
    main->getEmvCardData(Dictionary{{"checkCardTimeout", 30}});
    // Time-outs are written as decimal digits, so 30 s is 00 30 and not 00 1E.
    EXPECT_EQ(onlyTaken("822E"), "DF60020030");
    main->getEmvCardData(std::nullopt);
    // With no record at all the command goes out with empty data, so no default time-out is filled
    // in here.
    EXPECT_EQ(onlyTaken("822E"), "");
}

// Old firmware: the legacy controllers get the request, or error 60 where they lack it.
TEST_F(HostCommandTest, LegacyFirmware_ForwardedOrNotAvailable) {
    legacyProduct("ProductID_OldFW_ZodeRer");
    main->getEmvCardBalance(std::nullopt);
    EXPECT_EQ(errors(), (Errors{{60, "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable: Firmware do not support "
                                     "this function."}}));
    // The exponent is added only to show that it is taken out before the amount is handed to the
    // legacy controller.
    Dictionary amount = usd("1.00");
    amount.set("currencyExponent", 2);
    EXPECT_TRUE(main->setAmount(amount));
    main->checkCard(std::nullopt);
    EXPECT_TRUE(taken().empty());
    // Only the amount and the card check arrive; the balance request above ended in its error and
    // was not forwarded. The assertion stops the test before the indexing below.
    ASSERT_EQ(legacy->calls.size(), 2u);
    EXPECT_EQ(legacy->calls[0].operation, "setAmount:");
    EXPECT_FALSE(legacy->calls[0].input.ifDictionary()->contains("currencyExponent"));
    EXPECT_EQ(legacy->calls[1].operation, "checkCard:");
    EXPECT_EQ(legacy->calls[1].format, 3);
    // Another old product refuses powerDown with the same type 60 but its own text.
    legacyProduct("ProductID_OldFW_ZodIdiza");
    main->powerDown();
    EXPECT_EQ(errors(), (Errors{{60, "Device not support this function"}}));
    // Without legacy controllers the request still ends, with the not-available error; the link's own
    // disconnect reports nothing.
    legacyProduct("ProductID_OldFW_ZodeRer");
    // Must follow legacyProduct, which would otherwise put the recording controllers back.
    main->setLegacyControllers(nullptr);
    main->checkCard(std::nullopt);
    main->getDeviceInfo();
    EXPECT_EQ(errors(), (Errors{{60, "checkCard is not available"}, {60, "getDeviceInfo is not available"}}));
    main->forceDisconnectBT();
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(taken().empty());
}

// checkCard with nil, the magnetic-stripe number request and the DF0E table.
TEST_F(HostCommandTest, CheckCard_DefaultsAndModeTable_ExactPayload) {
    main->checkCard(std::nullopt);
    // Passing nil fills in the defaults: mode 03 and a check-card time-out of 120 s, written 01
    // 20.
    EXPECT_EQ(onlyTaken("8100"), "DF390203E8" "DF0E0103" "DF60020120");
    main->getMagStripeCardNumber();
    // The number request is a check-card with mode 01 and the extra tag DF02. The flag checked
    // next is what later lets the result be reported as a card number.
    EXPECT_EQ(onlyTaken("8100"), "DF390203E8" "DF0E0101" "DF60020120" "DF020100");
    EXPECT_TRUE(tempData().outCmdDictionary().boolean("kEmvDevice3_outCmdDictionaryKey_IsGetMagStripeCardNumber").value());
    // 233, 0 and a null pointer all give 03. Mode 232 is not listed; the input-error test shows
    // that it needs qrCodeData.
    const std::vector<std::pair<int, std::string>> modes = {{224, "01"}, {225, "03"}, {226, "05"}, {227, "07"},
                                                            {228, "02"}, {229, "06"}, {230, "04"}, {231, "09"},
                                                            {233, "03"}, {0, "03"}};
    for (const auto& [mode, value] : modes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(trovix::EmvDevice3_MainController::getCheckCardModeTagValue(nullptr), "03");
        const Value v(mode);
        EXPECT_EQ(trovix::EmvDevice3_MainController::getCheckCardModeTagValue(&v), value);
    }
}

// Input errors report once, send nothing and leave the pending command as it was.
TEST_F(HostCommandTest, InputErrors_OneReportNothingSentPendingKept) {
    reader->reader()->onCommand("8000").noAck();
    // Gives the pending command a known name, which is compared after every refused call.
    main->getKsn();  // the pending command
    taken();
    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    // With two applications the valid indexes are 0 and 1, so 2 is the first one too high and -1
    // lies just below the range.
    tempData().setNumOfApplicationList(2);
    struct Case {
        std::function<void()> call;
        Errors expected;
    };
    // The inputs sit close to the valid form: 31 hex digits are an odd number, "2512312359" is two
    // digits short of a terminal time, and "25123123595." has the right length but a character
    // that is no digit. Type 52 stands for a value out of range and 53 for a malformed one, so a
    // time-out of 10000 gives 52 and "abc" gives 53.
    const std::vector<Case> cases = {
        {[&] { main->checkCard(Dictionary{{"checkCardMode", 232}}); }, {{50, "Missing qrCodeData input"}}},
        {[&] { main->checkCard(Dictionary{{"encDataKey", std::string(31, 'A')}}); },
         {{53, "Invalid hex string format of encDataKey"}}},
        {[&] { main->checkCard(Dictionary{{"amount", "1.234"}}); },
         {{53, "Invalid decimal places. Maximum decimal places is 2."}}},
        {[&] { main->sendTerminalTime("2512312359"); },
         {{53, "ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."}}},
        {[&] { main->sendTerminalTime("25123123595."); },
         {{53, "ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."}}},
        {[&] { main->selectApplication(2); }, {{52, "ErrorType_InvalidInput_InputValueOutOfRange 06"}}},
        {[&] { main->selectApplication(-1); }, {{52, "ErrorType_InvalidInput_InputValueOutOfRange 06"}}},
        {[&] { main->sendPinEntryResult("123"); },
         {{52, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange"}}},
        {[&] { main->sendPinEntryResult("12a4"); }, {{51, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_NotNumeric"}}},
        {[&] { main->sendPinEntryResult("12.4"); }, {{51, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_NotNumeric"}}},
        {[&] { main->sendFinalConfirmResultWithData(true, std::string("ABC")); }, {{53, "Invalid hex string format."}}},
        {[&] { main->sendOnlineProcessResult(std::string("8A0230")); } , {}},
        {[&] { main->sendOnlineProcessResult(std::string(" 8A02303 ")); },
         {{53, "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format."}}},
        {[&] { main->startEmv(Dictionary{{"transactionDate", "123"}}); },
         {{53, "Invalid transactionDate length. transactionDate format is MMDD."}}},
        {[&] { main->startEmv(Dictionary{{"terminalTime", "2512312359"}}); },
         {{53, "ErrorType_InvalidInput_InvalidDataFormat"}}},
        // Time-outs are 0 to 9999 s, numbers or texts of digits.
        {[&] { main->startEmv(Dictionary{{"checkCardTimeout", -1}}); }, {{52, "Invalid checkCardTimeout"}}},
        {[&] { main->startEmv(Dictionary{{"pinEntryTimeout", 10000}}); }, {{52, "Invalid pinEntryTimeout"}}},
        {[&] { main->startEmv(Dictionary{{"onlineProcessTimeout", "abc"}}); },
         {{53, "Invalid onlineProcessTimeout: expected NSNumber."}}},
        {[&] { main->startEmv(Dictionary{{"setAmountTimeout", "-5"}}); }, {{52, "Invalid setAmountTimeout"}}},
        {[&] { main->checkCard(Dictionary{{"checkCardTimeout", 10000}}); }, {{52, "Invalid checkCardTimeout"}}},
        {[&] { main->checkCard(Dictionary{{"pinEntryTimeout", "abc"}}); },
         {{53, "Invalid pinEntryTimeout: expected NSNumber."}}},
        {[&] { main->startPinEntry(Dictionary{{"pinEntryTimeout", -1}}); }, {{52, "Invalid pinEntryTimeout"}}},
        {[&] { main->getEmvCardData(Dictionary{{"checkCardTimeout", "12345"}}); },
         {{52, "Invalid checkCardTimeout"}}},
        {[&] { main->getEmvCardBalance(Dictionary{{"selectApplicationTimeout", true}}); },
         {{53, "Invalid selectApplicationTimeout: expected NSNumber."}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].expected.empty()) continue;
        cases[i].call();
        EXPECT_EQ(errors(), cases[i].expected);
        EXPECT_TRUE(taken().empty());
        // A refused call must not replace the pending command, since answers such as 0271 are
        // named by it.
        EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "HostCmd_GetKsn_0x8238");
        // Starts each case from Idle, so that one case cannot influence the next through the
        // controller state.
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    }
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}

// The EMV dialogue answers carry their exact payloads.
TEST_F(HostCommandTest, DialogueAnswers_ExactPayloads) {
    main->sendTerminalTime("251231235959");
    // Each pair of digits becomes one binary byte: 25 is 19 hex, 12 is 0C, 31 is 1F, 23 is 17 and
    // 59 is 3B.
    EXPECT_EQ(onlyTaken("8114"), "DF0406190C1F173B3B");
    tempData().setNumOfApplicationList(3);
    main->selectApplication(2);
    EXPECT_EQ(onlyTaken("820C"), "DF240102");
    // The count is reset once a selection is sent, so a test that selects again has to set it
    // first.
    EXPECT_EQ(tempData().numOfApplicationList(), 0);
    main->sendPinEntryResult("1234");
    // One byte per digit, so the length byte equals the number of digits; the twelve-digit PIN
    // below has length 0C.
    EXPECT_EQ(onlyTaken("8214"), "DF280401020304");
    main->sendPinEntryResult("123456789012");
    EXPECT_EQ(onlyTaken("8214"), "DF280C010203040506070809000102");
    main->bypassPinEntry();
    // Bypassing is a PIN result of length zero, not a missing tag.
    EXPECT_EQ(onlyTaken("8214"), "DF2800");
    main->sendFinalConfirmResult(true);
    // The status is inverted against the argument: true is sent as 00 and false as 01.
    EXPECT_EQ(onlyTaken("822A"), "DE0100");
    main->sendFinalConfirmResult(false);
    EXPECT_EQ(onlyTaken("822A"), "DE0101");
    main->sendOnlineProcessResult(std::string(" 8A023030 "));
    // The surrounding spaces are trimmed before the hex is checked, leaving four bytes and so
    // length 04.
    EXPECT_EQ(onlyTaken("8218"), "DF3B048A023030");
    main->cancelCheckCard();
    EXPECT_EQ(onlyTaken("8010"), "DF59028100");
    main->genericCancel(Dictionary{{"cmdID", "8202"}});
    EXPECT_EQ(onlyTaken("8010"), "DF59028202");
}

// cancelPinEntry cancels the host's PIN entry after startPinEntry, the EMV PIN request otherwise.
TEST_F(HostCommandTest, CancelPinEntry_ByWhoStartedIt) {
    main->startPinEntry(Dictionary{{"pinEntryTimeout", 30}, {"pan", "41"}});
    // The PAN goes out as ASCII text, "41" becoming 34 31, while the time-out next to it is
    // written as decimal digits.
    EXPECT_EQ(onlyTaken("8104"), "DF61020030" "DF03023431");
    main->cancelPinEntry();
    EXPECT_EQ(onlyTaken("8010"), "DF59028104");
    // Starting EMV changes which command cancelPinEntry names: 8214, the PIN result, instead of
    // 8104.
    main->startEmv(Dictionary{{"emvOption", 36}});
    taken();
    main->cancelPinEntry();
    EXPECT_EQ(onlyTaken("8010"), "DF59028214");
}

// Start-EMV: the time-outs in fixed order, terminal time, type, mode, amount block, DOLs, quick chip, capabilities.
TEST_F(HostCommandTest, StartEmv_FacadeRecord_ExactPayload) {
    main->startEmv(Dictionary{{"checkCardTimeout", 60}, {"emvOption", 36}});
    // Option 36 is sent as DF20 00, and option 37 in the next payload as DF20 01.
    EXPECT_EQ(onlyTaken("8200"), "DF390203E8" "DF60020060" "DF200100");

    // The time-outs are listed here in a different order from the one they are sent in, so the
    // payload proves that the order is fixed by the code and not by the record.
    const Dictionary facade{{"onlineProcessTimeout", 60},
                            {"pinEntryTimeout", 60},
                            {"checkCardTimeout", 60},
                            {"setAmountTimeout", 60},
                            {"selectApplicationTimeout", 60},
                            {"terminalTime", "251231235959"},
                            {"emvOption", 37},
                            {"transactionType", 102},
                            {"checkCardMode", 227},
                            {"amount", "12.5"},
                            {"cashbackAmount", "0"},
                            {"currencyCode", "840"},
                            {"currencyCharacters", platform::Array{Value(186)}},
                            {"disableQuickChip", 1}};
    main->startEmv(facade);
    // 9C 01 04 is expected twice, once for the transaction type by itself and once as the head of
    // the amount block. Check-card mode 227 becomes 07, and disableQuickChip 1 ends the payload as
    // DF8356 with 00.
    EXPECT_EQ(onlyTaken("8200"),
              "DF390203E8" "DF60020060" "DF65020060" "DF64020060" "DF61020060" "DF67020060" "DF200101"
              "DF0406190C1F173B3B" "9C0104" "DF0E0107"
              "9C0104" "9F0206000000001250" "9F0306000000000000" "5F2A020840" "5F360102"
              "DF3210000070088810FC3F8810100F00000000" "DF83560100");

    main->startEmv(Dictionary{{"terminalCapabilities", 300}, {"encOnlineMessageTags",
                                                              platform::Array{Value("9F02"), Value("9F02"), Value("5A")}},
                              {"emvOption", 38}});
    // The repeated 9F02 is sent once, which leaves three bytes of tags. Capabilities 300 give 9F33
    // with length zero, and option 38 adds no DF20.
    EXPECT_EQ(onlyTaken("8200"), "DF390203E8" "DFDF0203" "9F025A" "9F3300");
}

// The edges of the time-out range go out as two bytes each: 0 as 00 00, 9999 as 99 99, a text of digits as its
// number.
TEST_F(HostCommandTest, Timeouts_RangeEdges_TwoBytes) {
    // The three different values also tie the tags to their settings: DF60 is the card check, DF65
    // the amount and DF61 the PIN entry.
    main->startEmv(Dictionary{{"checkCardTimeout", 0}, {"setAmountTimeout", 9999}, {"pinEntryTimeout", "60"}});
    EXPECT_EQ(onlyTaken("8200"), "DF390203E8" "DF60020000" "DF65029999" "DF61020060");
    main->checkCard(Dictionary{{"checkCardTimeout", 9999}, {"pinEntryTimeout", 0}});
    EXPECT_EQ(onlyTaken("8100"), "DF390203E8" "DF0E0103" "DF60029999" "DF61020000");
    EXPECT_TRUE(errors().empty());
}

// A refused start-EMV during a running transaction changes nothing of it: its one-time notices, its command
// history, its flags and its preset amount stay as they were, and nothing is sent.
TEST_F(HostCommandTest, StartEmv_Refused_RunningFlowUntouched) {
    const Dictionary noticesGiven{{"PS_onOnlineProcessDataDetected", true}, {"PS_onBatchDataDetected", true}};
    tempData().setOneTimeCallbackDict(noticesGiven);
    tempData().addCommandHistory_Sent("HostCmd_StartEmv_0x8200");
    // Both flags get the value opposite to the fallback used when they are read back below.
    tempData().updateOutCmdDictionary([](Dictionary& d) {
        d.set("kEmvDevice3_outCmdDictionaryKey_IsAfterStartEmvWithData", false);
        d.set("kEmvDevice3_outCmdDictionaryKey_IsAfterSwipeStartPinEnty", true);
    });
    Dictionary amounts;
    amounts.set("kEmvDevice3_AmountDataDict_PresetAmountDict", usd("2.00"));
    tempData().setAmountDataDict(amounts);
    const auto history = tempData().commandHistoryArray_Sent();
    auto flags = [] {
        const Dictionary d = tempData().outCmdDictionary();
        // The fallbacks are the wrong values on purpose: a flag that was erased reads as changed
        // and fails the comparison.
        return std::make_pair(d.boolean("kEmvDevice3_outCmdDictionaryKey_IsAfterStartEmvWithData").valueOr(true),
                              d.boolean("kEmvDevice3_outCmdDictionaryKey_IsAfterSwipeStartPinEnty").valueOr(false));
    };

    Dictionary badAmount = usd("1.234");
    // The amount alone still fits twelve digits of minor units, but with 0.02 cashback the sum is
    // 10000000000.00, which needs thirteen.
    Dictionary overLimit = usd("9999999999.98");
    overLimit.set("transactionType", 104);
    overLimit.set("cashbackAmount", "0.02");
    const std::vector<std::pair<Dictionary, long long>> refused = {
        {Dictionary{{"checkCardTimeout", 10000}}, 52},
        {Dictionary{{"transactionDate", "123"}}, 53},
        {Dictionary{{"terminalTime", "2512312359"}}, 53},
        {Dictionary{{"encPinKey", "ABC"}}, 53},
        {badAmount, 53},
        {overLimit, 52},
        {Dictionary{{"checkCardMode", 232}}, 50},
    };
    // The state is set up once, before the loop, so a change made by one refused record would show
    // in its own checks and in those after it.
    for (const auto& [record, type] : refused) {
        SCOPED_TRACE(type);
        main->startEmv(record);
        const auto e = errors();
        // Stops here if there is no report, because e[0] is read next.
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].first, type);
        EXPECT_TRUE(taken().empty());
        EXPECT_EQ(tempData().oneTimeCallbackDict(), noticesGiven);
        EXPECT_EQ(tempData().commandHistoryArray_Sent(), history);
        EXPECT_EQ(flags(), std::make_pair(false, true));
        EXPECT_EQ(tempData().amountDataDict(), amounts);
    }
}

// A preset amount goes with the next start-EMV once.
TEST_F(HostCommandTest, StartEmv_PresetAmount_SentOnce) {
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "1300ABCD");
    // This product has no display and the reader has not asked, so the amount is kept and not
    // sent.
    EXPECT_TRUE(main->setAmount(usd("1")));
    main->startEmv(Dictionary{});
    // The empty record brings no amount of its own; "1" comes from the preset and goes out as 100
    // minor units. The second start then shows that sending used it up.
    EXPECT_EQ(onlyTaken("8200"),
              "DF390203E8" "9C0104" "9F0206000000000100" "9F0306000000000000" "5F2A020840" "5F360102");
    main->startEmv(Dictionary{});
    EXPECT_EQ(onlyTaken("8200"), "DF390203E8");
}

// Product capabilities and the PIN-source default.
TEST_F(HostCommandTest, ProductCapabilities_ByProductId) {
    // The PIN source follows the keypad and not the display: ZRC1ABCD has a display but no keypad
    // and gets 243, like the product with neither.
    const std::vector<std::tuple<const char*, bool, bool, int>> cases = {
        {"0C00ABCD", true, true, 244}, {"ZRC1ABCD", true, false, 243}, {"1300ABCD", false, false, 243},
        {"ProductID_OldFW_ZodeRer", true, true, 244}};
    for (const auto& [id, lcd, keypad, source] : cases) {
        SCOPED_TRACE(id);
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", id);
        EXPECT_EQ(main->isProductHasLCD(), lcd);
        EXPECT_EQ(main->isProductHasKeypad(), keypad);
        EXPECT_EQ(main->getDefaultValueByProductID_pinEntryKeySource(), source);
    }
}

// The replay by name runs only operations of its table.
TEST_F(HostCommandTest, PerformOperationByName_KnownRunsUnknownRefused) {
    EXPECT_TRUE(main->performOperationByName("checkCard_Internal", Dictionary{{"checkCardMode", 224}}));
    // Mode 224 becomes 01, and the default time-out of 120 s is added as in a direct checkCard
    // call.
    EXPECT_EQ(onlyTaken("8100"), "DF390203E8" "DF0E0101" "DF60020120");
    // An unknown name is answered with false, and nothing reaches the reader.
    EXPECT_FALSE(main->performOperationByName("system", std::nullopt));
    EXPECT_TRUE(taken().empty());
}

}  // namespace
}  // namespace emvtest
