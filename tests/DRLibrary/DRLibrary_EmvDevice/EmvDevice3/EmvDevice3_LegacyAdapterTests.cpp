// The legacy-protocol side of the protocol controller: the switches to the
// two legacy controllers, the adapters that repack their callbacks into the
// facade's records (one table walked whole), the ZodeRer answers that decide
// where they go, the legacy read-terminal-setting answer, and the ZodeRer
// Init answer over Bluetooth LE from the simulated reader.
#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "EmvDevice3TestSupport.h"

#include <functional>

namespace emvtest {
namespace {

using trovix::EmvDevice3_CommModeController;
using ZI = trovix::EmvDevice3_ZIOldProtocl_MainControllerDelegate;
using ZR = trovix::EmvDevice3_ZROldProtocl_MainControllerDelegate;
namespace K {
// Short names for the record keys, so that a table row can spell out a whole record. Records are
// compared whole, which means that a key left out of a row must also be missing from the delivered
// record.
constexpr const char* E = trovix::kEmvDevice3_Wrapper_EnumValue1;
constexpr const char* S1 = trovix::kEmvDevice3_Wrapper_StringData1;
constexpr const char* S2 = trovix::kEmvDevice3_Wrapper_StringData2;
constexpr const char* I1 = trovix::kEmvDevice3_Wrapper_IntValue1;
constexpr const char* B = trovix::kEmvDevice3_Wrapper_BoolStatus1;
constexpr const char* D = trovix::kEmvDevice3_Wrapper_DictData;
constexpr const char* A = trovix::kEmvDevice3_Wrapper_ArrayData1;
constexpr const char* O = trovix::kEmvDevice3_Wrapper_NSObject;
}  // namespace K

// A delivered record without its callback name.
Dictionary body(Dictionary record) {
    // The record is taken by value, so removing the name leaves the caller's copy intact. Tests
    // check the name separately and then compare what remains.
    record.remove(trovix::kEmvDevice3_Wrapper_CallbackName);
    return record;
}

// Calls the controller through its two legacy delegate interfaces, as the legacy controllers
// would, and watches what the facade receives. Much of the state involved is shared between tests:
// the link mode, the core text, the asked tag and the debug hook. That is why setting up and
// tearing down matter here.
class LegacyAdapterTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // With the product known, a request does not first have to wait for an Init exchange.
        knownProduct();
        // A session error is reported only while a link mode is set.
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 3);
    }
    // Puts shared state back before the base class takes the controller down. Without this, an
    // asked tag, a legacy core or an attached update controller from one test would steer the
    // callbacks of the next.
    void TearDown() override {
        main->setOTAController(nullptr);
        trovix::EmvDevice3_InputOption::sharedInstance().setReadTerminalSetting_inputTag("");
        EmvDevice3_CommModeController::sharedController().setCommMode("test", 0);
        tempData().setCurrApiCore("EmvDevice");
        EmvDevice3_MainController::setDebugHook({});
        ControllerFixture::TearDown();
    }
    // Returns the same controller as the delegate type, so the call goes through the interface and
    // its overloads. The cast is implicit because the controller derives from both delegates.
    ZI& zi() { return *main; }
    ZR& zr() { return *main; }
    // Runs `call` on the main queue, as the legacy controllers call, and
    // collects what reaches the facade in the next second.
    void onMainQueue(std::function<void()> call) {
        // Running until idle handles the posted call but leaves reports that wait for their 0.12 s
        // pending. The reset test relies on this: it has to act after the call and before the
        // delay is over.
        platform::Scheduler::current()->mainQueue().post(std::move(call));
        scheduler->runUntilIdle();
    }
    // Clears the recorder first, so the result belongs to this call alone. One further second is
    // well beyond the 0.12 s delay, which also exposes a second, unwanted report.
    std::vector<RecordingDelegate::Delivered> deliveredAfter(std::function<void()> call) {
        recorder->delivered.clear();
        onMainQueue(std::move(call));
        scheduler->runFor(1s);
        return recorder->delivered;
    }
};

// Both values are on the list of secrets at the end of the adapter test, so changing them here
// means changing them there.
Dictionary card() { return Dictionary{{"maskedPAN", "476173XXXXXX0010"}, {"ksn", "FFFF9876543210E00001"}}; }

