// Printer, contactless, VAS, APDU and LED replies: the reader's messages from
// the simulated reader to the callback records the delegate gets, and the
// print blocks the reader asks for.
#include "EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using trovix::kEmvDevice3_Wrapper_BoolStatus1;
using trovix::kEmvDevice3_Wrapper_DictData;
using trovix::kEmvDevice3_Wrapper_EnumValue1;
using trovix::kEmvDevice3_Wrapper_IntValue1;
using trovix::kEmvDevice3_Wrapper_StringData1;

// Base for the reply tests: a message goes out from the simulated reader, the controller handles
// it over the link, and the recorder holds the resulting callbacks. State such as print blocks or
// batch counters is written straight into tempData, so a test can start in the middle of an
// exchange.
class PrinterReplyTest : public LinkedControllerFixture {
protected:
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        // Set by hand before any print data goes out, because a print block has to travel in a
        // single frame of this size.
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 1024);
        // A standing 0117 reply to print data. A command left without one ends in a
        // DeviceNoRespond error, which would mix with the errors these tests compare.
        reader->always("8116").answer("0117", 0x00, {});
    }
    void TearDown() override {
        // The hook is static and outlives the test, while the lambda of the debug line test refers
        // to a vector local to its body. It is removed before the base teardown runs.
        EmvDevice3_MainController::setDebugHook({});
        LinkedControllerFixture::TearDown();
    }
    void deliver(const std::string& id, const Bytes& data) {
        // Only the callbacks are cleared, so checks after this call see what this one message
        // caused. The commands the reader has taken keep adding up over the whole test.
        recorder->delivered.clear();
        reader->sendMessage(id, 0x00, data);
        scheduler->runFor(400ms);
    }
    // Gives an empty record when the callback did not come. Checks on single values therefore use
    // a fallback that differs from the expected value, such as -1 or the opposite boolean, so a
    // missing callback fails them.
    Dictionary last(const std::string& callback) const {
        const auto r = recorder->named(callback);
        return r.empty() ? Dictionary{} : r.back().record;
    }
    // Five prepared print blocks, numbered in their first byte.
    void prepareFiveBlocks() {
        platform::Array blocks;
        // The first byte is the block's index counted from 0, so a sent payload shows which block
        // was picked: 03AA is the block with index 3.
        for (std::uint8_t i = 0; i < 5; ++i) blocks.emplace_back(Bytes{i, 0xAA});
        tempData().setPrinterCommandDataDict(Dictionary{{"Printer_xByteDataStringArray", blocks}});
    }
};

// The reader asks for block 3 of five: it goes at once with 4 as the last
// number; block 5 is beyond them; block 0 asks the app, a reprint drops the
// prepared blocks.
TEST_F(PrinterReplyTest, PrintDataRequest_BlockIndexes_SentOrReportedOrAsked) {
    prepareFiveBlocks();
    // With blocks prepared and an index above 0, the controller answers on its own and the app
    // hears nothing. The reply repeats the index 03, gives 04 as the last index of five blocks,
    // and carries the block in DF1C.
    deliver("010A", tlv("DF1B", "01") + tlv("DF8222", "03"));
    EXPECT_TRUE(recorder->delivered.empty());
    EXPECT_EQ(takenPayloads(*reader, "8116"),
              std::vector<std::string>{hexFromBytes(tlv("DF8222", "03") + tlv("DF8223", "04") + tlv("DF1C", "03AA"))});

    // Index 5 equals the number of blocks, the first value outside 0 to 4. It gives an error
    // report, and the count of 8116 commands stays at the one sent before.
    deliver("010A", tlv("DF1B", "01") + tlv("DF8222", "05"));
    EXPECT_EQ(recorder->errors(), (Errors{{59, "EmvDevice3_GlobalEnum_ErrorType_CommError: 010A index error"}}));
    EXPECT_EQ(takenPayloads(*reader, "8116").size(), 1u);

    // Without DF8222 the app is asked for data. The number in the callback comes from DF1B, the
    // flag is false because this is no reprint, and the prepared blocks stay.
    deliver("010A", tlv("DF1B", "02"));
    Dictionary asked = last("PS_onRequestPrintData:");
    EXPECT_EQ(asked.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(-1), 2);
    EXPECT_EQ(asked.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true), false);
    EXPECT_TRUE(tempData().printerCommandDataDict().contains("Printer_xByteDataStringArray"));

    // DF1A 01 marks the reprint and turns the flag true. The blocks must be gone afterwards, since
    // the app is asked to supply the data again.
    deliver("010A", tlv("DF1A", "01") + tlv("DF1B", "02") + tlv("DF8222", "00"));
    EXPECT_EQ(last("PS_onRequestPrintData:").boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false), true);
    EXPECT_FALSE(tempData().printerCommandDataDict().contains("Printer_xByteDataStringArray"));
}

