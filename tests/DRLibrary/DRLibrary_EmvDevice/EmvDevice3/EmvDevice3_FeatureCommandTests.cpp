// Device feature commands: the exact payloads the simulated reader takes
// (phone number, print mode and print data blocks, contactless detection
// with VAS merchant data, data exchange, account selection, LEDs), each
// input error (one report, nothing sent), the old-firmware column, and the
// receipt-printer accessory that takes no reader command.
#include "DRLibrary/DRLibrary_CAPK/VASMerchantConfig.h"
#include "EmvDevice3TestSupport.h"

#include <functional>
#include <map>

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using trovix::VASMerchantConfig;

// Builds one merchant entry for a detection request. The tests also use it for entries that must
// be refused, such as an empty merchant ID or the three-digit filter "ABC", so it must go on
// passing its arguments through as given.
std::shared_ptr<VASMerchantConfig> vas(int protocolMode, const std::string& merchant, const std::string& url,
                                       const std::string& filter = "") {
    auto config = std::make_shared<VASMerchantConfig>();
    config->setProtocolMode(protocolMode);
    config->setMerchantID(merchant);
    config->setUrl(url);
    config->setFilter(filter);
    return config;
}

// Fixture with a reader that answers the feature commands used here, a way to capture what a
// single call sends and reports, and a switch to old-firmware products. The legacy recorder lives
// as long as the fixture, so its list of calls grows over a whole test and is not reset by run.
class FeatureCommandTest : public LinkedControllerFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since the answers below are registered on the reader of the
        // linked fixture.
        LinkedControllerFixture::SetUp();
        // Each command is answered, so that the next finds the controller free.
        for (const auto& [command, answer] : std::vector<std::pair<const char*, const char*>>{
                 {"823A", "023B"}, {"8010", "0011"}, {"8108", "0109"}, {"8116", "0117"}, {"8202", "0203"},
                 {"8260", "0261"}, {"8262", "0263"}, {"8264", "0265"}, {"8130", "0131"}, {"8316", "0317"}})
            reader->always(command).answer(answer, 0x00, {});
    }
    // The commands (ID, data) the reader took for one call, and what it reported.
    std::vector<std::pair<std::string, std::string>> run(const std::function<void()>& call, Errors& errors) {
        // Earlier reports are dropped so that the errors returned belong to this call alone.
        recorder->delivered.clear();
        // The reader's list keeps growing during a test, so the old length marks where this call's
        // messages begin.
        const std::size_t before = reader->received().size();
        call();
        // Two seconds of scheduler time let the command go out and its answer come back, which
        // frees the controller for the next call.
        scheduler->runFor(2s);
        errors = recorder->errors();
        std::vector<std::pair<std::string, std::string>> out;
        const auto all = reader->received();
        for (std::size_t i = before; i < all.size(); ++i) {
            if (!all[i].parsed || all[i].parsed->commandId.rfind("8", 0) != 0) continue;  // host acks left out
            // Acknowledgements also have IDs that begin with 8, so the test on the ID lets them
            // through and their table name has to sort them out. Without this line an automatic
            // acknowledgement would count as a second command and break the size checks.
            if (main->getCommandNameByCommandID(all[i].parsed->commandId).rfind("HostAck_", 0) == 0) continue;
            out.emplace_back(all[i].parsed->commandId, hexFromBytes(all[i].parsed->data));
        }
        return out;
    }
    // Makes the controller treat the reader as the given old product and routes legacy operations
    // to the recorder. It can be called again within a test to change the product; the calls
    // recorded so far stay.
    void legacyProduct(const char* id) {
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", id);
        main->setLegacyControllers(legacy);
    }
    std::shared_ptr<RecordingLegacy> legacy = std::make_shared<RecordingLegacy>();
};

// The tlv helper takes its value as hex text, so the items inside a group must be turned back into
// text before they are wrapped.
std::string hexOfItems(const Bytes& items) { return hexFromBytes(items); }

