// The facade's instances and state queries, its requests on the wire
// against the simulated reader, the input rules and refusals of the
// requests it builds, the requests whose commands are not available yet,
// and the debug log's redaction.
#include "ZAZezovaControllerTestSupport.h"

#include "DRLibrary/DRLibrary_CAPK/VASMerchantConfig.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"
#include "Platform/Graphics/Image.h"
#include "Simulators/SimulatedDeviceInformation.h"

namespace facadetest {
namespace {

using emvtest::tlv;
using emvtest::operator+;

using emvtest::tempData;
using trovix::EmvDevice3_MainController;
using simulators::SimulatedPayloadCodec;
using trovix::kEmvDevice3_Wrapper_EnumValue1;
using trovix::kEmvDevice3_Wrapper_IntValue1;
using trovix::kEmvDevice3_Wrapper_StringData1;

// Plain substring search over hex or log text. A match may start at any character, so an item such
// as "DF200101" should carry tag, length and value together to be telling, and an empty item would
// be found in anything.
bool has(const std::string& data, const std::string& item) { return data.find(item) != std::string::npos; }

using FacadeTest = FacadeFixture;
using FacadeWireTest = LinkedFacadeFixture;

// Making an instance directly gives the primary one again, with debug logging switched off.
TEST_F(FacadeTest, Create_Direct_PrimaryInstanceDebugOff) {
    // Switched on first, so that the NO read at the end shows that create() resets the flag rather
    // than that it was off already.
    facade->setDebugLogEnabled(true);
    auto made = ZAZezovaController::create();
    // Shared pointers compare by address: create() hands back the very object sharedController()
    // returns, so settings changed through one are seen through the other.
    EXPECT_EQ(made, ZAZezovaController::sharedController());
    EXPECT_NE(made, ZAZezovaController::sharedController2());
    EXPECT_FALSE(made->isDebugLogEnabled());
}

// Each instance keeps its own delegate; the protocol controller reports to the one that last set a delegate.
TEST_F(FacadeTest, TwoInstances_OwnDelegates_ControllerReportsToLastSetter) {
    auto second = ZAZezovaController::sharedController2();
    auto other = std::make_shared<RecordingFacadeDelegate>();
    // The last setDelegate() wins: from here the protocol controller reports to the second
    // instance, although the first still returns its own delegate.
    second->setDelegate(other);
    EXPECT_EQ(facade->delegate(), delegate);
    EXPECT_EQ(second->delegate(), other);
    main->TriggerCallback_onError(50, "first");
    // Reports are queued, so the first error has to be delivered before the delegate changes hands
    // again; otherwise the test would no longer show which setter was in force when it was raised.
    scheduler->runUntilIdle();
    // Setting the same delegate again is enough to take the reports back. The value does not
    // change; the call itself re-registers the instance.
    facade->setDelegate(delegate);
    main->TriggerCallback_onError(50, "second");
    scheduler->runUntilIdle();
    // Exactly one call on each side shows that a report goes to one instance and is not sent to
    // both.
    ASSERT_EQ(other->calls.size(), 1u);
    EXPECT_EQ(other->calls[0].args[1], Value("first"));
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].args[1], Value("second"));
}

// The state while printing reads as CommLinkUninitialized; the audio-detect flag is NO until set.
TEST_F(FacadeTest, StateAndFlags_PrintingAndDefaults) {
    // The state is forced on the protocol controller, because the facade only translates it.
    // Printing has no reading of its own here, while WaitingForResponse keeps its name.
    main->updateControllerState("test", EmvDevice3_MainController::kState_Printing);
    EXPECT_EQ(facade->getZAZezovaControllerState(), trovix::ZAZezovaControllerState_CommLinkUninitialized);
    main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse);
    EXPECT_EQ(facade->getZAZezovaControllerState(), trovix::ZAZezovaControllerState_WaitingForResponse);
    EXPECT_FALSE(facade->isDetectAudioDevicePlugged());
    facade->setDetectAudioDevicePlugged(true);
    EXPECT_TRUE(facade->isDetectAudioDevicePlugged());
    // The facade's setter also reaches the protocol controller, whose detectDeviceChange() then
    // follows the flag.
    EXPECT_TRUE(main->detectDeviceChange());
    EXPECT_EQ(facade->getApiVersion(), "3.4.1");
    EXPECT_EQ(ZAZezovaController::getIntegratedApiVersion(), (Dictionary{{"ZAZezova", "3.4.1"}}));
    EXPECT_TRUE(ZAZezovaController::validateZAZezovaController({{"otaControllerName", "ZAZezovaOTAController_1.0.0"}}));
    // An empty dictionary is refused, so validation needs at least some entry to match; the single
    // OTA controller entry above is sufficient.
    EXPECT_FALSE(ZAZezovaController::validateZAZezovaController({}));
}