// Every adapter: the funnel operation it reaches, the record it builds and its delay (0 or 0.12 s).
TEST_F(LegacyAdapterTest, Adapters_Table_RecordAndDelay) {
    // The CAPK rows hold a reference to this one object. An adapter that passed on a different
    // object would not match the expected record.
    const auto capk = std::make_shared<trovix::CAPK>();
    const platform::Array apps{Value("VISA CREDIT"), Value("VISA DEBIT")};
    // A row names the adapter call and everything observable about it: the callback, the full
    // record without the name, and whether it is late. An empty record still demands a callback,
    // while a null callback demands silence.
    struct Row {
        const char* adapter;
        std::function<void(ZI&, ZR&)> call;
        const char* callback;  // nullptr: nothing reaches the facade
        Dictionary record;
        bool delayed;
    };
    // Some adapters do more than repack. A ZodIdiza wait for a card has no argument and is
    // reported as 225, while ZodeRer passes its own value on. An amount gains an exponent from its
    // currency code, 2 for 840 and 0 for 392, and an empty tip. An encryption result sets its flag
    // by whether there is text: "EPB1" gives true, an empty one false. A value that is absent
    // leaves its key out instead of storing an empty text.
    const std::vector<Row> rows = {
        // Ignored.
        {"ZI debug message", [](ZI& i, ZR&) { i.onZodIdiza0ReturnDebugMessage("x"); }, nullptr, {}, false},
        {"ZR debug message", [](ZI&, ZR& r) { r.onZodeRer0ReturnDebugMessage("x"); }, nullptr, {}, false},
        {"ZR bare BTv4 connected", [](ZI&, ZR& r) { r.onZodeRer0BTv4Connected(); }, nullptr, {}, false},
        // Device state and errors.
        {"ZI battery", [](ZI& i, ZR&) { i.onZodIdiza0BatteryLow(34); }, "PS_onBatteryLow:", {{K::E, 34}}, false},
        {"ZR battery", [](ZI&, ZR& r) { r.onZodeRer0BatteryLow(35); }, "PS_onBatteryLow:", {{K::E, 35}}, false},
        {"ZI error", [](ZI& i, ZR&) { i.onZodIdiza0Error(59, "No response"); }, "PS_onError:",
         {{K::E, 59}, {K::S1, "No response"}}, false},
        {"ZR error without text", [](ZI&, ZR& r) { r.onZodeRer0Error(61, std::nullopt); }, "PS_onError:", {{K::E, 61}},
         false},
        {"ZI device info", [](ZI& i, ZR&) { i.onZodIdiza0ReturnDeviceInfo(Dictionary{{"firmwareVersion", "1.0"}}); },
         "PS_onReturnDeviceInfo:", {{K::D, Dictionary{{"firmwareVersion", "1.0"}}}}, false},
        {"ZI device here", [](ZI& i, ZR&) { i.onZodIdiza0DeviceHere(true); }, "PS_onReturnDeviceHere:", {{K::B, true}},
         false},
        {"ZI KSN", [](ZI& i, ZR&) { i.onZodIdiza0ReturnKsn(Dictionary{{"pinKsn", "01"}}); }, "PS_onReturnKsn:",
         {{K::D, Dictionary{{"pinKsn", "01"}}}}, false},
        // Card and transaction dialogue.
        {"ZI waiting for card", [](ZI& i, ZR&) { i.onZodIdiza0WaitingForCard(); }, "PS_onWaitingForCard:",
         {{K::E, 225}}, false},
        {"ZR waiting for card", [](ZI&, ZR& r) { r.onZodeRer0WaitingForCard(228); }, "PS_onWaitingForCard:",
         {{K::E, 228}}, false},
        {"ZI check card", [](ZI& i, ZR&) { i.onZodIdiza0ReturnCheckCardResult(42, card()); },
         "PS_onReturnCheckCardResult:", {{K::E, 42}, {K::D, card()}}, false},
        {"ZR check card without data", [](ZI&, ZR& r) { r.onZodeRer0ReturnCheckCardResult(38, std::nullopt); },
         "PS_onReturnCheckCardResult:", {{K::E, 38}}, false},
        {"ZR cancel check card", [](ZI&, ZR& r) { r.onZodeRer0ReturnCancelCheckCardResult(true); },
         "PS_onReturnCancelCheckCardResult:", {{K::B, true}}, false},
        {"ZI display text", [](ZI& i, ZR&) { i.onZodIdiza0RequestDisplayText(121); }, "PS_onRequestDisplayText:",
         {{K::E, 121}}, false},
        {"ZR clear display", [](ZI&, ZR& r) { r.onZodeRer0RequestClearDisplay(); }, "PS_onRequestClearDisplayText:", {},
         false},
        {"ZI terminal time", [](ZI& i, ZR&) { i.onZodIdiza0RequestTerminalTime(); }, "PS_onRequestTerminalTime:", {},
         false},
        {"ZR set amount", [](ZI&, ZR& r) { r.onZodeRer0RequestSetAmount(); }, "PS_onRequestSetAmount:", {}, false},
        {"ZR confirm amount", [](ZI&, ZR& r) { r.onZodeRer0RequestConfirmAmount(); }, "PS_onRequestConfirmAmount:", {},
         false},
        {"ZR amount confirmed", [](ZI&, ZR& r) { r.onZodeRer0ReturnAmountConfirmResult(true); },
         "PS_onReturnAmountConfirmResult:", {{K::B, true}}, false},
        {"ZR amount",
         [](ZI&, ZR& r) { r.onZodeRer0ReturnAmount(Dictionary{{"amount", "12.50"}, {"currencyCode", "840"}}); },
         "PS_onReturnAmount:",
         {{K::D, Dictionary{{"amount", "12.50"}, {"currencyCode", "840"}, {"currencyExponent", 2}, {"tipsAmount", ""}}}},
         false},
        {"ZR amount, yen", [](ZI&, ZR& r) { r.onZodeRer0ReturnAmount(Dictionary{{"currencyCode", "392"}}); },
         "PS_onReturnAmount:",
         {{K::D, Dictionary{{"currencyCode", "392"}, {"currencyExponent", 0}, {"tipsAmount", ""}}}}, false},
        {"ZI application list", [&](ZI& i, ZR&) { i.onZodIdiza0RequestSelectApplication(apps); },
         "PS_onRequestSelectApplication:", {{K::A, apps}}, false},
        {"ZR application list", [&](ZI&, ZR& r) { r.onZodeRer0RequestSelectApplication(apps); },
         "PS_onRequestSelectApplication:", {{K::A, apps}}, true},
        {"ZR no application list", [](ZI&, ZR& r) { r.onZodeRer0RequestSelectApplication(std::nullopt); },
         "PS_onRequestSelectApplication:", {}, true},
        {"ZI PIN request", [](ZI& i, ZR&) { i.onZodIdiza0RequestPinEntry(); }, "PS_onRequestPinEntry:", {}, false},
        {"ZR PIN request", [](ZI&, ZR& r) { r.onZodeRer0RequestPinEntry(); }, "PS_onRequestPinEntry:", {{K::E, 244}},
         false},
        {"ZR PIN result", [](ZI&, ZR& r) { r.onZodeRer0ReturnPinEntryResult(198, "EPB0", "KSN0"); },
         "PS_onReturnPinEntryResult:",
         {{K::E, 198}, {K::S1, "EPB0"}, {K::S2, "KSN0"}, {K::D, Dictionary{{"epb", "EPB0"}, {"ksn", "KSN0"}}}}, false},
        {"ZR PIN cancelled", [](ZI&, ZR& r) { r.onZodeRer0ReturnPinEntryResult(199, std::nullopt, std::nullopt); },
         "PS_onReturnPinEntryResult:", {{K::E, 199}, {K::D, Dictionary{}}}, false},
        {"ZI final confirm", [](ZI& i, ZR&) { i.onZodIdiza0RequestFinalConfirm(); }, "PS_onRequestFinalConfirm:", {},
         false},
        {"ZR final confirm", [](ZI&, ZR& r) { r.onZodeRer0RequestFinalConfirm(); }, "PS_onRequestFinalConfirm:", {},
         true},
        {"ZR server connectivity", [](ZI&, ZR& r) { r.onZodeRer0RequestCheckServerConnectivity(); },
         "PS_onRequestCheckServerConnectivity:", {}, false},
        {"ZI online process", [](ZI& i, ZR&) { i.onZodIdiza0RequestOnlineProcess("9F0206000000001250"); },
         "PS_onRequestOnlineProcess:", {{K::S1, "9F0206000000001250"}}, false},
        {"ZR online process without TLV", [](ZI&, ZR& r) { r.onZodeRer0RequestOnlineProcess(std::nullopt); },
         "PS_onRequestOnlineProcess:", {}, false},
        {"ZR reversal data", [](ZI&, ZR& r) { r.onZodeRer0ReturnReversalData("DF3D00"); }, "PS_onReturnReversalData:",
         {{K::S1, "DF3D00"}}, false},
        {"ZI batch data", [](ZI& i, ZR&) { i.onZodIdiza0ReturnBatchData("DF3C00"); }, "PS_onReturnBatchData:",
         {{K::S1, "DF3C00"}}, false},
        {"ZR verify ID", [](ZI&, ZR& r) { r.onZodeRer0RequestVerifyID("5F2000"); }, "PS_onRequestVerifyID:",
         {{K::S1, "5F2000"}}, false},
        {"ZI transaction result", [](ZI& i, ZR&) { i.onZodIdiza0ReturnTransactionResult(82, Dictionary{}); },
         "PS_onReturnTransactionResult:", {{K::E, 82}, {K::D, Dictionary{}}}, false},
        // Audio link.
        {"ZI interrupted", [](ZI& i, ZR&) { i.onZodIdiza0Interrupted(); }, "PS_onAudioInterrupted:", {}, false},
        {"ZR no device", [](ZI&, ZR& r) { r.onZodeRer0NoDeviceDetected(); }, "PS_onAudioNoDeviceDetected:", {}, false},
        {"ZI plugged", [](ZI& i, ZR&) { i.onZodIdiza0DevicePlugged(); }, "PS_onAudioPlugged:", {}, false},
        {"ZR unplugged", [](ZI&, ZR& r) { r.onZodeRer0DeviceUnplugged(); }, "PS_onAudioUnplugged:", {}, false},
        // Chip card power and APDUs.
        {"ZI power on", [](ZI& i, ZR&) { i.onZodIdiza0ReturnPowerOnIccResult(true, "KSN1", "3B0201", 3); },
         "PS_onReturnPowerOnIccResult:", {{K::B, true}, {K::S1, "KSN1"}, {K::S2, "3B0201"}, {K::I1, 3}}, false},
        {"ZR power off", [](ZI&, ZR& r) { r.onZodeRer0ReturnPowerOffIccResult(false); },
         "PS_onReturnPowerOffIccResult:", {{K::B, false}}, false},
        {"ZR APDU", [](ZI&, ZR& r) { r.onZodeRer0ReturnApduResult(true, "9000", 2); }, "PS_onReturnApduResult:",
         {{K::B, true}, {K::S1, "9000"}, {K::I1, 2}, {K::E, 5}}, false},
        {"ZI padded APDU", [](ZI& i, ZR&) { i.onZodIdiza0ReturnApduResultWithPkcs7Padding(true, "6A82"); },
         "PS_onReturnApduResult:", {{K::B, true}, {K::S1, "6A82"}, {K::E, 6}}, false},
        {"ZI exchange APDU", [](ZI& i, ZR&) { i.onZodIdiza0ReturnRuvazExchangeApduResult("9000"); },
         "PS_onReturnRuvazExchangeApduResult:", {{K::S1, "9000"}}, false},
        {"ZR batch exchange APDU",
         [](ZI&, ZR& r) { r.onZodeRer0ReturnRuvazBatchExchangeApduResult(Dictionary{{"0", "9000"}}); },
         "PS_onReturnRuvazBatchExchangeApduResult:", {{K::D, Dictionary{{"0", "9000"}}}}, false},
        // Session.
        {"ZR session initialized", [](ZI&, ZR& r) { r.onZodeRer0SessionInitialized(); }, "PS_onSessionInitialized:",
         {}, true},
        {"ZR session error",
         [](ZI&, ZR& r) { r.onZodeRer0SessionError(Dictionary{{K::E, 248}, {K::S1, "Invalid session"}}); },
         "PS_onSessionError:", {{K::E, 248}, {K::S1, "Invalid session"}}, true},
        // Encryption and card data.
        {"ZI encrypt PIN", [](ZI& i, ZR&) { i.onZodIdiza0ReturnEncryptPinResult("EPB1", "KSN1"); },
         "PS_onReturnEncryptPinResult:",
         {{K::S1, "EPB1"}, {K::S2, "KSN1"}, {K::B, true}, {K::D, Dictionary{{"epb", "EPB1"}, {"ksn", "KSN1"}}}}, false},
        {"ZI encrypt PIN, empty", [](ZI& i, ZR&) { i.onZodIdiza0ReturnEncryptPinResult("", std::nullopt); },
         "PS_onReturnEncryptPinResult:", {{K::S1, ""}, {K::B, false}, {K::D, Dictionary{{"epb", ""}}}}, false},
        {"ZR encrypt data", [](ZI&, ZR& r) { r.onZodeRer0ReturnEncryptDataResult("ENC1", "KSN2"); },
         "PS_onReturnEncryptDataResult:",
         {{K::S1, "ENC1"}, {K::S2, "KSN2"}, {K::B, true}, {K::D, Dictionary{{"encData", "ENC1"}, {"ksn", "KSN2"}}}},
         false},
        {"ZI card data", [](ZI& i, ZR&) { i.onZodIdiza0ReturnEmvCardDataResult("5A0847"); },
         "PS_onReturnEmvCardDataResult:", {{K::S1, "5A0847"}, {K::B, true}}, false},
        {"ZR card data, none", [](ZI&, ZR& r) { r.onZodeRer0ReturnEmvCardDataResult(std::nullopt); },
         "PS_onReturnEmvCardDataResult:", {{K::B, false}}, false},
        {"ZI card number", [](ZI& i, ZR&) { i.onZodIdiza0ReturnEmvCardNumber("4761730000000010"); },
         "PS_onReturnEmvCardNumber:", {{K::S1, "4761730000000010"}, {K::B, true}}, false},
        // Settings, CAPKs and reports.
        {"ZR update setting", [](ZI&, ZR& r) { r.onZodeRer0ReturnUpdateTerminalSettingResult(213); },
         "PS_onReturnUpdateTerminalSettingResult:", {{K::E, 213}}, false},
        {"ZI CAPK list", [&](ZI& i, ZR&) { i.onZodIdiza0ReturnCAPKList(platform::Array{Value(platform::ObjectRef(capk))}); },
         "PS_onReturnCAPKList:", {{K::A, platform::Array{Value(platform::ObjectRef(capk))}}}, true},
        {"ZR CAPK detail", [&](ZI&, ZR& r) { r.onZodeRer0ReturnCAPKDetail(capk); }, "PS_onReturnCAPKDetail:",
         {{K::O, platform::ObjectRef(capk)}}, true},
        {"ZI no CAPK detail", [](ZI& i, ZR&) { i.onZodIdiza0ReturnCAPKDetail(nullptr); }, "PS_onReturnCAPKDetail:", {},
         true},
        {"ZR CAPK location", [](ZI&, ZR& r) { r.onZodeRer0ReturnCAPKLocation("03"); }, "PS_onReturnCAPKLocation:",
         {{K::S1, "03"}}, true},
        {"ZI CAPK updated", [](ZI& i, ZR&) { i.onZodIdiza0ReturnUpdateCAPKResult(true); },
         "PS_onReturnUpdateCAPKResult:", {{K::B, true}}, true},
        {"ZR report list", [](ZI&, ZR& r) { r.onZodeRer0ReturnEmvReportList(Dictionary{{"01", "A0000000031010"}}); },
         "PS_onReturnEmvReportList:", {{K::D, Dictionary{{"01", "A0000000031010"}}}}, true},
        {"ZI report", [](ZI& i, ZR&) { i.onZodIdiza0ReturnEmvReport("DF2401"); }, "PS_onReturnEmvReport:",
         {{K::S1, "DF2401"}}, true},
        // Keys.
        {"ZR session key", [](ZI&, ZR& r) { r.onZodeRer0ReturnInjectSessionKeyResult(Dictionary{{K::B, true}}); },
         "PS_onReturnInjectSessionKeyResult:", {{K::B, true}}, true},
        {"ZR key exchange", [](ZI&, ZR& r) { r.onZodeRer0ReturnKeyExchangeResult(Dictionary{{K::E, 1}}); },
         "PS_onReturnKeyExchangeResult:", {{K::E, 1}}, true},
        // Links, amount entry and phone number.
        {"ZR device list", [&](ZI&, ZR& r) { r.onZodeRer0BTv4DeviceListRefresh(apps); }, "PS_onBTv4DeviceListRefresh:",
         {{K::A, apps}}, false},
        {"ZR scan timeout", [](ZI&, ZR& r) { r.onZodeRer0BTv4ScanTimeout(); }, "PS_onBTv4ScanTimeout:", {}, false},
        {"ZR connect timeout", [](ZI&, ZR& r) { r.onZodeRer0BTv4ConnectTimeout(); }, "PS_onBTv4ConnectTimeout:", {},
         false},
        {"ZR enable Bluetooth", [](ZI&, ZR& r) { r.onZodeRer0RequestEnableBluetoothInSettings(); },
         "PS_onRequestEnableBluetoothInSettings:", {}, false},
        {"ZR USB connected", [](ZI&, ZR& r) { r.onZodeRer0UsbConnected(); }, "PS_onUsbConnected:", {}, false},
        {"ZR BTv2 connected", [](ZI&, ZR& r) { r.onZodeRer0BTv2Connected(); }, "PS_onBTv2Connected:", {}, false},
        {"ZR enable amount entry", [](ZI&, ZR& r) { r.onZodeRer0ReturnEnableInputAmountResult(true); },
         "PS_onReturnEnableInputAmountResult:", {{K::B, true}}, false},
        {"ZR disable amount entry", [](ZI&, ZR& r) { r.onZodeRer0ReturnDisableInputAmountResult(false); },
         "PS_onReturnDisableInputAmountResult:", {{K::B, false}}, false},
        {"ZR phone number", [](ZI&, ZR& r) { r.onZodeRer0ReturnPhoneNumber(219, "5550100"); }, "PS_onReturnPhoneNumber:",
         {{K::E, 219}, {K::S1, "5550100"}}, false},
        {"ZR phone number cancelled", [](ZI&, ZR& r) { r.onZodeRer0ReturnPhoneNumber(220, std::nullopt); },
         "PS_onReturnPhoneNumber:", {{K::E, 220}}, false},
    };
    // PIN blocks, key serial numbers, card data and online TLV never reach the debug hook.
    std::vector<std::string> lines;
    // Installed before the rows run, so it hears all of their output. The checks after the loop
    // read the collected lines.
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { lines.push_back(line); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.adapter);
        platform::TimePoint calledAt{};
        // The time is taken inside the posted call, the moment the adapter really runs. Taken
        // outside, it would also count whatever passed before the queue reached it.
        const auto delivered = deliveredAfter([&] {
            calledAt = platform::Scheduler::current()->now();
            row.call(zi(), zr());
        });
        // Ignored callbacks must stay silent for the whole second. The continue matters, because
        // the checks below read the first delivered record.
        if (!row.callback) {
            EXPECT_TRUE(delivered.empty());
            continue;
        }
        // Exactly one report for each call. The assertion also protects the element accesses that
        // follow.
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName), row.callback);
        EXPECT_EQ(body(delivered[0].record), row.record);
        // Compared exactly, without tolerance, which works because time is simulated. An immediate
        // adapter must report at the very instant of the call, so an added delay fails as clearly
        // as a missing one.
        EXPECT_EQ(delivered[0].at - calledAt, row.delayed ? platform::durationFromSeconds(0.12) : platform::Duration{});
        EXPECT_TRUE(delivered[0].onMainQueue);
    }
    // An empty list would let the search for secrets succeed without having looked at anything.
    ASSERT_FALSE(lines.empty());
    // These values come from the rows above: PIN blocks, key serial numbers, encrypted data, the
    // masked and full card numbers and online TLV. A new row that carries such data needs its
    // value added here to be covered.
    for (const char* secret : {"EPB0", "KSN0", "EPB1", "KSN1", "ENC1", "476173XXXXXX0010",
                                      "FFFF9876543210E00001", "9F0206000000001250", "5A0847", "4761730000000010"})
        for (const std::string& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// The ZodeRer adapters that share a row with their ZodIdiza twins report what the twin reports, with its delay.
TEST_F(LegacyAdapterTest, ZodeRerTwins_SameCallbackAsZodIdiza) {
    const auto capk = std::make_shared<trovix::CAPK>();
    const platform::Array list{Value(platform::ObjectRef(capk))};
    // The same operation once for each interface. The two callables are kept apart because the
    // delegates are unrelated types with differently named methods.
    struct Twin {
        const char* name;
        std::function<void(ZI&)> zi;
        std::function<void(ZR&)> zr;
    };
// Builds both method names from one operation by pasting it after each prefix, and uses its text
// as the trace name. Braces do not protect commas from the preprocessor, so a dictionary argument
// is split into several macro arguments; the variadic part joins them again unchanged. The
// arguments are evaluated anew in each lambda, so neither call can use up what the other needs.
#define TWIN(op, ...) \
    {#op, [&](ZI& i) { i.onZodIdiza0##op(__VA_ARGS__); }, [&](ZR& r) { r.onZodeRer0##op(__VA_ARGS__); }}
    // Operations whose two versions differ are left out and appear in the earlier table instead.
    // The application list, for instance, is immediate for ZodIdiza and delayed for ZodeRer, and
    // the PIN request carries 244 for ZodeRer alone.
    const std::vector<Twin> twins = {
        TWIN(BatteryLow, 34),
        TWIN(Error, 50, "Bad input"),
        TWIN(ReturnDeviceInfo, Dictionary{{"firmwareVersion", "1.0"}}),
        TWIN(ReturnCheckCardResult, 42, card()),
        TWIN(ReturnCancelCheckCardResult, false),
        TWIN(RequestDisplayText, 126),
        TWIN(RequestClearDisplay),
        TWIN(RequestTerminalTime),
        TWIN(RequestSetAmount),
        TWIN(RequestCheckServerConnectivity),
        TWIN(RequestOnlineProcess, "9F0206000000001250"),
        TWIN(ReturnReversalData, "DF3D00"),
        TWIN(ReturnBatchData, "DF3C00"),
        TWIN(RequestVerifyID, "5F2000"),
        TWIN(ReturnTransactionResult, 84, Dictionary{{"9F26", "00"}}),
        TWIN(Interrupted),
        TWIN(NoDeviceDetected),
        TWIN(DevicePlugged),
        TWIN(DeviceUnplugged),
        TWIN(ReturnPowerOnIccResult, true, "KSN1", "3B0201", 3),
        TWIN(ReturnPowerOffIccResult, true),
        TWIN(ReturnApduResult, false, "6A82", 2),
        TWIN(ReturnApduResultWithPkcs7Padding, true, "9000"),
        TWIN(ReturnRuvazExchangeApduResult, "9000"),
        TWIN(ReturnRuvazBatchExchangeApduResult, Dictionary{{"0", "9000"}}),
        TWIN(ReturnEncryptDataResult, "ENC1", "KSN2"),
        TWIN(ReturnEmvCardDataResult, "5A0847"),
        TWIN(ReturnUpdateTerminalSettingResult, 211),
        TWIN(ReturnCAPKList, list),
        TWIN(ReturnCAPKDetail, capk),
        TWIN(ReturnCAPKLocation, "03"),
        TWIN(ReturnUpdateCAPKResult, false),
        TWIN(ReturnEmvReportList, Dictionary{{"01", "A0000000031010"}}),
        TWIN(ReturnEmvReport, "DF2401"),
    };
#undef TWIN
    // What one call delivers, with its delay after the call.
    const auto deliveredOf = [&](const std::function<void()>& call) {
        // Turns absolute times into delays relative to the call. The twins run one after the
        // other, so their absolute times differ even when their behaviour is the same.
        platform::TimePoint calledAt{};
        auto delivered = deliveredAfter([&] {
            calledAt = platform::Scheduler::current()->now();
            call();
        });
        std::vector<std::pair<Dictionary, platform::Duration>> out;
        // The records can be moved out because deliveredAfter returned a copy of the recorder's
        // list.
        for (auto& d : delivered) out.emplace_back(std::move(d.record), d.at - calledAt);
        return out;
    };
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.name);
        // The assertion on the size comes first because two empty results would also be equal, and
        // a pair of dead adapters would pass.
        const auto fromZI = deliveredOf([&] { t.zi(zi()); });
        ASSERT_EQ(fromZI.size(), 1u);
        // Compares name, record and delay in one step. The ZodIdiza side is the reference here;
        // its content is checked against written-out records in the adapter table.
        EXPECT_EQ(deliveredOf([&] { t.zr(zr()); }), fromZI);
    }
}