// Each call's exact command and payload on the current protocol.
TEST_F(FeatureCommandTest, Commands_CurrentProtocol_ExactPayloads) {
    // The three entries differ on purpose: mode 1 without a URL, mode 0 with a URL and a filter,
    // and mode 1 with a URL. Mode 0 is the URL mode, where an empty URL is refused; in mode 1 it
    // is allowed.
    platform::Array three{Value(vas(1, "M1", "")), Value(vas(0, "M2", "u", "0A0B")), Value(vas(1, "M3", "x"))};
    // Expected group for one merchant, in the order in which the items must be sent. An empty
    // filter leaves out its tag altogether, but an empty URL still sends DF8612 with length 0.
    // Merchant and URL are given as text and turned into hex, while the filter is hex already.
    auto e6 = [](const std::string& mode, const std::string& merchant, const std::string& filter,
                 const std::string& url, const std::string& position) {
        Bytes inner = tlv("DF8620", mode) + tlv("DF8611", hexOf(merchant));
        if (!filter.empty()) inner = inner + tlv("DF8613", filter);
        return tlv("E6", hexFromBytes(inner + tlv("DF8612", hexOf(url)) + tlv("DF861A", position)));
    };
    // One row for each call: the command ID and the whole payload, compared byte for byte, so the
    // order of the items counts too. Cancelling has no command of its own for each feature: 8010
    // carries the ID of the command to stop, for example DF59 with 823A for the phone number.
    const struct {
        const char* what;
        std::function<void(EmvDevice3_MainController&)> call;
        const char* id;
        Bytes payload;
    } cases[] = {
        {"phone number", [](auto& c) { c.startGetPhoneNumber(); }, "823A", tlv("DF66", "0120")},
        {"cancel phone number", [](auto& c) { c.cancelGetPhoneNumber(); }, "8010", tlv("DF59", "823A")},
        {"print start", [](auto& c) { c.startPrinting(3, 30); }, "8108", tlv("DF19", "03") + tlv("DF62", "0030")},
        {"amount entry",
         [](auto& c) {
             // Numbers given as decimal digits stay readable in the hex: currency 840 becomes 0840
             // and the 30 s time-out becomes 0030, not 001E. DF32 is sent with length 0.
             c.enableInputAmount({{"currencyCode", "840"}, {"currencyExponent", 2}, {"amountInputType", 10},
                                  {"setAmountTimeout", 30}});
         },
         "8202", bytesFromHex("5F2A020840" "5F360102" "DF3200" "DF851E0101" "DF65020030")},
        {"amount entry cancel", [](auto& c) { c.disableInputAmount(); }, "8010", tlv("DF59", "8202")},
        {"nfc with vas 257",
         [](auto& c) {
             // Both time-outs go under the same tag DF60, detection (15) before check card (20),
             // so their order is what tells them apart. VAS mode 257 is sent as 02. The operation
             // mode is written in binary and grows when needed: 1 is the single byte 01, while 258
             // in the next row is 0102.
             c.startNfcDetection({{"nfcOperationMode", 1}, {"vasTerminalMode", 257}, {"nfcCardDetectionTimeout", 15},
                                  {"checkCardTimeout", 20}});
         },
         "8260", tlv("DF60", "0015") + tlv("DF60", "0020") + tlv("DF8361", "01") + tlv("DF8610", "02")},
        {"nfc mode of two bytes", [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 258}}); }, "8260",
         tlv("DF8361", "0102")},
        {"vas merchants",
         [&](auto& c) {
             // VAS mode 260 is sent as 03. The groups follow the order of the array, and the
             // position in DF861A counts from 01, so the third entry carries 03.
             c.startNfcDetection({{"nfcOperationMode", 3}, {"vasTerminalMode", 260}, {"vasMerchantConfigs", three}});
         },
         "8260",
         tlv("DF8361", "03") + tlv("DF8610", "03") + e6("01", "M1", "", "", "01") + e6("00", "M2", "0A0B", "u", "02") +
             e6("01", "M3", "", "x", "03")},
        {"stop nfc", [](auto& c) { c.stopNfcDetection(Value(Dictionary{{"nfcCardRemovalTimeout", 5}})); }, "8262",
         tlv("DF60", "0005")},
        {"data exchange",
         [](auto& c) {
             // The flag 1 becomes the byte 01, and the key text is sent as the six bytes it
             // spells.
             c.nfcDataExchange(Value(Dictionary{{"readNdefRecord", 1}, {"mifareCardKey", "FFFFFFFFFFFF"}}));
         },
         "8264", tlv("DF8358", "01") + tlv("DF8500", "FFFFFFFFFFFF")},
        {"both account-type spellings",
         [](auto& c) {
             // The keys numberOfAccountTypes and numberOfAccounTypes are both read, and neither
             // replaces the other: DF860D appears twice, first with the 2 of the shorter spelling,
             // then with the 3 of the longer one.
             c.enableAccountSelection(Value(
                 Dictionary{{"selectionTimeout", 30}, {"numberOfAccountTypes", 3}, {"numberOfAccounTypes", 2}}));
         },
         "8130", tlv("DF860B", "0030") + tlv("DF860D", "02") + tlv("DF860D", "03")},
        {"account cancel", [](auto& c) { c.disableAccountSelection(); }, "8010", tlv("DF59", "8130")},
        {"led 2 mode 2", [](auto& c) { c.controlLED({{"ledIndex2", Dictionary{{"mode", 2}}}}); }, "8316",
         tlv("E5", hexOfItems(tlv("DF8614", "01") + tlv("DF8615", "02")))},
        {"led timing",
         [](auto& c) {
             // LED times are binary, unlike the time-outs above: 300 becomes 012C and 10 becomes
             // 000A. The duration stands outside the E5 group because it is given beside the LED
             // entries, not inside one. LED numbers are sent counting from 0, so ledIndex1 goes
             // out as 00 and ledIndex2 as 01.
             c.controlLED({{"duration", 300},
                           {"ledIndex1", Dictionary{{"mode", 3}, {"flashOnInterval", 5}, {"flashOffInterval", 10}}}});
         },
         "8316",
         tlv("DF8616", "012C") + tlv("E5", hexOfItems(tlv("DF8614", "00") + tlv("DF8615", "03") +
                                                      tlv("DF8617", "0005") + tlv("DF8618", "000A")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Errors errors;
        const auto sent = run([&] { c.call(*main); }, errors);
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, c.id);
        EXPECT_EQ(sent[0].second, hexFromBytes(c.payload));
    }
    // The flag still holds after the rows that follow the print start, cancels of other features
    // among them.
    EXPECT_TRUE(main->isPrintingMode());
}

