// Card-check, cancel and EMV dialogue replies: the reader's messages from
// the simulated reader to the callback records the delegate gets.
#include "EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;

// Each test plays one round at a time: pending() names the command that is out, deliver() sends
// the reader's message and runs the scheduler, and the checks read what the recorder holds.
// Because deliver() starts by clearing the recorder, checks on a reply must come before the next
// deliver().
class ReplyTest : public LinkedControllerFixture {
protected:
    // Only the name goes into the out-command dictionary and nothing is sent to the reader. The
    // tests set it again before most replies, since a reply can clear it, as the last-message test
    // shows.
    void pending(const std::string& name) {
        tempData().updateOutCmdDictionary([&](Dictionary& d) { d.set("apiCommandName", name); });
    }
    // Sends one reader message and collects what reached the delegate.
    void deliver(const std::string& id, const Bytes& data) {
        // This drops only records that have already arrived. A callback scheduled earlier but not
        // yet run still lands in the new round, which the last-message test relies on.
        recorder->delivered.clear();
        reader->sendMessage(id, 0x00, data);
        scheduler->runFor(400ms);
    }
    // Two sentinels keep the failures apart: -1 means the callback did not come, -2 that it came
    // without an integer under EnumValue1. The tables below use both as expected values. If the
    // callback came more than once, the last record counts.
    long long enumOf(const std::string& callback) const {
        const auto r = recorder->named(callback);
        return r.empty() ? -1 : r.back().record.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(-2);
    }
    // A missing callback and a record without a dictionary both give an empty dictionary, so a
    // check that a key is absent proves something only next to a check that another key is
    // present.
    Dictionary cardData() const {
        const auto r = recorder->named("PS_onReturnCheckCardResult:");
        return r.empty() ? Dictionary{} : r.back().record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr({});
    }
};

// The check-card acknowledgement reports the mode at once; the reader's card request refuses code 08.
TEST_F(ReplyTest, WaitingForCard_ModeTables_AtOnceOrRefused) {
    pending("HostCmd_CheckCardMode_0x8100");
    // Taken before deliver(), which moves the clock on by 400 ms. The limit below is therefore
    // measured against the record's own time, not the time after the run.
    const auto start = scheduler->now();
    deliver("0101", tlv("DF0E", "08"));
    ASSERT_EQ(recorder->names(), std::vector<std::string>{"PS_onWaitingForCard:"});
    EXPECT_EQ(enumOf("PS_onWaitingForCard:"), 225);
    EXPECT_LT(channeltest::secondsSince(start, recorder->delivered[0].at), 0.12);
    // The same code 08 that gave 225 through 0101 gives error 56 and no waiting callback through
    // 023E, so the two messages do not share one table.
    deliver("023E", tlv("DF0E", "08"));
    EXPECT_EQ(recorder->errors(), (Errors{{56, "Received unknown status (08), please update API."}}));
    EXPECT_TRUE(recorder->named("PS_onWaitingForCard:").empty());
    deliver("023E", tlv("DF0E", "04"));
    EXPECT_EQ(enumOf("PS_onWaitingForCard:"), 230);
}

// PIN result then card result; a cancelled PIN ends it; reader key errors and unknown codes.
TEST_F(ReplyTest, CheckCardResult_PinAndCardCodes_RecordsOrErrors) {
    pending("HostCmd_CheckCardMode_0x8100");
    // DF51 leads to the PIN record and DF50 to the card record, in that order. In C4 the five
    // inner F digits become X and the closing F is dropped, so 541333FFFFF4444F reads
    // 541333XXXXX4444.
    deliver("0102", tlv("DF51", "00") + tlv("DF50", "02") + tlv("C4", "541333FFFFF4444F"));
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"PS_onReturnPinEntryResult:", "PS_onReturnCheckCardResult:"}));
    EXPECT_EQ(enumOf("PS_onReturnPinEntryResult:"), 198);
    EXPECT_EQ(enumOf("PS_onReturnCheckCardResult:"), 42);
    EXPECT_EQ(cardData().textOr("maskedPAN"), "541333XXXXX4444");

    pending("HostCmd_CheckCardMode_0x8100");
    // DF50 is still 02, which gave a card result above; the PIN status 01 alone keeps that record
    // from being sent.
    deliver("0102", tlv("DF51", "01") + tlv("DF50", "02"));
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"PS_onReturnPinEntryResult:"});
    EXPECT_EQ(enumOf("PS_onReturnPinEntryResult:"), 199);

    // Each row holds the DF50 value, the expected card result and the expected errors. Rows with
    // -1 expect the error in place of the card callback, not in addition to it.
    const std::vector<std::tuple<std::string, long long, Errors>> cards = {
        {"", 38, {}},   {"00", 38, {}}, {"01", 39, {}}, {"03", 48, {}}, {"04", 49, {}},
        {"FF", 40, {}}, {"FE", 41, {}}, {"FC", 43, {}},
        {"FA", -1, {{50, "Invalid input of checkCard"}}},
        {"F9", -1, {{50, "ErrorType_InvalidInput - Key error (0102-2)"}}},
        {"77", -1, {{56, "Received unknown status (77), please update API."}}},
    };
    for (const auto& [df50, result, errors] : cards) {
        SCOPED_TRACE(df50);
        pending("HostCmd_CheckCardMode_0x8100");
        // The empty row sends a message with no data at all, not a DF50 of length zero; it must
        // give 38, just as code 00 does.
        deliver("0102", df50.empty() ? Bytes{} : tlv("DF50", df50));
        EXPECT_EQ(enumOf("PS_onReturnCheckCardResult:"), result);
        EXPECT_EQ(recorder->errors(), errors);
    }
}