// Over Bluetooth LE the connection mode is None until the reader has been identified, then Bluetooth.
TEST_F(FacadeWireTest, ConnectionMode_BTv4_NoneUntilConnectedThenBluetooth) {
    // This flag in the shared temporary data decides whether the reader counts as identified.
    // Changing it alone, with the link untouched, moves the answer from None to Bluetooth.
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_IsInitCompleted", false);
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_None);
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_IsInitCompleted", true);
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_Bluetooth);
    // Communication mode 2 is also reported as Bluetooth. The completed flag is still set from the
    // step above, so only the mode differs.
    trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 2);
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_Bluetooth);
}

// The facade over the protocol controller with nothing connected: the link comes up through the facade's own
// connect request.
class FacadeLinkTest : public emvtest::LinkFixture {
protected:
    // Uses the shared primary instance with a fresh recording delegate for each test. The queue is
    // drained last, so that anything the setup posted runs before the test body starts looking at
    // calls.
    void SetUp() override {
        LinkFixture::SetUp();
        facade = ZAZezovaController::sharedController();
        delegate = std::make_shared<RecordingFacadeDelegate>();
        facade->setDelegate(delegate);
        scheduler->runUntilIdle();
    }
    // The process-wide primary instance, not one made for this test: what a test sets on it is
    // seen by other holders of sharedController().
    std::shared_ptr<ZAZezovaController> facade;
    // Kept here so that the test can read the recorded calls after the facade has made them.
    std::shared_ptr<RecordingFacadeDelegate> delegate;
};

// A Bluetooth LE link that is up but whose reader has not answered Init reads as None; once the controller reports
// the reader connected, Bluetooth.
TEST_F(FacadeLinkTest, ConnectionMode_BTv4BeforeAndAfterInit_NoneThenBluetooth) {
    auto reader = simulators::SimulatedPayloadReader::make(environment);  // Init acknowledged, not answered
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_None);
    // The reader's identifier is passed as the UUID with a connect timeout of 10. The test then
    // advances one second, enough for the link to come up and Init to go out.
    facade->connectBTv4withUUID(Value(reader->device()->identifier()), 10);
    scheduler->runFor(1s);
    // Proves that the link is really up. Without it, the None below could just as well mean that
    // nothing had connected.
    ASSERT_EQ(reader->receivedCommandIds().size(), 1u);  // Init
    // The communication mode is already 3 while the connection mode still reads None: the first
    // follows the link, the second waits for the reader's Init answer.
    EXPECT_EQ(facade->getCurrentCommMode(), 3);
    EXPECT_TRUE(delegate->named(Op::onBTConnected_).empty());
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_None);

    // The answer is sent by hand and not scripted, which keeps the span between acknowledgement
    // and answer open long enough to query the facade in it.
    simulators::SimulatedPayloadReader::Answer initAnswer;
    initAnswer.commandId = "5001";
    initAnswer.data = tlv("D3", "30353030");
    reader->send(initAnswer);
    scheduler->runFor(1s);
    ASSERT_EQ(delegate->named(Op::onBTConnected_).size(), 1u);
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_Bluetooth);
}