// The controller answers every legacy operation but the advice, log, referral and print requests.
TEST_F(LegacyAdapterTest, Answers_AllButTheUnhandledRequests) {
    const ZI& i = zi();
    const ZR& r = zr();
    // Legacy controllers can ask whether an optional operation is answered before calling it. A
    // trailing underscore in an operation's name stands where its method takes an argument, so
    // forms with and without one are separate entries.
    EXPECT_TRUE(i.answers(ZI::Operation::onZodIdiza0WaitingForCard));
    EXPECT_TRUE(i.answers(ZI::Operation::onZodIdiza0ReturnEmvReport_));
    EXPECT_FALSE(i.answers(ZI::Operation::onZodIdiza0RequestAdviceProcess_));
    EXPECT_FALSE(i.answers(ZI::Operation::onZodIdiza0ReturnTransactionLog_));
    EXPECT_FALSE(i.answers(ZI::Operation::onZodIdiza0RequestReferProcess_));
    EXPECT_TRUE(r.answers(ZR::Operation::onZodeRer0ReturnOtaResult_));
    // Answered although the bare form reports nothing to the facade, as the adapter table shows.
    // Answering an operation and delivering something for it are two different things.
    EXPECT_TRUE(r.answers(ZR::Operation::onZodeRer0BTv4Connected));
    EXPECT_FALSE(r.answers(ZR::Operation::onZodeRer0RequestPrintData_isReprint_));
    EXPECT_FALSE(r.answers(ZR::Operation::onZodeRer0ReturnPrintResult_));
    EXPECT_FALSE(r.answers(ZR::Operation::onZodeRer0PrintDataEnd));
}