// Card data from a DF41 packet and loose tags; DF03 by packet format; C4 of one "F" stays.
TEST_F(ReplyTest, CheckCardResult_CardData_MergedFromPacketAndTags) {
    pending("HostCmd_CheckCardMode_0x8100");
    // The masked number and the ksn come from the DF41 packet, the rest from loose tags. With
    // format 02, DF03 is read as text into PAN: 34313131 becomes 4111. DF827A is turned from hex
    // to decimal, so 1A becomes 26.
    deliver("0102", tlv("DF50", "02") + tlv("DF41", "0200D81054133344442403FFFF9876543210E000012024051714030201") +
                        tlv("DF03", "34313131") + tlv("5F20", "4A4F45") + tlv("DF827A", "1A"));
    Dictionary card = cardData();
    EXPECT_EQ(card.textOr("formatID"), "02");
    EXPECT_EQ(card.textOr("maskedPAN"), "541333XXXXXX4444");
    EXPECT_EQ(card.textOr("ksn"), "FFFF9876543210E00001");
    EXPECT_EQ(card.textOr("PAN"), "4111");
    EXPECT_EQ(card.textOr("cardholderName"), "JOE");
    EXPECT_EQ(card.textOr("track2Length"), "26");
    // Guards the spelling of the key: the name from 5F20 is stored with a small h only.
    EXPECT_FALSE(card.contains("cardHolderName"));

    pending("HostCmd_CheckCardMode_0x8100");
    // D4 holds the text 61, which becomes the format. Under that format the same DF03 fills
    // maskedPAN instead of PAN, and the single F in C4 does not replace it.
    deliver("0102", tlv("DF50", "02") + tlv("D4", "3631") + tlv("DF03", "34313131") + tlv("C4", "F"));
    card = cardData();
    EXPECT_EQ(card.textOr("formatID"), "61");
    EXPECT_EQ(card.textOr("maskedPAN"), "4111");
    EXPECT_FALSE(card.contains("PAN"));

    // A packet that does not decode leaves the loose tags.
    pending("HostCmd_CheckCardMode_0x8100");
    deliver("0102", tlv("DF50", "02") + tlv("DF41", "EE01") + tlv("5F24", "2612"));
    // Comparing the whole dictionary also shows that the failed packet left no partial fields
    // behind.
    EXPECT_EQ(cardData(), (Dictionary{{"expiryDate", "2612"}}));
}