// Print mode, print results and the print end.
TEST_F(PrinterReplyTest, PrintResults_StatusAndEnd_Callbacks) {
    const struct {
        const char* what;
        const char* id;
        Bytes data;
        std::vector<std::string> names;
        // The number expected in every callback record of the case, or -1 where there is no number
        // to check.
        long long status;
    } cases[] = {
        {"result without DF52", "010C", {}, {"PS_onReturnPrintResult:", "PS_onWaitingReprintOrPrintNext:"}, 206},
        {"no paper", "010C", tlv("DF52", "01"), {"PS_onReturnPrintResult:"}, 207},
        {"unknown status", "010C", tlv("DF52", "7F"), {"PS_onReturnPrintResult:"}, 210},
        {"print mode refused", "0109", tlv("DF35", "00"), {"PS_onPrintDataCancelled:"}, -1},
        {"print mode taken", "0109", tlv("DF35", "01") + tlv("DF52", "00"), {}, -1},
        {"print mode overheat", "0109", tlv("DF35", "01") + tlv("DF52", "03"), {"PS_onReturnPrintResult:"}, 209},
        {"end cancelled", "0118", tlv("DF8216", "01"), {"PS_onPrintDataCancelled:"}, -1},
        {"end", "0118", tlv("DF8216", "00"), {"PS_onPrintDataEnd:"}, -1},
        {"end without status", "0118", {}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, so that an end message in one case does not carry over to the
        // next and the check after 0118 starts from a print that was begun.
        tempData().setPrintModeDict(Dictionary{{"isCalledStartPrinting", true}});
        deliver(c.id, c.data);
        EXPECT_EQ(recorder->names(), c.names);
        // A result without DF52 brings two callbacks, and both records must carry 206, so the loop
        // looks at every record and not just the first.
        if (c.status >= 0) {
            for (const auto& d : recorder->delivered)
                EXPECT_EQ(d.record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), c.status);
        }
        // This holds for the end message without DF8216 too: it brings no callback, yet print mode
        // is still left.
        if (std::string(c.id) == "0118") {
            EXPECT_FALSE(main->isPrintingMode());
        }
    }
}