// A reset before the 0.12 s are up drops the delayed reports; the immediate ones have gone already.
TEST_F(LegacyAdapterTest, DelayedAdapters_ResetWithinDelay_Dropped) {
    recorder->delivered.clear();
    // All four calls are made in one queue entry, so they share one starting time. The first three
    // are delayed adapters and the last is immediate.
    onMainQueue([&] {
        zr().onZodeRer0SessionInitialized();
        zi().onZodIdiza0ReturnCAPKLocation("01");
        zr().onZodeRer0RequestFinalConfirm();
        zi().onZodIdiza0RequestTerminalTime();
    });
    // Stops at 100 ms, before the delayed reports fall due at 120 ms. Beyond that limit they would
    // already have been delivered and the reset would have nothing to drop.
    scheduler->runFor(100ms);
    onMainQueue([&] { main->ResetTimerAndResetTempData(); });
    // Runs far past the due time. A report that was merely postponed by the reset, and not
    // dropped, would appear in this second.
    scheduler->runFor(1s);
    // The immediate report was delivered before the reset and remains the sole entry, although its
    // call was the last of the four.
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"PS_onRequestTerminalTime:"}));
}

// The ZodeRer Bluetooth LE disconnection resets at once (back to the current protocol, no link mode) and is
// reported after the usual disconnect delay.
TEST_F(LegacyAdapterTest, ZodeRerBTv4Disconnected_ResetAndReported) {
    // Starts from the legacy core, so that the return to EmvDevice can be seen. SetUp has already
    // set a link mode, which makes the check for an unknown mode meaningful as well.
    tempData().setCurrApiCore("ZodeRer0");
    recorder->delivered.clear();
    onMainQueue([&] { zr().onZodeRer0BTv4Disconnected(); });
    // These three checks run before time advances. They fix the order: core and link mode are
    // reset first, and the app hears of the disconnection later, when the controller is ready for
    // a new connection.
    EXPECT_EQ(tempData().currApiCore(), "EmvDevice");
    EXPECT_TRUE(EmvDevice3_CommModeController::sharedController().isUnknownMode());
    EXPECT_TRUE(recorder->delivered.empty());
    // Long enough for the disconnect delay, and the count below then shows that the reset and the
    // callback together cause one report, not two.
    scheduler->runFor(2s);
    const auto delivered = recorder->delivered;
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName),
              "PS_onBTv4Disconnected:isReset:callFrom:");
}