// Every data-exchange key goes under its tag, its hex value unchanged (in any
// order): the card's keys in one call, the DesFire file's in another.
TEST_F(FeatureCommandTest, NfcDataExchange_EveryKey_ItsTag) {
    using Tags = std::map<std::string, Bytes>;
    // Two inputs are needed because the card and DesFire keys share tags: data length, command and
    // command data go under DF8506, DF8509 and DF850A in both. Reading and writing a record in one
    // call is refused too, so each input has one of the two. The second shows that readNdefRecord
    // 0 is sent as 00 and not treated as absent.
    const struct {
        const char* what;
        Dictionary input;
        Tags tags;
    } cases[] = {
        {"card",
         Dictionary{{"writeNdefRecord", "D101"}, {"mifareCardKey", "A0A1A2A3A4A5"}, {"mifareCardBlockNumber", "04"},
                    {"mifareCardKeyNumber", "01"}, {"mifareCardDataLength", "10"}, {"mifareCardCommand", "30"},
                    {"mifareCardCommandData", "0102"}},
         Tags{{"DF8359", bytesFromHex("D101")}, {"DF8500", bytesFromHex("A0A1A2A3A4A5")},
              {"DF8501", bytesFromHex("04")}, {"DF8502", bytesFromHex("01")}, {"DF8506", bytesFromHex("10")},
              {"DF8509", bytesFromHex("30")}, {"DF850A", bytesFromHex("0102")}}},
        {"desfire file",
         Dictionary{{"readNdefRecord", 0}, {"mifareDesFireCardAID", "F00001"}, {"mifareDesFireCardFID", "02"},
                    {"mifareDesFireCardFileOffset", "000010"}, {"mifareDesFireCardDataLength", "20"},
                    {"mifareDesFireCardCommand", "BD"}, {"mifareDesFireCardCommandData", "0304"}},
         Tags{{"DF8358", bytesFromHex("00")}, {"DF8503", bytesFromHex("F00001")}, {"DF8504", bytesFromHex("02")},
              {"DF8505", bytesFromHex("000010")}, {"DF8506", bytesFromHex("20")}, {"DF8509", bytesFromHex("BD")},
              {"DF850A", bytesFromHex("0304")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Errors errors;
        const auto sent = run([&] { main->nfcDataExchange(Value(c.input)); }, errors);
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, "8264");
        const Bytes payload = bytesFromHex(sent[0].second);
        EXPECT_EQ(SimulatedPayloadCodec::parseTlv(payload), c.tags);
        // Each tag once: the items fill the payload exactly.
        std::size_t itemBytes = 0;
        // The map would hide a tag that was sent twice, so the sizes are added up as well. DF8501
        // with the value 04, for instance, takes three tag bytes, one length byte and one value
        // byte, five in all.
        for (const auto& [tag, value] : c.tags) itemBytes += SimulatedPayloadCodec::tlv(tag, value).size();
        EXPECT_EQ(itemBytes, payload.size());
    }
}

// A deferred feature request is replayed by its name with its record.
TEST_F(FeatureCommandTest, Replay_ByName_SendsTheCommand) {
    Errors errors;
    // The record carries the two arguments under IntValue1 and IntValue2, so 2 and 9 must come out
    // as DF19 02 and DF62 0009, as from a direct call.
    auto sent = run([&] { EXPECT_TRUE(main->performOperationByName("startPrinting", Dictionary{
                              {trovix::kEmvDevice3_Wrapper_IntValue1, 2}, {trovix::kEmvDevice3_Wrapper_IntValue2, 9}})); },
                    errors);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, hexFromBytes(tlv("DF19", "02") + tlv("DF62", "0009")));
    sent = run([&] { EXPECT_TRUE(main->performOperationByName("controlLED", Dictionary{{"ledIndex1", Dictionary{{"mode", 1}}}})); },
               errors);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "8316");
    // Spelled with a colon and given no record, the name is not carried out: the call returns
    // false, sends nothing and reports no error.
    EXPECT_TRUE(run([&] { EXPECT_FALSE(main->performOperationByName("startPrinting:", std::nullopt)); }, errors).empty());
    EXPECT_TRUE(errors.empty());
}