// The requests the facade fills in, as the reader receives them.
TEST_F(FacadeWireTest, FilledInRequests_OnTheWire_TagsAsExpected) {
    // One row of the table: the request to make, the command id it must produce, hex fragments its
    // payload must hold and fragments it must not.
    struct Case {
        const char* what;
        std::function<void(ZAZezovaController&)> request;
        const char* commandId;
        std::vector<std::string> items;
        std::vector<std::string> absent;
    };
    // Each fragment is tag, length and value: DF0E0103 is tag DF0E, length 01, value 03. The DF0E
    // value tells the card checks apart: 03 for the plain call, 01 for a swipe, 05 when a
    // dictionary names no mode. For startEmv only option 1 gives DF200101; both 2 and 0 give
    // DF200100, so any change to that mapping shows in the last two rows.
    const std::vector<Case> cases = {
        {"checkCard", [](ZAZezovaController& f) { f.checkCard(); }, "8100", {"DF0E0103", "DF60020120"}, {}},
        {"startSwipe", [](ZAZezovaController& f) { f.startSwipe(); }, "8100", {"DF0E0101", "DF60020120"}, {}},
        {"checkCard: without mode", [](ZAZezovaController& f) { f.checkCard(Dictionary{}); }, "8100", {"DF0E0105"}, {}},
        {"startEmv: 1", [](ZAZezovaController& f) { f.startEmv(1); }, "8200",
         {"DF200101", "DF60020030", "DF65020030", "DF64020030", "DF68020030", "DF67020030"}, {}},
        {"startEmv: 2", [](ZAZezovaController& f) { f.startEmv(2); }, "8200", {"DF200100"}, {"DF200101"}},
        {"startEmv: 0", [](ZAZezovaController& f) { f.startEmv(0); }, "8200", {"DF200100"}, {"DF200101"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader keeps earlier commands and several rows share an id, so the check is for one
        // more than before. The second row with 8100, for instance, starts with at least one
        // already taken.
        const auto before = taken(c.commandId).size();
        c.request(*facade);
        scheduler->runFor(300ms);
        const auto data = taken(c.commandId);
        // Must stop the test on a mismatch, since the lines below read data.back(), which is
        // undefined on an empty list and would be an older row's payload if nothing new had
        // arrived.
        ASSERT_EQ(data.size(), before + 1);
        for (const auto& item : c.items) EXPECT_TRUE(has(data.back(), item)) << data.back() << " lacks " << item;
        // Looks for the opposite value of the same tag, so a payload carrying both would fail as
        // well.
        for (const auto& item : c.absent) EXPECT_FALSE(has(data.back(), item)) << data.back();
        // Brings the shared controller back to rest between rows. The order matters: the cancel is
        // sent, its exchange is given time to run out, and only then are timer and temporary data
        // reset and the state forced to Idle, so that nothing late from this row reaches the next
        // request.
        main->cancelCheckCard();
        scheduler->runFor(5s);  // the cancel's own exchange ends unanswered
        main->ResetTimerAndResetTempData();
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    }
}

// A scripted card check: the reader waits, then returns a swiped card; the facade delivers both in its numbering.
TEST_F(FacadeWireTest, CheckCard_ScriptedSwipe_DeliveredAsSwipedCard) {
    // The script must be in place before the request goes out. One 8100 command draws two answers,
    // 0101 while the reader waits and 0102 with the result, and each one becomes a delegate call
    // of its own.
    reader->onPayload("8100")
        .answer("0101", 0x00, tlv("DF0E", "01"))
        .answer("0102", 0x00,
                tlv("DF50", "02") + tlv("DF41", "0200D81054133344442403FFFF9876543210E000012024051714030201"));
    facade->startSwipe();
    scheduler->runFor(1s);
    // Confirms that both scripted answers were used, so a missing delegate call below would be the
    // facade's doing and not the reader's.
    EXPECT_TRUE(reader->scriptDone());
    ASSERT_EQ(delegate->named(Op::onWaitingForCard_).size(), 1u);
    const auto result = delegate->named(Op::onReturnCheckCardResult_cardData_);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].onMainQueue);
    // Enumerations travel in a Value as plain numbers, hence the cast. The expected number is the
    // facade's own, not the protocol controller's.
    EXPECT_EQ(result[0].args[0], Value(static_cast<unsigned>(trovix::ZAZezovaCheckCardResult_SwipedCard)));
    // In the DF41 data the leading digits 541333 and the last four 4444 lie side by side. The
    // record puts six X between them: 6 + 6 + 4 gives 16 characters.
    EXPECT_EQ(result[0].args[1].ifDictionary()->textOr("maskedPAN"), "541333XXXXXX4444");
}