// A generic cancel is reported by the command it cancelled.
TEST_F(ReplyTest, GenericCancel_ByCancelledCommand_Callback) {
    // Rows give the reply data, the one callback expected, its status flag and its enum value.
    // DF59 picks the callback, and for 8104 DE decides too: 01 reports a failed cancel, 00 a PIN
    // result of 199. An unlisted command such as 9999, or no data, falls back to the
    // cancel-check-card callback with true.
    const std::vector<std::tuple<Bytes, std::string, bool, long long>> cases = {
        {tlv("DF59", "8104") + tlv("DE", "01"), "PS_onReturnCancelCheckCardResult:", false, -2},
        {tlv("DF59", "8104") + tlv("DE", "00"), "PS_onReturnPinEntryResult:", true, 199},
        {tlv("DF59", "8214"), "PS_onReturnPinEntryResult:", true, 199},
        {tlv("DF59", "8100"), "PS_onReturnCancelCheckCardResult:", true, -2},
        {tlv("DF59", "823A"), "PS_onReturnPhoneNumber:", true, 222},
        {tlv("DF59", "8202"), "PS_onReturnDisableInputAmountResult:", true, -2},
        {tlv("DF59", "8134") + tlv("DE", "01"), "PS_onReturnDisplayPromptResult:", true, 274},
        {tlv("DF59", "9999"), "PS_onReturnCancelCheckCardResult:", true, -2},
        {Bytes{}, "PS_onReturnCancelCheckCardResult:", true, -2},
    };
    for (const auto& [data, callback, status, value] : cases) {
        SCOPED_TRACE(callback + hexFromBytes(data));
        pending("HostCmd_GenericCancel_0x8010");
        deliver("0011", data);
        ASSERT_EQ(recorder->names(), std::vector<std::string>{callback});
        // The default is the opposite of the expected flag, so a record without the flag fails in
        // either case.
        EXPECT_EQ(recorder->delivered[0].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(!status), status);
        EXPECT_EQ(enumOf(callback), value);
    }
}

// Transaction results: the DF2A table's edges and the reader's error code.
TEST_F(ReplyTest, TransactionResult_Codes_ResultOrError) {
    // A missing DF2A counts as a result, 83, while the unknown code 0F gives only an error. DF825D
    // adds an error when it is not 0000 and does not suppress the result: 0003 gives both error 61
    // and 82.
    const std::vector<std::tuple<Bytes, Errors, long long>> cases = {
        {Bytes{}, {}, 83},
        {tlv("DF2A", "0F"), {{56, "Received unknown status (0F), please update API."}}, -1},
        {tlv("DF2A", "00") + tlv("DF825D", "0000"), {}, 82},
        {tlv("DF2A", "00") + tlv("DF825D", "0003"), {{61, "ErrorCode: 0003"}}, 82},
        {tlv("DF2A", "18"), {}, 101},
        {tlv("DF2A", "0D"), {}, 90},
    };
    for (const auto& [data, errors, result] : cases) {
        SCOPED_TRACE(hexFromBytes(data));
        pending("HostCmd_StartEmv_0x8200");
        deliver("0226", data);
        EXPECT_EQ(recorder->errors(), errors);
        EXPECT_EQ(enumOf("PS_onReturnTransactionResult:"), result);
        // Applies to rows that expect both an error and a result; the error has to reach the
        // delegate first.
        if (!errors.empty() && result > 0) {
            EXPECT_EQ(recorder->names().front(), "PS_onError:");
        }
    }
}

// The start acknowledgement, applications, display texts and EMV data for the host.
TEST_F(ReplyTest, EmvDialogue_Requests_Records) {
    pending("HostCmd_StartEmv_0x8200");
    deliver("0201", tlv("DE", "01"));
    EXPECT_EQ(recorder->errors(), (Errors{{50, "ErrorType_InvalidInput: Invalid input in startEmvWithData (01)."}}));

    pending("HostCmd_StartEmv_0x8200");
    // Two entries of five bytes. A name ends at its first zero byte, so 4D43000041 gives MC and
    // the 41 after the zeros is left out.
    deliver("020A", tlv("DF27", "5649534100" "4D43000041"));
    const auto apps = recorder->named("PS_onRequestSelectApplication:");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].record.array(trovix::kEmvDevice3_Wrapper_ArrayData1).value(),
              (platform::Array{Value("VISA"), Value("MC")}));
    EXPECT_EQ(tempData().numOfApplicationList(), 2);

    // Code 05 is swallowed without a callback or an error, whereas a message lacking DF0D
    // altogether still asks for text 126.
    deliver("0008", tlv("DF0D", "05"));
    EXPECT_TRUE(recorder->delivered.empty());
    deliver("0008", {});
    EXPECT_EQ(enumOf("PS_onRequestDisplayText:"), 126);
    deliver("0008", tlv("DF0D", "34"));
    EXPECT_EQ(enumOf("PS_onRequestDisplayText:"), 157);

    pending("HostCmd_StartEmv_0x8200");
    deliver("0248", tlv("DF3B", "8A023030") + tlv("DF3C", "01"));
    // (The receive engine's early notice of online data comes first.)
    EXPECT_TRUE(recorder->named("PS_onReturnBatchData:").empty());
    ASSERT_EQ(recorder->named("PS_onRequestOnlineProcess:").size(), 1u);
    // The DF3B field must be passed on with its tag and length: 04 counts the four bytes 8A023030.
    EXPECT_NE(recorder->named("PS_onRequestOnlineProcess:")[0].record.textOr(trovix::kEmvDevice3_Wrapper_StringData1).find("DF3B048A023030"),
              std::string::npos);

    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "1300ABCD");
    pending("HostCmd_StartEmv_0x8200");
    deliver("0212", {});
    EXPECT_EQ(enumOf("PS_onRequestPinEntry:"), 243);
    deliver("0212", tlv("DF8205", "01"));
    EXPECT_EQ(enumOf("PS_onRequestPinEntry:"), 244);
}