// Each input error: its number and text, and nothing sent.
TEST_F(FeatureCommandTest, Commands_InputErrors_ReportedNothingSent) {
    // One more than the ten allowed. The entries themselves are valid, so the count is the one
    // thing that can be refused.
    platform::Array eleven(11, Value(vas(1, "M", "")));
    const struct {
        const char* what;
        std::function<void(EmvDevice3_MainController&)> call;
        // The number depends on the kind of mistake, not just on the field. VAS mode 258 is a
        // known value used with the wrong operation mode and gives 50, while 261 is outside the
        // table and gives 52. A wrong container for the currency characters gives 53.
        long long type;
        std::string message;
    } cases[] = {
        {"no operation mode", [](auto& c) { c.startNfcDetection({{"vasTerminalMode", 257}}); }, 50,
         "Missing nfcOperationMode"},
        {"vas mode 258 outside mode 3", [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 1}, {"vasTerminalMode", 258}}); },
         50, "Invalid vasTerminalMode"},
        {"vas mode out of table", [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasTerminalMode", 261}}); },
         52, "Invalid vasTerminalMode"},
        {"configs not an array", [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasMerchantConfigs", 1}}); },
         50, "Invalid vasMerchantConfigs"},
        {"eleven configs", [&](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasMerchantConfigs", eleven}}); },
         50, "Invalid vasMerchantConfigs - Do not accept more than 10 vasMerchantConfig"},
        {"not a config",
         [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasMerchantConfigs", platform::Array{Value("M")}}}); },
         50, "Invalid VASMerchantConfig class"},
        {"url mode without url",
         [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasMerchantConfigs", platform::Array{Value(vas(0, "M", ""))}}}); },
         50, "Invalid url - url length cannot empty for url mode"},
        {"empty merchant",
         [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasMerchantConfigs", platform::Array{Value(vas(1, "", ""))}}}); },
         50, "Invalid merchantID - merchantID cannot be empty"},
        {"odd filter",
         [](auto& c) { c.startNfcDetection({{"nfcOperationMode", 3}, {"vasMerchantConfigs", platform::Array{Value(vas(1, "M", "", "ABC"))}}}); },
         50, "Invalid filter - Invalid hex string format"},
        {"read and write", [](auto& c) { c.nfcDataExchange(Value(Dictionary{{"readNdefRecord", 1}, {"writeNdefRecord", "00"}})); },
         50, "ErrorType_InvalidInput: Do not support read and write at the same time."},
        {"odd card key", [](auto& c) { c.nfcDataExchange(Value(Dictionary{{"mifareCardKey", "FFFFFFFFFFF"}})); }, 50,
         "ErrorType_InvalidInput: Invalid hex string format of mifareCardKey."},
        {"card key not text", [](auto& c) { c.nfcDataExchange(Value(Dictionary{{"mifareCardBlockNumber", 4}})); }, 50,
         "ErrorType_InvalidInput: Invalid hex string format of mifareCardBlockNumber."},
        {"print data not hex", [](auto& c) { c.sendPrintData(Value("receipt")); }, 50, "Invalid print data"},
        {"account types not a number",
         [](auto& c) { c.enableAccountSelection(Value(Dictionary{{"numberOfAccountTypes", "three"}})); }, 50,
         "Invalid numberOfAccountTypes"},
        {"led without mode", [](auto& c) { c.controlLED({{"ledIndex3", Dictionary{{"duration", 1}}}}); }, 50,
         "Missing mode input in ledIndex3 dictionary"},
        {"led mode 4", [](auto& c) { c.controlLED({{"ledIndex2", Dictionary{{"mode", 4}}}}); }, 52,
         "ErrorType_InvalidInput_InputValueOutOfRange: Unknown LEDMode."},
        {"amount entry with bad characters", [](auto& c) { c.enableInputAmount({{"currencyCharacters", 158}}); }, 53,
         "currencyCharacters is not class of NSArray/NSMutableArray."},
        {"print data too long",
         [](auto& c) { c.sendPrintData(Value(Bytes(512 * 256 + 1, 0x20))); }, 52,
         "Invalid print data length - at most 131072 bytes"},
    };
    // The last row is one byte over the limit: 512 * 256 + 1 = 131073. Blocks hold 512 bytes and
    // their numbers are sent as one byte, so 256 blocks, numbered 0 to 255, are the most that can
    // be named.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Errors errors;
        EXPECT_TRUE(run([&] { c.call(*main); }, errors).empty());
        // Comparing the whole list also shows that the check stops at the first mistake and
        // reports once.
        EXPECT_EQ(errors, (Errors{{c.type, c.message}}));
    }
}

// Print data of 1,300 bytes is kept as three blocks and block 0 goes first;
// empty data sends nothing.
TEST_F(FeatureCommandTest, SendPrintData_ThreeBlocks_FirstSent) {
    // Frames large enough that a block of print data goes as one.
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 1024);
    // 1300 bytes split into 512, 512 and 276.
    Bytes receipt(1300);
    for (std::size_t i = 0; i < receipt.size(); ++i) receipt[i] = static_cast<std::uint8_t>(i);
    Errors errors;
    const auto sent = run([&] { main->sendPrintData(Value(receipt)); }, errors);
    EXPECT_TRUE(errors.empty());
    // The set-up answers this command with an empty 0117, and within the two seconds of the run
    // block 1 does not follow.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "8116");
    const Bytes first(receipt.begin(), receipt.begin() + 512);
    // DF8222 is the number of this block and DF8223 the number of the last one, both counted from
    // 0, so three blocks give 00 and 02.
    EXPECT_EQ(sent[0].second, hexFromBytes(tlv("DF8222", "00") + tlv("DF8223", "02") + tlv("DF1C", hexFromBytes(first))));
    const auto blocks = tempData().printerCommandDataDict().array("Printer_xByteDataStringArray").value();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].ifBytes()->size(), 512u);
    // The last block keeps its true length of 276 bytes; it is not padded to 512.
    EXPECT_EQ(*blocks[2].ifBytes(), Bytes(receipt.begin() + 1024, receipt.end()));
    EXPECT_TRUE(run([&] { main->sendPrintData(Value(Bytes{})); }, errors).empty());
    EXPECT_TRUE(errors.empty());
}