// The reader's device information reaches onReturnDeviceInfo: as the decoded record.
TEST_F(FacadeWireTest, GetDeviceInfo_ScriptedTags_DecodedRecordDelivered) {
    // Has the simulated reader answer with the same standard tags that the expected record is
    // built from below.
    simulators::SimulatedDeviceInformation::script(*reader);
    facade->getDeviceInfo();
    scheduler->runFor(1s);
    const auto info = delegate->named(Op::onReturnDeviceInfo_);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0].onMainQueue);
    // Rebuilds the decoder's input from the tag list, with values turned into hex text.
    Dictionary tags;
    for (const auto& tag : simulators::SimulatedDeviceInformation::standardTags())
        tags.set(tag.tagHex, platform::hexFromBytes(tag.value));
    // Comparing with the decoder's own output shows that the facade passes the record on
    // unchanged. It would not notice a decoding error, which is why some fields are also checked
    // against fixed text below.
    EXPECT_EQ(info[0].args[0], Value(trovix::EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(tags)));
    const Dictionary* got = info[0].args[0].ifDictionary();
    EXPECT_EQ(got->textOr("batteryLevel"), "0.559");
    EXPECT_EQ(got->textOr("batteryPercentage"), "87");
    EXPECT_EQ(got->textOr("serialNumber"), "123");
    // contains() tells a missing key from an empty one; textOr() alone would not show that
    // difference.
    EXPECT_FALSE(got->contains("firmwareID"));
}

// The records the facade builds from its input, in global values.
TEST_F(FacadeTest, RequestRecords_InputRules_GlobalValues) {
    // The facade's numbers are translated to global ones: transaction type 6 becomes 108. An empty
    // glyph list is replaced by a list with one default, 186.
    const auto amount = facade->amountRequest({{"transactionType", 6}, {"currencyCharacters", Array{}}});
    ASSERT_TRUE(amount);
    EXPECT_EQ(*amount->get("currencyCharacters"), Value(Array{Value(186)}));
    EXPECT_EQ(*amount->get("transactionType"), Value(108));
    // Card checks use another default glyph than amounts, 184 in place of 186, and a request
    // without checkCardMode is given 226.
    const auto card = facade->convertZAZezovaEnumToGlobalEnum({{"currencyCharacters", Array{}}});
    ASSERT_TRUE(card);
    EXPECT_EQ(*card->get("currencyCharacters"), Value(Array{Value(184)}));
    EXPECT_EQ(*card->get("checkCardMode"), Value(226));
    // An entry without elements counts as empty for amounts and card checks alike.
    for (const Value& none : {Value(""), Value(Dictionary{}), Value()}) {
        // The transaction type is supplied because amounts are refused without it; card checks
        // need no such entry.
        const auto a = facade->amountRequest({{"transactionType", 0}, {"currencyCharacters", none}});
        const auto c = facade->convertZAZezovaEnumToGlobalEnum({{"currencyCharacters", none}});
        ASSERT_TRUE(a && c);
        EXPECT_EQ(*a->get("currencyCharacters"), Value(Array{Value(186)}));
        EXPECT_EQ(*c->get("currencyCharacters"), Value(Array{Value(184)}));
    }

    // The presence of apduLength decides, not its value: a length of 0 is still passed on and
    // selects 5, while leaving the key out drops the integer entry and selects 6.
    EXPECT_EQ(ZAZezovaController::apduRequest({{"apdu", "00A4"}, {"apduLength", 0}}),
              (Dictionary{{kEmvDevice3_Wrapper_StringData1, "00A4"}, {kEmvDevice3_Wrapper_IntValue1, 0},
                          {kEmvDevice3_Wrapper_EnumValue1, 5}}));
    EXPECT_EQ(ZAZezovaController::apduRequest({{"apdu", "00A4"}}),
              (Dictionary{{kEmvDevice3_Wrapper_StringData1, "00A4"}, {kEmvDevice3_Wrapper_EnumValue1, 6}}));
    // Without "apdu" there is no record at all, whatever else was given. The caller gets an empty
    // result and, as the end of this test shows, no error is reported.
    EXPECT_FALSE(ZAZezovaController::apduRequest({{"apduLength", 4}}));

    // Unlike amounts, this request gets no default glyph: with nothing given, only the input type
    // 9 is filled in.
    EXPECT_EQ(facade->enableInputAmountRequest({}), (Dictionary{{"amountInputType", 9}}));
    // Given values are translated: input type 4 becomes 13, and glyph 0 becomes 158 inside the
    // list, element by element.
    EXPECT_EQ(facade->enableInputAmountRequest({{"amountInputType", 4}, {"currencyCharacters", Array{Value(0)}}}),
              (Dictionary{{"amountInputType", 13}, {"currencyCharacters", Array{Value(158)}}}));
    // Mode 3 and option 1 are accepted here, while 4 and 2 are refused in the refusal table: these
    // rows sit right at the upper limits.
    EXPECT_EQ(facade->nfcDetectionRequest({{"vasTerminalMode", 3}}), (Dictionary{{"vasTerminalMode", 260}}));
    EXPECT_EQ(facade->displayPromptRequest({{"option", 1}}), (Dictionary{{"option", 271}}));
    // Reports are queued, so the queue has to run before an empty call list means anything.
    // Building a valid record neither reports nor forwards.
    scheduler->runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
}