// PIN results: the missing status, its table and the collected fields.
TEST_F(ReplyTest, PinEntryResult_StatusTable_RecordOrError) {
    pending("HostCmd_StartEmv_0x8200");
    // PIN data alone is not enough: without DF51 the reply ends in error 61 although CE is
    // present.
    deliver("0106", tlv("CE", "1122"));
    EXPECT_EQ(recorder->errors(),
              (Errors{{61, "Missing command data (DF51), please update API and firmware."}}));
    pending("HostCmd_StartEmv_0x8200");
    // Message 0210 is handled like 0106. Here DF05 is stored as ksn, while the 0239 reply in the
    // last test stores the same tag as pinKsn.
    deliver("0210", tlv("CE", "1122") + tlv("DF05", "33") + tlv("DF51", "00"));
    EXPECT_EQ(enumOf("PS_onReturnPinEntryResult:"), 198);
    EXPECT_EQ(recorder->named("PS_onReturnPinEntryResult:")[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).value(),
              (Dictionary{{"epb", "1122"}, {"ksn", "33"}}));
    pending("HostCmd_StartEmv_0x8200");
    deliver("0106", tlv("DF51", "07"));
    EXPECT_EQ(recorder->errors(), (Errors{{50, "ErrorType_InvalidInput: Invalid input in startPinEntry."}}));
}

// The last message of a transaction resets the command state and the preset, but keeps the scheduled reports.
TEST_F(ReplyTest, LastTransactionMessage_ResetsStateKeepsScheduledCallbacks) {
    pending("HostCmd_StartEmv_0x8200");
    Dictionary amounts;
    // Filled in beforehand so that the check for an empty dictionary at the end shows a real
    // reset.
    amounts.set("kEmvDevice3_AmountDataDict_PresetAmountDict", Dictionary{{"amount", "1"}});
    tempData().setAmountDataDict(amounts);
    // Sent directly, because deliver() would run 400 ms and let the display text report go out
    // before the result arrives.
    reader->sendMessage("0008", 0x00, tlv("DF0D", "0E"));
    // The report must still be waiting after these 50 ms. Had it been delivered already, the clear
    // in deliver() would remove it and the two-name check would fail.
    scheduler->runFor(50ms);  // decoded, its report scheduled
    deliver("0226", tlv("DF2A", "00") + tlv("DF8221", "01"));
    EXPECT_EQ(recorder->names(),
              (std::vector<std::string>{"PS_onRequestDisplayText:", "PS_onReturnTransactionResult:"}));
    EXPECT_TRUE(tempData().amountDataDict().empty());
    EXPECT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "");
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_Idle);
}

// Logs collect entries until the empty record; key serial numbers map their tags.
TEST_F(ReplyTest, LogsAndKsn_CollectedRecords) {
    // Entries pile up in the shared temporary data from one reply to the next, so the count of 3
    // below depends on starting from an empty array.
    tempData().setEmvTransactionLogResultArray({});
    for (const char* entry : {"01", "02", "03"}) {
        pending("HostCmd_GetEmvTransactionLog_0x8278");
        deliver("027A", tlv("DF7F", entry));
        EXPECT_TRUE(recorder->named("PS_onReturnEmvTransactionLog:").empty());
    }
    // A reply without DF7F closes the log: the three stored entries go out in one record, and the
    // closing message adds none of its own.
    deliver("027A", {});
    const auto log = recorder->named("PS_onReturnEmvTransactionLog:");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].record.array(trovix::kEmvDevice3_Wrapper_ArrayData1).value().size(), 3u);

    pending("HostCmd_GetKsn_0x8238");
    deliver("0239", tlv("DF05", "AA") + tlv("D8", "BB"));
    EXPECT_EQ(recorder->named("PS_onReturnKsn:")[0].record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).value(),
              (Dictionary{{"pinKsn", "AA"}, {"uid", "BB"}}));
}

}  // namespace
}  // namespace emvtest