// Old firmware: what goes to the legacy controller, what is refused, what is left alone. A request the legacy
// protocol has no command for is refused, so it still ends; cancels and the print set-up have nothing to end.
TEST_F(FeatureCommandTest, Commands_OldFirmware_LegacyColumn) {
    Errors errors;
    // The first product has no legacy command for the calls below. They end in one of two ways:
    // requests that someone waits on report error 60, while cancels and the print set-up stay
    // silent.
    legacyProduct("ProductID_OldFW_ZodIdiza");
    const std::string ziPrinter = "ErrorType_CommandNotAvailable: ZodIdiza do not support printer function.";
    EXPECT_TRUE(run([&] { main->sendPrintData(Value(Bytes{1, 2})); }, errors).empty());
    EXPECT_EQ(errors, (Errors{{60, ziPrinter}}));
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { main->cancelGetPhoneNumber(); }, [&] { main->disableInputAmount(); },
             [&] { main->startPrinting(1, 30); }}) {
        EXPECT_TRUE(run(call, errors).empty());
        EXPECT_TRUE(errors.empty());
    }
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { main->startNfcDetection({{"nfcOperationMode", 1}}); }, [&] { main->controlLED({}); },
             [&] { main->nfcDataExchange(Value(Dictionary{})); }, [&] { main->stopNfcDetection(Value()); },
             [&] { main->startGetPhoneNumber(); }, [&] { main->enableInputAmount({{"currencyCode", "840"}}); },
             [&] { main->enableAccountSelection(Value(Dictionary{})); }}) {
        EXPECT_TRUE(run(call, errors).empty());
        EXPECT_EQ(errors, (Errors{{60, "Device not support this function"}}));
    }
    // Refused and ignored calls alike must stop before the legacy controller. The empty list is
    // also the starting point for the count of five below.
    EXPECT_TRUE(legacy->calls.empty());

    // The second product does have legacy commands, so the same calls are now passed on.
    legacyProduct("ProductID_OldFW_ZodeRer");
    main->startGetPhoneNumber();
    main->cancelGetPhoneNumber();
    main->disableInputAmount();
    main->enableInputAmount({{"currencyCode", "840"}});
    // Exactly 512 bytes, the largest receipt this product takes.
    main->sendPrintData(Value(Bytes(512, 0x41)));
    // The order must match the calls above. Print data shows up under an operation name of its
    // own, not as sendPrintData.
    EXPECT_EQ(legacy->operations(),
              (std::vector<std::string>{"startGetPhoneNumber", "cancelGetPhoneNumber", "disableInputAmount",
                                        "enableInputAmount:", "ZR0_sendPrintData:"}));
    // A receipt longer than the old protocol's one block is refused, not cut.
    EXPECT_TRUE(run([&] { main->sendPrintData(Value(Bytes(513, 0x41))); }, errors).empty());
    EXPECT_EQ(errors, (Errors{{52, "Invalid print data length - ZodeRer prints at most 512 bytes of data"}}));
    // Still five: the receipt of 513 bytes was refused before it reached the legacy controller.
    EXPECT_EQ(legacy->calls.size(), 5u);
}