// Contactless detection: results with tag data, a repeated card removal
// reported once, an out-of-table result, the reader's own error text.
TEST_F(PrinterReplyTest, NfcDetectResult_RepeatsAndErrors) {
    deliver("0266", tlv("DF835A", "01") + tlv("DF821D", "04A1B2C3") + tlv("DF8357", "0044"));
    Dictionary result = last("PS_onReturnNfcDetectCardResult:");
    EXPECT_EQ(result.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 238);
    EXPECT_EQ(result.dictionary(kEmvDevice3_Wrapper_DictData).value(),
              (Dictionary{{"nfcCardUID", "04A1B2C3"}, {"nfcTagInfo", "0044"}}));
    // The same card found twice is reported twice. The recorder was cleared in between, so the one
    // record here belongs to the second message; only the repeated removal below is held back.
    deliver("0266", tlv("DF835A", "01") + tlv("DF821D", "04A1B2C3") + tlv("DF8357", "0044"));
    EXPECT_EQ(recorder->named("PS_onReturnNfcDetectCardResult:").size(), 1u);

    deliver("0266", tlv("DF835A", "03"));
    EXPECT_EQ(last("PS_onReturnNfcDetectCardResult:").signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 239);
    deliver("0266", tlv("DF835A", "03"));
    EXPECT_TRUE(recorder->delivered.empty());

    // A status outside the table becomes an error report that quotes the received code.
    deliver("0266", tlv("DF835A", "07"));
    EXPECT_EQ(recorder->errors(), (Errors{{56, "Received unknown status (07), please update API."}}));
    // DF827F holds the message as hex of its characters, and the record carries it decoded to
    // plain text.
    deliver("0266", tlv("DF835A", "04") + tlv("DF827F", hexOf("Reader says no")));
    EXPECT_EQ(last("PS_onReturnNfcDetectCardResult:").dictionary(kEmvDevice3_Wrapper_DictData).value().textOr("errorMessage"),
              "Reader says no");
    // A reader error status rides in the result, not as an error report.
    deliver("0266", tlv("DF835A", "04") + tlv("DF822D", "01"));
    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(last("PS_onReturnNfcDetectCardResult:").dictionary(kEmvDevice3_Wrapper_DictData).value().textOr("errorMessage"),
              EmvDevice3_MainController::decodeErrorStatus_DF822D("01", std::nullopt).textOr("errorMessage"));
}