// The facade's own refusals: its error type and text on the main queue after the call returned, nothing forwarded.
TEST_F(FacadeTest, Refusals_BadInput_ErrorAfterReturnNothingForwarded) {
    // One row of the table: a request with bad input, and the error type and exact text expected
    // for it.
    struct Case {
        const char* what;
        std::function<void(ZAZezovaController&)> request;
        trovix::ZAZezovaErrorType type;
        const char* message;
    };
    // The glyph rule differs between requests. Text with content and numbers are refused by
    // amounts and card checks, which take an empty text as "use the default"; enableInputAmount
    // refuses even the empty text. Values outside a range get their own error type, apart from the
    // general InvalidInput. setAmount also answers false at once, before its error is delivered.
    const std::vector<Case> cases = {
        {"setAmount: without transactionType",
         [](ZAZezovaController& f) { EXPECT_FALSE(f.setAmount({{"amount", "1.00"}})); },
         trovix::ZAZezovaErrorType_InvalidInput, "Missing transactionType input"},
        {"setAmount: glyphs not a list",
         [](ZAZezovaController& f) { EXPECT_FALSE(f.setAmount({{"transactionType", 0}, {"currencyCharacters", "USD"}})); },
         trovix::ZAZezovaErrorType_InvalidInput, "Invalid currencyCharacters"},
        {"checkCard: glyphs not a list", [](ZAZezovaController& f) { f.checkCard({{"currencyCharacters", 5}}); },
         trovix::ZAZezovaErrorType_InvalidInput, "Invalid currencyCharacters"},
        {"enableInputAmount: glyphs not a list",
         [](ZAZezovaController& f) { f.enableInputAmount({{"currencyCharacters", ""}}); },
         trovix::ZAZezovaErrorType_InvalidInput, "Invalid currencyCharacters"},
        {"startNfcDetection: mode 4", [](ZAZezovaController& f) { f.startNfcDetection({{"vasTerminalMode", 4}}); },
         trovix::ZAZezovaErrorType_InvalidInput_InputValueOutOfRange, "Invalid vasTerminalMode"},
        {"displayPrompt: option 2", [](ZAZezovaController& f) { f.displayPrompt({{"option", 2}}); },
         trovix::ZAZezovaErrorType_InvalidInput_InputValueOutOfRange, "Invalid option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The delegate is shared by all rows, so the previous row's error has to go before the
        // count of one can hold.
        delegate->calls.clear();
        c.request(*facade);
        EXPECT_TRUE(delegate->calls.empty());  // not before the call has returned
        scheduler->runUntilIdle();
        ASSERT_EQ(delegate->calls.size(), 1u);  // and no report of a forwarded request
        EXPECT_TRUE(delegate->calls[0].onMainQueue);
        // Compares the whole argument list: error type first, then the text, and nothing more.
        EXPECT_EQ(delegate->calls[0].args, (std::vector<Value>{en(c.type), c.message}));
    }
    delegate->calls.clear();
    // A length alone does not make a request. This refusal is silent, unlike the rows above, and
    // that silence is part of the behaviour callers see.
    facade->sendApdu({{"apduLength", 2}});  // no "apdu": nothing at all
    scheduler->runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
}

// The printer-data requests answer the builder's command bytes; a failed build answers empty with its error.
TEST_F(FacadeTest, PrinterData_Forwarded_BuilderBytes) {
    EXPECT_EQ(platform::hexFromBytes(facade->getBarcodeCommand(Dictionary{{"barcodeType", "39"}, {"barcodeDataString", "abc"}})),
              "1D6B21285000E071F8FC70381C7E3F1C0A");
    // The text is carried as two-byte units, high byte first: "abc" is 0061 0062 0063. That makes
    // six bytes, which fits the 0600 ahead of them read low byte first.
    EXPECT_EQ(platform::hexFromBytes(facade->getUnicodeCommand(Value("abc"))), "1C550600006100620063");
    // Four pixels of four bytes each, all fully white and opaque.
    Bytes white(4 * 4, 0xFF);
    // Read beside the next case, the bytes after the width 0400 fit run lengths that start with
    // white: 04 is four white pixels. The two-pixel image below gives 00 01 01, no white, one
    // black, one white.
    EXPECT_EQ(platform::hexFromBytes(facade->getImageCommand(Value(platform::Image::imageWithRGBAPixels(4, 1, white)))),
              "1B2A430400040A");
    // The threshold is 150: a mean of 149 is black, 150 white.
    EXPECT_EQ(platform::hexFromBytes(facade->getImageCommand(Value(platform::Image::imageWithRGBAPixels(
                  2, 1, Bytes{0x95, 0x95, 0x95, 0xFF, 0x96, 0x96, 0x96, 0xFF})))),
              "1B2A430200000101" "0A");
    // Too wide to print: the limit text in place of command data, and no error.
    const std::string limit = "ErrorType_InvalidInput - Maximum image width is 384 pixel.";
    // 385 is one pixel above the limit of 384, so this pins the boundary from the refused side.
    EXPECT_EQ(facade->getImageCommand(Value(platform::Image::imageWithRGBAPixels(385, 1, Bytes(385 * 4, 0xFF)))),
              Bytes(limit.begin(), limit.end()));
    // Drains the queue first, so that the empty call list covers every successful build above and
    // the single error counted below can only come from the empty barcode request.
    scheduler->runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
    // The empty result is returned at once; the matching error arrives only when the queue runs.
    EXPECT_TRUE(facade->getBarcodeCommand(Dictionary{}).empty());
    scheduler->runUntilIdle();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].args[0], en(trovix::ZAZezovaErrorType_InvalidInput));
}