// A legacy setting read: {asked tag: value} on success (211), {asked tag: status} otherwise; by name the same.
TEST_F(LegacyAdapterTest, ReadTerminalSetting_OldProtocol_TagKeyed) {
    // The legacy answer brings a status and a value but no tag. The adapter takes the tag from
    // this shared option, so it has to be set before the answer arrives.
    trovix::EmvDevice3_InputOption::sharedInstance().setReadTerminalSetting_inputTag("DF7A");
    struct Case {
        const char* name;
        std::function<void()> call;
        Dictionary dict;
    };
    // The status decides what stands under the tag. With 211 it is the value; with 213 it is the
    // number 213, and the "0102" passed along is dropped. Success without a value gives an empty
    // text, so the tag is present in all cases.
    const std::vector<Case> cases = {
        {"ZI success", [&] { zi().onZodIdiza0ReturnReadTerminalSettingResult(211, "0102"); }, {{"DF7A", "0102"}}},
        {"ZR tag not found", [&] { zr().onZodeRer0ReturnReadTerminalSettingResult(213, "0102"); }, {{"DF7A", 213}}},
        {"ZR success without value",
         [&] { zr().onZodeRer0ReturnReadTerminalSettingResult(211, std::nullopt); }, {{"DF7A", ""}}},
        {"by name",
         [&] {
             // Enters by the callback's name with the status and value in a record, not through a
             // delegate method. It must pass through the same conversion and come out under the
             // public name, without the OldProtocol part.
             main->performCallback("PS_onReturnReadTerminalSettingResult_OldProtocol:tagValue:",
                                   Dictionary{{K::E, 211}, {K::S1, "05"}});
         },
         {{"DF7A", "05"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto delivered = deliveredAfter(c.call);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName),
                  "PS_onReturnReadTerminalSettingResult:");
        // The converted dictionary is the whole record: the raw status and value keys must not
        // travel beside it.
        EXPECT_EQ(body(delivered[0].record), (Dictionary{{K::D, c.dict}}));
    }
}

// Device information the update asked for goes to the update controller alone, once; the next goes to the app.
TEST_F(LegacyAdapterTest, ZodeRerDeviceInfo_ForUpdate_ToUpdateControllerOnly) {
    // Records what the controller hands to a firmware update. TearDown detaches it again.
    auto update = std::make_shared<RecordingUpdateController>();
    main->setOTAController(update);
    const Dictionary info{{"firmwareVersion", "2.1"}, {"serialNumber", "ZR0001"}};
    // Marks the pending device-information request as one made by the update. The adapter reads
    // this mark to choose the receiver, since the legacy answer does not say who asked.
    tempData().updateOutCmdDictionary(
        [](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", "getDeviceInfo_OTA"); });
    EXPECT_TRUE(deliveredAfter([&] { zr().onZodeRer0ReturnDeviceInfo(info); }).empty());
    ASSERT_EQ(update->responses.size(), 1u);
    // The information is wrapped and marked as not being in TLV command format, unlike the app's
    // record, which holds the dictionary directly under the data key.
    EXPECT_EQ(update->responses[0], (Dictionary{{"deviceInfoDict", info}, {"isTlvCommandFormat", false}}));
    // The fallback "?" tells an emptied mark from a removed one: a missing key would give "?" and
    // fail. The mark is used up by the first answer, which is what sends the second one to the
    // app.
    EXPECT_EQ(tempData().outCmdDictionary().textOr("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", "?"), "");

    // The same information again, now without the mark. The update controller stays at one
    // response although it is still attached, so being attached is not enough to receive it.
    const auto delivered = deliveredAfter([&] { zr().onZodeRer0ReturnDeviceInfo(info); });
    EXPECT_EQ(update->responses.size(), 1u);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(body(delivered[0].record), (Dictionary{{K::D, info}}));
}

// A card-number request gets C4 without one trailing F; without C4 (or cut off) an empty number and NO;
// without the request, the card data as it came.
TEST_F(LegacyAdapterTest, ZodeRerCardData_ForCardNumber_C4Only) {
    // Sets the mark that turns a card-data answer into a card-number answer. The inner lambda
    // copies v, so it does not depend on when the update runs.
    const auto setNumberRequest = [](bool v) {
        tempData().updateOutCmdDictionary(
            [v](Dictionary& d) { d.set("kEmvDevice3_outCmdDictionaryKey_IsGetEmvCardNumber", v); });
    };
    struct Case {
        std::optional<std::string> tlv;
        Dictionary record;
    };
    // The number comes from C4 even when a 5A with the same value stands before it. One trailing F
    // is dropped: 12345F gives 12345 and 0F gives 0, while 1234 has none and stays whole. C401F
    // promises one byte but has half of one, so it counts as no number. A failed lookup still
    // delivers an empty text with the flag false, so the caller is not left waiting.
    const std::vector<Case> cases = {
        {hexFromBytes(tlv("5A", "12345F") + tlv("C4", "12345F")), {{K::S1, "12345"}, {K::B, true}}},
        {hexFromBytes(tlv("C4", "1234")), {{K::S1, "1234"}, {K::B, true}}},
        {std::string("C4010F"), {{K::S1, "0"}, {K::B, true}}},
        {std::string("C401F"), {{K::S1, ""}, {K::B, false}}},  // cut off
        {hexFromBytes(tlv("5A", "4761")), {{K::S1, ""}, {K::B, false}}},
        {std::nullopt, {{K::S1, ""}, {K::B, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tlv.value_or("(none)"));
        // Needed in every round, because each answer uses the mark up.
        setNumberRequest(true);
        const auto delivered = deliveredAfter([&] { zr().onZodeRer0ReturnEmvCardDataResult(c.tlv); });
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName), "PS_onReturnEmvCardNumber:");
        EXPECT_EQ(body(delivered[0].record), c.record);
    }
    // The request is answered once: a later answer is card data again.
    const auto data = deliveredAfter([&] { zr().onZodeRer0ReturnEmvCardDataResult(std::string("C40112")); });
    // The mark was used up by the last round of the loop and is not set again. The C4 in this
    // answer is therefore not extracted, and the report has the card-data name.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName), "PS_onReturnEmvCardDataResult:");
}

// An update answer of the old firmware goes to the update controller when one takes it, never to the app.
TEST_F(LegacyAdapterTest, ZodeRerOtaResult_ToUpdateControllerWhenAnswered) {
    const Bytes answer = bytesFromHex("4F0100");
    // With no update controller attached, the answer is dropped quietly. It must not fall through
    // to the app, which has no use for raw update data.
    EXPECT_TRUE(deliveredAfter([&] { zr().onZodeRer0ReturnOtaResult(answer); }).empty());  // nobody attached
    // Built with an empty set of operations, so it is attached but answers nothing. The controller
    // has to ask before calling, and being present must not count as being able to take the
    // answer.
    auto deaf = std::make_shared<RecordingUpdateController>(
        trovix::CH3_OptionalOperations<trovix::EmvDevice3_UpdateControllerLink::Operation>{});
    main->setOTAController(deaf);
    zr().onZodeRer0ReturnOtaResult(answer);
    EXPECT_TRUE(deaf->responses.empty());
    auto update = std::make_shared<RecordingUpdateController>();
    main->setOTAController(update);
    // Two answers in a row, the second without data. Neither reaches the app, and the check below
    // expects a single response, so an absent answer is not passed on as an empty one.
    EXPECT_TRUE(deliveredAfter([&] {
                    zr().onZodeRer0ReturnOtaResult(answer);
                    zr().onZodeRer0ReturnOtaResult(std::nullopt);
                }).empty());
    // The bytes are handed over as they came, under their own key. The update controller can tell
    // this from other responses by the key and by the false TLV flag.
    EXPECT_EQ(update->responses, (std::vector<Dictionary>{{{"otaData_ZR0", answer}, {"isTlvCommandFormat", false}}}));
}

// Each switch: the core text, the legacy controller pointed at this controller, the device information
// cleared for Bluetooth classic and USB only, the channel setting, and a debug line with its name.
TEST_F(LegacyAdapterTest, Switches_Table_CoreAndLegacySettings) {
    auto legacy = std::make_shared<RecordingLegacy>();
    // The recorder must be attached before any switch, because the calls a switch makes on the
    // legacy side are what this table compares.
    main->setLegacyControllers(legacy);
    std::vector<std::string> lines;
    EmvDevice3_MainController::setDebugHook([&](const std::string& line) { lines.push_back(line); });
    // The format is the number that selects one of the two legacy controllers in a recorded call,
    // and the setting is the input of the last call. A null setting means that the operation was
    // made without an argument.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* core;
        int format;
        std::vector<std::string> operations;
        Value setting;
    };
    // ZodIdiza0 uses format 1 and sets its channel without an argument; the ZodeRer0 rows use
    // format 3 and pass a number. Bluetooth classic and USB both pass 2 and clear the device
    // information in between, while Bluetooth LE passes 3 and keeps it. The delegate is set first
    // in all four rows.
    const std::vector<Case> cases = {
        {"switchAPITo_ZodIdiza0", [&] { main->switchAPITo_ZodIdiza0(); }, "ZodIdiza0", 1,
         {"setDelegate:", "updateControllerDelegateSetting"}, Value()},
        {"switchAPITo_EmvDevice3_ZROldProtocl_BTv2", [&] { main->switchAPITo_EmvDevice3_ZROldProtocl_BTv2(); },
         "ZodeRer0", 3, {"setDelegate:", "clearCurrDeviceInfoDictionary", "updateControllerDelegateSetting:"}, Value(2)},
        {"switchAPITo_EmvDevice3_ZROldProtocl_USB", [&] { main->switchAPITo_EmvDevice3_ZROldProtocl_USB(); },
         "ZodeRer0", 3, {"setDelegate:", "clearCurrDeviceInfoDictionary", "updateControllerDelegateSetting:"}, Value(2)},
        {"switchAPITo_EmvDevice3_ZROldProtocl_BTv4",
         [&] { main->switchAPITo_EmvDevice3_ZROldProtocl_BTv4(false, "test"); }, "ZodeRer0", 3,
         {"setDelegate:", "updateControllerDelegateSetting:"}, Value(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both recorders are emptied before each switch. Old debug lines would otherwise satisfy
        // the name search, and old calls would shift the positions used below.
        legacy->calls.clear();
        lines.clear();
        c.call();
        EXPECT_EQ(tempData().currApiCore(), c.core);
        EXPECT_EQ(legacy->operations(), c.operations);
        // Every call of one switch has to go to the same legacy controller; a mixed sequence would
        // configure one and leave the other half set.
        for (const auto& call : legacy->calls) EXPECT_EQ(call.format, c.format);
        // The first call sets the delegate, and at() fails loudly if nothing was recorded. The
        // pointer is checked before it is used.
        const platform::ObjectRef* delegate = legacy->calls.at(0).input.ifObject();
        ASSERT_TRUE(delegate);
        // Compared by address as a platform::Object reached through the ZodeRer interface, because
        // the reference holds that base type. The same address is expected in all four rows, the
        // ZodIdiza0 one included.
        EXPECT_EQ(delegate->get(), static_cast<platform::Object*>(static_cast<ZR*>(main.get())));
        EXPECT_EQ(legacy->calls.back().input, c.setting);
        // Looks for the name anywhere in a line, so wording around it may change freely.
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(c.name) != std::string::npos; }),
                  lines.end());
        // Returns to the current protocol, so that the next row's core text is the work of its own
        // switch and not left over from this one.
        main->switchAPITo_EmvDevice();
        EXPECT_EQ(tempData().currApiCore(), "EmvDevice");
    }
    // Without legacy controllers a switch still records the core.
    main->setLegacyControllers(nullptr);
    // The core text has to change even with nobody to forward to, since other parts of the
    // controller decide by it.
    main->switchAPITo_ZodIdiza0();
    EXPECT_EQ(tempData().currApiCore(), "ZodIdiza0");
}

// Over Bluetooth LE, the reader answering Init in the ZodeRer format switches to that protocol with the
// Bluetooth LE setting; a later device-information request goes to the legacy controller, not the link.
class LegacyLinkTest : public LinkedControllerFixture {
protected:
    // Detaches the recorder and restores the core before the link is taken down, so that the base
    // class's own steps are not forwarded to a legacy controller.
    void TearDown() override {
        main->setLegacyControllers(nullptr);
        tempData().setCurrApiCore("EmvDevice");
        LinkedControllerFixture::TearDown();
    }
};

TEST_F(LegacyLinkTest, ZodeRerInitAnswerOverBLE_SwitchesAndForwards) {
    auto legacy = std::make_shared<RecordingLegacy>();
    // Attached before the Init exchange, because the switch happens while the answer is being
    // handled and its calls would otherwise go unrecorded.
    main->setLegacyControllers(legacy);
    // An unknown product is what makes the controller ask with Init. The start-up notice in the
    // next step then sets that exchange going without a reader having to send it.
    tempData().clearCurrDeviceInfoDictionary();
    main->onDataReceived(Dictionary{{"SwitchAPI_isBT0x66StartUpResponse", true}});
    scheduler->runFor(300ms);
    // Makes sure that Init is the pending command before the answer is sent. If it were not, the
    // checks below would fail for a reason that has nothing to do with the switch.
    ASSERT_EQ(tempData().outCmdDictionary().textOr("apiCommandName"), "HostCmd_Init_0x50");
    // The old firmware's Init result, stuffed as a Bluetooth legacy frame.
    reader->reader()->send(SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x51, 0x00, bytesFromHex("0102"))));
    scheduler->runFor(1s);
    // The reader's answer alone has chosen the protocol: the test makes no switch call. The two
    // operations and the setting 3 equal the Bluetooth LE row of the switch table, so the device
    // information is not cleared here either.
    EXPECT_EQ(tempData().currApiCore(), "ZodeRer0");
    EXPECT_EQ(main->getApiCoreFormat(), 3);
    EXPECT_EQ(legacy->operations(), (std::vector<std::string>{"setDelegate:", "updateControllerDelegateSetting:"}));
    EXPECT_EQ(legacy->calls.back().input, Value(3));

    legacy->calls.clear();
    // The number of frames the reader has received so far. Comparing it after the request proves
    // that nothing went over the link, which the legacy call alone would not show.
    const auto before = reader->received().size();
    main->getDeviceInfo();
    scheduler->runFor(1s);
    // One call, in format 3, so the request is neither duplicated nor sent to the ZodIdiza side.
    ASSERT_EQ(legacy->calls.size(), 1u);
    EXPECT_EQ(legacy->calls[0].operation, "getDeviceInfo");
    EXPECT_EQ(legacy->calls[0].format, 3);
    EXPECT_EQ(reader->received().size(), before);

    // The card number is asked with the reader's one card-data command, and its answer comes back as
    // the number alone.
    legacy->calls.clear();
    // The legacy side has no separate operation for the number. The request is forwarded as
    // getEmvCardData, and the controller must remember that the number alone was wanted.
    main->getEmvCardNumber(std::nullopt);
    scheduler->runFor(1s);
    ASSERT_EQ(legacy->operations(), (std::vector<std::string>{"getEmvCardData"}));
    recorder->delivered.clear();
    // Plays the legacy controller's answer by hand, since the recorder does not reply. C4 04 holds
    // the four bytes 1234567F; the trailing F is dropped and 1234567 remains.
    platform::Scheduler::current()->mainQueue().post(
        [&] { static_cast<ZR&>(*main).onZodeRer0ReturnEmvCardDataResult(std::string("C4041234567F")); });
    scheduler->runFor(1s);
    ASSERT_EQ(recorder->delivered.size(), 1u);
    EXPECT_EQ(recorder->delivered[0].record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName),
              "PS_onReturnEmvCardNumber:");
    EXPECT_EQ(recorder->delivered[0].record.textOr(K::S1), "1234567");
}