// A receipt printer on the classic link: every reader command is refused,
// connecting it reports the classic connection without a start-up command.
TEST_F(FeatureCommandTest, ProPrinter_Connected_RefusesReaderCommands) {
    // The link flag and the accessory object together stand for a connected printer, and both are
    // set before the first call.
    accessory->connected = true;
    accessory->eaAccessory = std::make_shared<platform::Accessory>("Printer", std::vector<std::string>{}, 7,
                                                                   std::string(), "SPR20", "");
    Errors errors;
    EXPECT_TRUE(run([&] { main->startGetPhoneNumber(); }, errors).empty());
    EXPECT_EQ(errors, (Errors{{60, "ErrorType_CommandNotAvailable (RevazoZudav 01)"}}));

    // The refusal above is still in the recorder and would otherwise appear in the list of names
    // below.
    recorder->delivered.clear();
    main->onBTControllerBTConnected(Value());
    scheduler->runFor(300ms);
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"PS_onBTv2Connected:"}));
    // Nothing was written to the accessory, so the connection was reported without any exchange
    // with the printer.
    EXPECT_TRUE(accessory->writes.empty());

    // Disconnecting closes it at once: no forced-disconnect request.
    trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 2);
    main->disconnectBTv2();
    // Long enough for a queued request to reach the accessory if there were one.
    scheduler->runFor(1s);
    EXPECT_TRUE(accessory->writes.empty());
    // With no request to wait for, the controller ends in the state it has without a link.
    EXPECT_EQ(main->getEmvDevice3_MainControllerState(), EmvDevice3_MainController::kState_CommLinkUninitialized);
    accessory->connected = false;
}

}  // namespace
}  // namespace emvtest