// Data exchange, VAS, ICC power, APDU and LED results.
TEST_F(PrinterReplyTest, Results_TagsToRecords) {
    deliver("0265", tlv("DE", "00") + tlv("DF8359", "D1010F"));
    Dictionary exchange = last("PS_onReturnNfcDataExchangeResult:");
    EXPECT_TRUE(exchange.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_EQ(exchange.dictionary(kEmvDevice3_Wrapper_DictData).value(), (Dictionary{{"ndefRecord", "D1010F"}}));
    // Both a status and the reader's own text are present. The text is what ends up in
    // errorMessage, and no separate error report is made.
    deliver("0265", tlv("DE", "01") + tlv("DF822D", "01") + tlv("DF827F", hexOf("No tag")));
    EXPECT_TRUE(recorder->errors().empty());
    exchange = last("PS_onReturnNfcDataExchangeResult:");
    EXPECT_FALSE(exchange.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
    EXPECT_EQ(exchange.dictionary(kEmvDevice3_Wrapper_DictData).value(), (Dictionary{{"errorMessage", "No tag"}}));

    // The tags are treated differently: 9F27 stays hex in vasData, while DF8611 is turned from hex
    // into the text pass.m.
    deliver("0128", tlv("DF8619", "05") + tlv("9F27", "0102") + tlv("DF8611", hexOf("pass.m")));
    Dictionary vasResult = last("PS_onReturnVASResult:");
    EXPECT_EQ(vasResult.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 269);
    EXPECT_EQ(vasResult.dictionary(kEmvDevice3_Wrapper_DictData).value(),
              (Dictionary{{"vasData", "0102"}, {"merchantID", "pass.m"}}));
    // DF8619 is required. Without it the data is not passed on as a result, and error 61 names the
    // missing tag.
    deliver("0128", tlv("9F27", "0102"));
    EXPECT_EQ(recorder->errors(), (Errors{{61, "Missing command data (DF8619), please update API and firmware."}}));
    deliver("0128", tlv("DF8619", "07"));
    EXPECT_EQ(recorder->errors(), (Errors{{56, "Received unknown status (07), please update API."}}));

    // DF42 is read as decimal digits: 0012 gives 12, where a hex reading would give 18.
    deliver("0251", tlv("DE", "00") + tlv("DF42", "0012") + tlv("DF06", "3B02"));
    Dictionary power = last("PS_onReturnPowerOnIccResult:");
    EXPECT_TRUE(power.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_EQ(power.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(-1), 12);
    EXPECT_EQ(power.textOr(kEmvDevice3_Wrapper_StringData1), "3B02");

    deliver("0255", tlv("DE", "00") + tlv("DF15", "9000") + tlv("DF43", "02") + tlv("DF44", "01"));
    Dictionary apdu = last("PS_onReturnApduResult:");
    EXPECT_EQ(apdu.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 6);
    EXPECT_EQ(apdu.dictionary(kEmvDevice3_Wrapper_DictData).value(), (Dictionary{{"apdu", "9000"}, {"apduLength", 2}}));
    // There is no DE in this answer, and the result is 5 where the answer above with DE 00 gave 6.
    deliver("0255", tlv("DF15", "6A82"));
    EXPECT_EQ(last("PS_onReturnApduResult:").signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1), 5);

    // No batch is running, so the response goes to the callback for a single exchange.
    deliver("0235", tlv("DF2C", "9000"));
    EXPECT_EQ(last("PS_onReturnRuvazExchangeApduResult:").textOr(kEmvDevice3_Wrapper_StringData1), "9000");
    // The last answer of a batch: every entry's response under its key, the batch cleared.
    tempData().setTotalNumberOfBatch(2);
    // One of two answers is already in, so the next 0235 is the second and completes the batch.
    // Its response is stored under the key set below as the one last sent.
    tempData().setCurrNumOfReceicedBatch(1);
    tempData().setBatchResponseResultDict(Dictionary{{"first", "6A82"}});
    tempData().setCurrKeyOfSentBatch(Value("second"));
    deliver("0235", tlv("DF2C", "9000"));
    EXPECT_TRUE(recorder->named("PS_onReturnRuvazExchangeApduResult:").empty());
    EXPECT_EQ(last("PS_onReturnRuvazBatchExchangeApduResult:").dictionary(kEmvDevice3_Wrapper_DictData).value(),
              (Dictionary{{"first", "6A82"}, {"second", "9000"}}));
    EXPECT_EQ(tempData().totalNumberOfBatch(), 0);
    EXPECT_TRUE(tempData().batchResponseResultDict().empty());

    deliver("0317", tlv("DE", "00"));
    EXPECT_TRUE(last("PS_onReturnControlLEDResult:").boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    deliver("0317", tlv("DE", "01") + tlv("DF822D", "01"));
    Dictionary led = last("PS_onReturnControlLEDResult:");
    EXPECT_FALSE(led.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
    EXPECT_EQ(led.textOr(kEmvDevice3_Wrapper_StringData1),
              EmvDevice3_MainController::decodeErrorStatus_DF822D("01", std::nullopt).textOr("errorMessage"));
    // The comparison above would also hold if both texts were empty, so the text is checked on its
    // own.
    EXPECT_FALSE(led.textOr(kEmvDevice3_Wrapper_StringData1).empty());
}

// A feature command the reader never answers ends once, with the error of a
// silent reader.
TEST_F(PrinterReplyTest, SilentReader_FeatureCommand_EndsOnceWithError) {
    recorder->delivered.clear();
    // No reply to 8316 has been set up, so the command runs into its timeout.
    main->controlLED({{"ledIndex1", Dictionary{{"mode", 1}}}});
    scheduler->runFor(30s);
    EXPECT_EQ(recorder->errors(), (Errors{{59, "ErrorType_CommError - DeviceNoRespond (8316)"}}));
    // The recorder is not cleared, so the count covers the whole run and would show a late timer
    // or a retry reporting a second time.
    scheduler->runFor(200s);
    EXPECT_EQ(recorder->errors().size(), 1u);
}

// The phone number the reader took waits the entry's time on the cardholder,
// then ends once.
TEST_F(PrinterReplyTest, SilentCardholder_PhoneNumber_EndsAfterEntryTime) {
    // The command itself is accepted at once, which leaves only the wait for the cardholder to run
    // out.
    reader->always("823A").answer("023B", 0x00, {});
    recorder->delivered.clear();
    main->startGetPhoneNumber();
    // No error after 100 seconds and one after 160 places the end of the entry time between the
    // two, well past the 30 seconds that suffice for a silent reader.
    scheduler->runFor(100s);
    EXPECT_TRUE(recorder->errors().empty());
    scheduler->runFor(60s);
    EXPECT_EQ(recorder->errors().size(), 1u);
    scheduler->runFor(200s);
    EXPECT_EQ(recorder->errors().size(), 1u);
}

// The card key, print data, VAS data and APDU responses reach the reader and
// the delegate, never a debug line.
TEST_F(PrinterReplyTest, Secrets_DebugLines_NeverCarried) {
    std::vector<std::string> lines;
    EmvDevice3_MainController::setDebugHook([&lines](const std::string& line) { lines.push_back(line); });
    reader->always("8264").answer("0265", 0x00, tlv("DE", "00"));
    main->nfcDataExchange(Value(Dictionary{{"mifareCardKey", "A1B2C3D4E5F6"}}));
    scheduler->runFor(400ms);
    main->sendPrintData(Value(bytesFromHex("C0DE5EC7C0DE5EC7")));
    scheduler->runFor(400ms);
    deliver("0128", tlv("DF8619", "00") + tlv("9F27", "FACEB00C5A17") + tlv("9F2A", "0DDBA11CAFE0"));
    deliver("0255", tlv("DE", "00") + tlv("DF15", "BADC0FFEE900"));
    // These checks make sure the data really went through and that debug lines were written.
    // Otherwise the search below would pass with nothing to search.
    ASSERT_EQ(takenPayloads(*reader, "8264").size(), 1u);
    ASSERT_EQ(takenPayloads(*reader, "8116").size(), 1u);
    ASSERT_EQ(recorder->named("PS_onReturnApduResult:").size(), 1u);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        for (const char* secret : {"A1B2C3D4E5F6", "C0DE5EC7", "FACEB00C5A17", "0DDBA11CAFE0", "BADC0FFEE900"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
}

// A RUVAZ batch of three entries goes out one entry at a time, each after the answer to the one before; the last
// answer brings one result holding every entry's response under its key.
TEST_F(PrinterReplyTest, RuvazBatch_ThreeEntries_SentOneAtATimeOneResult) {
    // Every entry gets its answer at once, and that answer is what releases the next entry.
    reader->always("8234").answer("0235", 0x00, tlv("DF2C", "9000"));
    recorder->delivered.clear();
    // The three values of an entry become DF2E, DF4F and DF2B. For a, "1" is padded to the byte
    // 01, the date fills four bytes and 00A4 two, giving DF2E0101 DF4F0420261217 DF2B0200A4.
    main->ruvazBatchExchangeApdu(Value(Dictionary{
        {"a", platform::Array{Value("1"), Value("20261217"), Value("00A4")}},
        {"b", platform::Array{Value("2"), Value("20261217"), Value("00B0")}},
        {"c", platform::Array{Value("3"), Value("20261217"), Value("00C0")}}}));
    scheduler->runFor(2s);
    std::vector<std::string> apdus;
    // The reader also receives frames of other kinds, so only parsed 8234 commands are collected,
    // in the order they arrived.
    for (const auto& r : reader->received())
        if (r.parsed && r.parsed->commandId == "8234") apdus.push_back(platform::hexFromBytes(r.parsed->data));
    EXPECT_EQ(apdus, (std::vector<std::string>{"DF2E0101DF4F0420261217DF2B0200A4", "DF2E0102DF4F0420261217DF2B0200B0",
                                               "DF2E0103DF4F0420261217DF2B0200C0"}));
    EXPECT_TRUE(recorder->named("PS_onReturnRuvazExchangeApduResult:").empty());
    const auto results = recorder->named("PS_onReturnRuvazBatchExchangeApduResult:");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].record.dictionary(kEmvDevice3_Wrapper_DictData).value(),
              (Dictionary{{"a", "9000"}, {"b", "9000"}, {"c", "9000"}}));
}

}  // namespace
}  // namespace emvtest