// The ZodeRer Bluetooth LE connection reports the connected peripheral 0.12 s later; its disconnection at once.
TEST_F(LegacyLinkTest, ZodeRerBTv4ConnectedAndDisconnected_PeripheralReported) {
    recorder->delivered.clear();
    platform::TimePoint calledAt{};
    platform::Scheduler::current()->mainQueue().post([&] {
        // Taken when the queued call runs, so the difference checked below is the adapter's own
        // delay.
        calledAt = platform::Scheduler::current()->now();
        // The form with an argument, which does report, unlike the bare one in the adapter table.
        // The value passed is null, so the peripheral in the record has to come from the link
        // controller and not from the caller.
        static_cast<ZR&>(*main).onZodeRer0BTv4Connected(Value());
    });
    scheduler->runFor(1s);
    ASSERT_EQ(recorder->delivered.size(), 1u);
    const auto& d = recorder->delivered[0];
    EXPECT_EQ(d.at - calledAt, platform::durationFromSeconds(0.12));
    const platform::ObjectRef peripheral = controller->getConnectedPeripheral();
    // Rules out that two null references are compared as equal in the next step.
    ASSERT_TRUE(peripheral);
    // The app must receive the very object the link controller holds, so that it can identify or
    // reuse the connection.
    EXPECT_EQ(EmvDevice3_MainController::getDictData_NSObject(d.record), peripheral);
}

}  // namespace
}  // namespace emvtest