// With debug logging on, each request writes one line: the blue header with the operation's name (or its fixed
// name) and its arguments in the request's own form; the hand-offs and silent requests write none.
TEST_F(FacadeTest, DebugLog_Requests_OneLineInTheirForm) {
    facade->setDebugLogEnabled(true);
    // Each line is recognised by this prefix, which includes the instance's description. The table
    // holds just what follows it.
    const std::string header = "🔵" + facade->description() + " - ";
    // One row of the table: a request and the text expected after the header, or no value where
    // the request must stay silent.
    struct Case {
        const char* what;
        std::function<void(ZAZezovaController&)> request;
        std::optional<std::string> line;  // after the header; none: no line
    };
    // The exact text matters, down to separators. Flags are not written alike: sendVerifyIDResult
    // shows 0, the audio flag shows YES. A missing optional reads (null). Requests that carry
    // print data, a PIN with its card number or an APDU write their name alone, without the
    // arguments; keep it that way when adding a row for such a request.
    const std::vector<Case> cases = {
        {"family 1", [](ZAZezovaController& f) { f.enterStandbyMode(); }, "enterStandbyMode"},
        {"print data", [](ZAZezovaController& f) { f.sendPrintData(Value(Bytes{0x1B, 0x40})); }, "sendPrintData:"},
        {"echo", [](ZAZezovaController& f) { f.echo_Internal(); }, "echo_Internal:"},
        {"family 2", [](ZAZezovaController& f) { f.readAID(Value("01")); }, "readAID: - appIndex: 01"},
        {"terminal time", [](ZAZezovaController& f) { f.sendTerminalTime("261217"); },
         "sendTerminalTime: - terminalTime: 261217"},
        {"index", [](ZAZezovaController& f) { f.selectApplication(2); }, "selectApplication: - applicationIndex: 2"},
        {"flag", [](ZAZezovaController& f) { f.sendVerifyIDResult(false); }, "sendVerifyIDResult: - isSuccess: 0"},
        {"print", [](ZAZezovaController& f) { f.startPrint(2, 30); },
         "startPrint:reprintOrPrintNextTimeout: - numOfData: 2, reprintOrPrintNextTimeout: 30"},
        {"audio detect", [](ZAZezovaController& f) { f.setDetectAudioDevicePlugged(true); },
         "setDetectAudioDevicePlugged: - detect: YES"},
        {"scan", [](ZAZezovaController& f) { f.startBTScan(std::nullopt, 10); },
         "startBTScan - deviceNameArray: (null), scanTimeout: 10"},
        {"scan v2", [](ZAZezovaController& f) { f.scanBTv2({"ZZ"}, {"com.example.p"}); },
         "scanBTv2:protocolStringArray: - deviceNameArray: (ZZ), protocolStringArray: (com.example.p)"},
        {"reset", [](ZAZezovaController& f) { f.resetZAZezovaController(true); }, "resetZAZezovaController:"},
        {"pin and pan", [](ZAZezovaController& f) { f.encryptPinPan("1234", "4761739001010010"); }, "encryptPin:pan:"},
        {"EMV option", [](ZAZezovaController& f) { f.startEmv(1); }, "startEmv: - EmvOption: 1"},
        {"CAPK detail", [](ZAZezovaController& f) { f.getCAPKDetail(Value("01")); }, "getCAPKDetail: - location: 01"},
        {"APDU", [](ZAZezovaController& f) { f.sendApduApduLength("00A4040000", 5); }, "sendApdu:apduLength:"},
        {"five-argument amount",
         [](ZAZezovaController& f) {
             // The missing glyph list is logged as (28) and not (null), so the default is put in
             // before the line is written. In the facade's numbering 28 fits the global default
             // 186, given that glyph 0 becomes 158.
             f.setAmountCashbackAmountCurrencyCodeTransactionTypeCurrencyCharacters("1.00", "0.50", "840", 3,
                                                                                    std::nullopt);
         },
         "setAmount:cashbackAmount:currencyCode:transactionType:currencyCharacters: - amount: 1.00, cashbackAmount: "
         "0.50, currencyCode: 840, transactionType: 3, currencyCharacters: (28)"},
        {"input amount", [](ZAZezovaController& f) { f.enableInputAmountCurrencyCharacters("840", std::nullopt); },
         "enableInputAmount:currencyCharacters: - currencyCode: 840, currencyCharacters: (null)"},
        {"log only", [](ZAZezovaController& f) { f.nfcDataExchangeDataLength(Value("AB"), 1); },
         "nfcDataExchange:dataLength: - data: AB, dataLength: 1"},
        {"connect by UUID", [](ZAZezovaController& f) { f.connectBTv4withUUID(Value("U-1"), 9); },
         "connectBTv4withUUID:connectTimeout: - UUID: U-1, connectTimeout: 9"},
        {"VAS configurations",
         [](ZAZezovaController& f) {
             // Only the protocol mode and merchant ID are set, so filter and url appear with
             // nothing after them. The list also holds a plain text: it shows up in the data part
             // but gets no block of its own, while the configuration object reads <object> there
             // and is written out below.
             auto config = std::make_shared<trovix::VASMerchantConfig>();
             config->setProtocolMode(1);
             config->setMerchantID("pass.example");
             f.startNfcDetection({{"vasMerchantConfigs", Array{Value("other"), Value(platform::ObjectRef(config))}}});
         },
         "startNfcDetection: - data: { vasMerchantConfigs = (other, <object>); }\nVASMerchantConfig: 1 {\n"
         "    protocolMode: 1\n    merchantID: pass.example\n    filter: \n    url: \n};"},
        {"force disconnect", [](ZAZezovaController& f) { f.forceDisconnectBT(); }, std::nullopt},
        {"background stop", [](ZAZezovaController& f) { f.stopAudioInBackgroundAndResetState(); }, std::nullopt},
        {"init", [](ZAZezovaController& f) { f.init0x50(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each row, so that lines from earlier requests cannot be counted.
        LogCapture log;
        c.request(*facade);
        std::vector<std::string> lines;
        // Keeps only messages that begin with the header, since rfind from position 0 matches
        // nowhere else, and cuts the header off. Other log output is ignored.
        for (const auto& m : log.lines->messages())
            if (m.message.rfind(header, 0) == 0) lines.push_back(m.message.substr(header.size()));
        if (c.line) {
            // Comparing whole lists also catches a request that logs twice.
            EXPECT_EQ(lines, std::vector<std::string>{*c.line});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// With debug logging on, no test card number, key, PIN or password reaches the log.
TEST_F(FacadeTest, DebugLog_SensitiveRequests_NoSecretInLog) {
    // One capture spans all requests and callbacks below, including those written when the queue
    // runs.
    LogCapture log;
    facade->setDebugLogEnabled(true);
    const std::string pan = "4761739001010010";
    const std::string key = "0123456789ABCDEFFEDCBA9876543210";
    const std::string password = "Sup3rS3cret!";
    // The secrets arrive by different routes: under telling keys, inside a TLV string and as plain
    // arguments. In "5A08" plus the number, 08 is the length in bytes of its 16 digits, so
    // redaction has to find a number embedded in longer hex.
    facade->startPinEntry(Dictionary{{"pan", pan}});
    facade->nfcDataExchange(Value(Dictionary{{"mifareCardKey", key}}));
    facade->sendOnlineProcessResult("5A08" + pan);
    facade->sendFinalConfirmResultWithData(true, "5A08" + pan);
    facade->updateGprsSettings(Value(Dictionary{{"apn", "internet"}, {"password", password}}));
    facade->updateWiFiSettings(Value(Dictionary{{"ssid", "shop"}, {"password", password}}));
    facade->encryptPinPan("1234", pan);
    facade->injectSessionKey(Value(Dictionary{{"encSessionKey", key}}));
    facade->checkCard(Dictionary{{"encWorkingKey", key}});
    // The number sits under "note", a key that says nothing about its content, so redaction by key
    // name alone would let it through.
    facade->setAmount(Dictionary{{"transactionType", 0}, {"amount", "1.00"}, {"note", pan}});
    scheduler->runUntilIdle();
    // Callbacks carrying the same data.
    auto record = [](const char* name, Dictionary d) {
        // Adds the name by which the facade picks the callback. The dictionary is taken by value,
        // so the caller's copy stays as it was.
        d.set(trovix::kEmvDevice3_Wrapper_CallbackName, name);
        return d;
    };
    // Callbacks are fed straight into the facade, without a reader, to cover data that comes in as
    // well as data that goes out.
    facade->onEmvDeviceGenericCallback(record("PS_onRequestOnlineProcess:", {{kEmvDevice3_Wrapper_StringData1, "5A08" + pan}}));
    facade->onEmvDeviceGenericCallback(
        record("PS_onReturnVASResult:", {{trovix::kEmvDevice3_Wrapper_DictData, Dictionary{{"vasData", pan}}}}));
    facade->onEmvDeviceGenericCallback(record(
        "PS_onReturnReadWiFiSettingsResult:", {{trovix::kEmvDevice3_Wrapper_DictData, Dictionary{{"password", password}}}}));
    facade->onEmvDeviceGenericCallback(record("PS_onReturnCheckCardResult:",
                                              {{trovix::kEmvDevice3_Wrapper_DictData, Dictionary{{"PAN", pan}}}}));
    // Delegate calls are queued and may log as well, so they have to run before the lines are
    // searched.
    scheduler->runUntilIdle();
    // Guards against passing for the wrong reason: with an empty log, the search below would find
    // no secret either. The check for startPinEntry: shows that a sensitive request was logged by
    // name.
    ASSERT_FALSE(log.lines->lines().empty());
    EXPECT_TRUE(log.contains("startPinEntry:"));
    for (const auto& line : log.lines->lines()) {
        EXPECT_FALSE(has(line, pan)) << line;
        // The first six digits, 476173, may remain in a masked number. Seven in a row would mean
        // that the mask begins too late.
        EXPECT_FALSE(has(line, "4761739")) << line;  // not even the masked run's digits beyond the first six
        EXPECT_FALSE(has(line, key)) << line;
        EXPECT_FALSE(has(line, password)) << line;
    }
}

}  // namespace
}  // namespace facadetest
