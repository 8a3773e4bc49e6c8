// The callback dispatcher: every row of the dispatch table against a
// recording delegate answering one chosen operation (or none), and the
// dispatcher's own rules: the Bluetooth-disconnect gate, the delegate read
// at delivery time, the conversions of result dictionaries, the amount
// report's two deliveries, the echo result and the exception guard.
#include "ZAZezovaControllerTestSupport.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"

#include <set>

namespace facadetest {
namespace {

using trovix::kEmvDevice3_Wrapper_ArrayData1;
using trovix::kEmvDevice3_Wrapper_ArrayData2;
using trovix::kEmvDevice3_Wrapper_BoolStatus1;
using trovix::kEmvDevice3_Wrapper_DictData;
using trovix::kEmvDevice3_Wrapper_EnumValue1;
using trovix::kEmvDevice3_Wrapper_IntValue1;
using trovix::kEmvDevice3_Wrapper_NSObject;
using trovix::kEmvDevice3_Wrapper_StringData1;
using trovix::kEmvDevice3_Wrapper_StringData2;
using S = ZAZezovaController::ArgumentSource;
using K = ZAZezovaController::RowKind;
using R = ZAZezovaController::Conversion;

struct Marker : platform::Object {};

class DispatchTest : public FacadeFixture {
protected:
    std::shared_ptr<RecordingFacadeDelegate> answering(std::initializer_list<Op> ops) {
        auto d = std::make_shared<RecordingFacadeDelegate>(ZAZezovaControllerDelegate::Operations(ops));
        facade->setDelegate(d);
        scheduler->runUntilIdle();
        return d;
    }
    bool allowFlag() const { return main->getIsAllowToTriggerOnBTDisconnected(); }
};

// Every row, every operation of it: a delegate answering that operation alone gets one call with the decoded
// arguments (on the main queue, but the echo at once); one answering nothing gets none; every operation has a row.
TEST_F(DispatchTest, EveryRow_OneAnsweredOperation_OneCallWithDecodedArguments) {
    const auto object = std::make_shared<Marker>();
    const Dictionary dict{{"k", "v"}, {"n", 212}, {kEmvDevice3_Wrapper_EnumValue1, 1}};
    const Dictionary full{{kEmvDevice3_Wrapper_EnumValue1, 212},  // terminal setting status 1
                          {kEmvDevice3_Wrapper_StringData1, "EmvDevice3_GlobalEnum_text of EmvDevice"},
                          {kEmvDevice3_Wrapper_StringData2, "two"},
                          {kEmvDevice3_Wrapper_IntValue1, 7},
                          {kEmvDevice3_Wrapper_BoolStatus1, true},
                          {kEmvDevice3_Wrapper_DictData, dict},
                          {kEmvDevice3_Wrapper_ArrayData1, Array{Value("a")}},
                          {kEmvDevice3_Wrapper_ArrayData2, Array{Value(-40)}},
                          {kEmvDevice3_Wrapper_NSObject, platform::ObjectRef(object)}};
    const auto expected = [&](S source, R rule) -> Value {
        switch (source) {
            case S::Flag: return true;
            case S::Enum:
            case S::WaitingCardMode: return 1u;
            case S::Int: return 7;
            case S::Text1:
            case S::RawText1: return "EmvDevice3_GlobalEnum_text of EmvDevice";
            case S::Text2: return "two";
            case S::ErrorText: return "text of ZAZezova";
            case S::ResultText: return "Success";
            case S::Dict:
            case S::RawDict: return dict;
            case S::ConvertedDict:
                return rule == R::RuleB ? Dictionary{{"k", "v"}, {"n", 1}} : Dictionary{{"k", "v"}, {"n", 212}};
            case S::Array1: return Array{Value("a")};
            case S::Array2: return Array{Value(-40)};
            case S::Object: return platform::ObjectRef(object);
        }
        return {};
    };

    std::set<Op> covered;
    for (const auto& row : ZAZezovaController::dispatchTable()) {
        for (const char* name : row.names) {
            SCOPED_TRACE(name);
            std::vector<const ZAZezovaController::DelegateCall*> choices;
            for (const auto& call : row.calls) choices.push_back(&call);
            choices.push_back(nullptr);  // answers none
            for (const auto* call : choices) {
                auto d = call ? answering({call->operation}) : answering({});
                Dictionary record = full;
                if (row.kind == K::DeviceList && call && call->operation == Op::onBTReturnScanResults_)
                    record.remove(kEmvDevice3_Wrapper_ArrayData2);
                if (row.kind == K::Disconnect) main->setIsAllowToTriggerOnBTDisconnected(true);
                record.set(trovix::kEmvDevice3_Wrapper_CallbackName, std::string("PS_") + name + ":x:");
                facade->onEmvDeviceGenericCallback(record);
                if (row.kind != K::Echo) {
                    EXPECT_TRUE(d->calls.empty());  // nothing before the main queue runs
                }
                scheduler->runUntilIdle();
                if (!call) {
                    EXPECT_TRUE(d->calls.empty());
                    continue;
                }
                covered.insert(call->operation);
                ASSERT_EQ(d->calls.size(), 1u) << ZAZezovaControllerDelegate::selectorName(call->operation);
                EXPECT_EQ(d->calls[0].operation, call->operation);
                if (row.kind != K::Echo) {
                    EXPECT_TRUE(d->calls[0].onMainQueue);
                }
                ASSERT_EQ(d->calls[0].args.size(), call->arguments.size());
                for (std::size_t i = 0; i < call->arguments.size(); ++i)
                    EXPECT_EQ(d->calls[0].args[i], expected(call->arguments[i], row.conversion)) << "argument " << i;
            }
        }
    }
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(Op::Count));
}

// Every row with a record that holds only its name: each argument takes its source's fallback (an empty value, the
// "as stored" ones none, the enumeration look-up's error value, SwipeOrInsert for the waiting card); the device list
// without signal strengths never reaches the rssi form.
TEST_F(DispatchTest, EveryRow_EmptyRecord_SourceFallbacks) {
    platform::ConsoleOutput::setSink(std::make_shared<platform::CapturingConsoleSink>());
    const auto fallback = [](S source) -> Value {
        switch (source) {
            case S::Flag: return false;
            case S::Enum: return static_cast<unsigned>(-1);
            case S::WaitingCardMode: return 3u;
            case S::Int: return 0;
            case S::Text1:
            case S::Text2:
            case S::ErrorText: return "";
            case S::ResultText: return "Failed";
            case S::Dict:
            case S::ConvertedDict: return Dictionary{};
            case S::Array1:
            case S::Array2: return Array{};
            case S::RawText1:
            case S::RawDict:
            case S::Object: return Value();
        }
        return {};
    };
    for (const auto& row : ZAZezovaController::dispatchTable()) {
        for (const char* name : row.names) {
            for (const auto& call : row.calls) {
                SCOPED_TRACE(std::string(name) + " " + std::string(ZAZezovaControllerDelegate::selectorName(call.operation)));
                auto d = answering({call.operation});
                if (row.kind == K::Disconnect) main->setIsAllowToTriggerOnBTDisconnected(true);
                dispatch({}, std::string("PS_") + name + ":");
                if (call.operation == Op::onBTReturnScanResults_rssi_) {
                    EXPECT_TRUE(d->calls.empty());
                    continue;
                }
                ASSERT_EQ(d->calls.size(), 1u);
                ASSERT_EQ(d->calls[0].args.size(), call.arguments.size());
                for (std::size_t i = 0; i < call.arguments.size(); ++i)
                    EXPECT_EQ(d->calls[0].args[i], fallback(call.arguments[i])) << "argument " << i;
            }
        }
    }
}

// A disconnect while the flag is NO: nothing delivered, nothing logged, the flag stays NO.
TEST_F(DispatchTest, Disconnect_FlagNo_NothingDeliveredOrLogged) {
    facade->setDebugLogEnabled(true);
    LogCapture log;
    main->setIsAllowToTriggerOnBTDisconnected(false);
    dispatch({}, "PS_onBTDisconnected:isReset:callFrom:");
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(log.lines->lines().empty());
    EXPECT_FALSE(allowFlag());
}

// Two disconnect records after one arming: one delivery; the arming is consumed.
TEST_F(DispatchTest, Disconnect_TwoAfterOneArming_OneDelivered) {
    main->setIsAllowToTriggerOnBTDisconnected(true);
    dispatch({}, "PS_onBTv4Disconnected:isReset:callFrom:");
    dispatch({}, "PS_onBTDisconnected:");
    EXPECT_EQ(delegate->named(Op::onBTDisconnected).size(), 1u);
    EXPECT_FALSE(allowFlag());
}

// "onBTConnected" arms the flag only when the facade has a delegate; the v2 and v4 forms never arm it.
TEST_F(DispatchTest, BTConnected_Delegate_ArmsOnlyGenericForm) {
    for (const char* name : {"PS_onBTv2Connected:", "PS_onBTv4Connected:"}) {
        dispatch({}, name);
        EXPECT_FALSE(allowFlag()) << name;
    }
    EXPECT_EQ(delegate->named(Op::onBTConnected_).size(), 2u);
    EXPECT_EQ(delegate->named(Op::onBTConnected_)[0].args[0], Value());  // as stored: none

    facade->setDelegate(nullptr);
    dispatch({}, "PS_onBTConnected:");
    EXPECT_FALSE(allowFlag());
    facade->setDelegate(delegate);
    dispatch({}, "PS_onBTConnected:");
    EXPECT_TRUE(allowFlag());
}

// A delegate replaced after dispatch and before delivery gets the call; cleared meanwhile, nobody does.
TEST_F(DispatchTest, Delivery_DelegateReplacedBeforeRun_NewDelegateCalled) {
    auto later = std::make_shared<RecordingFacadeDelegate>();
    Dictionary record{{trovix::kEmvDevice3_Wrapper_CallbackName, "PS_onRequestSetAmount:"}};
    facade->onEmvDeviceGenericCallback(record);
    facade->setDelegate(later);
    scheduler->runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(later->operations(), std::vector<Op>{Op::onRequestSetAmount});

    facade->onEmvDeviceGenericCallback(record);
    later.reset();  // the facade holds its delegate weakly
    scheduler->runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
}

// "onWaitingForCard" without EnumValue1 gives SwipeOrInsert (3); a display text the facade cannot name gives PROCESSING (15).
TEST_F(DispatchTest, EnumArguments_MissingOrUnmapped_Fallbacks) {
    auto console = std::make_shared<platform::CapturingConsoleSink>();
    platform::ConsoleOutput::setSink(console);
    dispatch({}, "PS_onWaitingForCard:");
    dispatch({{kEmvDevice3_Wrapper_EnumValue1, 117}}, "PS_onRequestDisplayText:");
    dispatch({{kEmvDevice3_Wrapper_EnumValue1, 117}}, "PS_onReturnTransactionResult:");
    ASSERT_EQ(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls[0].args[0], Value(3u));
    EXPECT_EQ(delegate->calls[1].args[0], Value(15u));
    EXPECT_EQ(delegate->calls[2].args[0], Value(0u));
    EXPECT_EQ(console->lines(),
              std::vector<std::string>{"ERROR - API Enum Mapping Error ZAZezova (117) onReturnTransactionResult"});
}

// Rule A converts the values of a failed GPRS read and not of a successful one; rule B converts numbers (a real by its
// integer part), not texts; EnumValue1 leaves the dictionary in every case.
TEST_F(DispatchTest, Conversions_RuleAOnFailureOnly_RuleBNumbersOnly) {
    platform::ConsoleOutput::setSink(std::make_shared<platform::CapturingConsoleSink>());
    const Dictionary settings{{"apn", 212}, {"status", 218}, {kEmvDevice3_Wrapper_EnumValue1, 50}};
    dispatch({{kEmvDevice3_Wrapper_BoolStatus1, false}, {kEmvDevice3_Wrapper_DictData, settings}},
             "PS_onReturnReadGprsSettingsResult:");
    dispatch({{kEmvDevice3_Wrapper_BoolStatus1, true}, {kEmvDevice3_Wrapper_DictData, settings}},
             "PS_onReturnReadGprsSettingsResult:");
    dispatch({{kEmvDevice3_Wrapper_DictData,
               Dictionary{{"9F06", "A0000000031010"}, {"status", 213}, {"real", 214.0}, {kEmvDevice3_Wrapper_EnumValue1, 3}}}},
             "PS_onReturnReadAIDResult:");
    ASSERT_EQ(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls[0].args[1], Value(Dictionary{{"apn", 1}, {"status", 7}}));
    EXPECT_EQ(delegate->calls[1].args[1], Value(Dictionary{{"apn", 212}, {"status", 218}}));
    EXPECT_EQ(delegate->calls[2].args[0], Value(Dictionary{{"9F06", "A0000000031010"}, {"status", 2}, {"real", 3}}));
}

// The driver's prefixes leave the error message.
TEST_F(DispatchTest, Error_DriverPrefix_Removed) {
    dispatch({{kEmvDevice3_Wrapper_EnumValue1, 50},
              {kEmvDevice3_Wrapper_StringData1, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Invalid terminalTime"}},
             "PS_onError:");
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].args[0], Value(0u));
    EXPECT_EQ(delegate->calls[0].args[1], Value("ErrorType_InvalidInput: Invalid terminalTime"));
}

// The amount report: onReturnAmount:currencyCode: first, then onReturnAmount:, which gets no dictionary when the
// record has none while the texts arrive empty.
TEST_F(DispatchTest, ReturnAmount_BothAnswered_CurrencyFormFirst) {
    const Dictionary amounts{{"amount", "12.50"}};
    dispatch({{kEmvDevice3_Wrapper_StringData1, "12.50"}, {kEmvDevice3_Wrapper_StringData2, "840"},
              {kEmvDevice3_Wrapper_DictData, amounts}},
             "PS_onReturnAmount:");
    dispatch({}, "PS_onReturnAmount:");
    ASSERT_EQ(delegate->operations(), (std::vector<Op>{Op::onReturnAmount_currencyCode_, Op::onReturnAmount_,
                                                       Op::onReturnAmount_currencyCode_, Op::onReturnAmount_}));
    EXPECT_EQ(delegate->calls[0].args, (std::vector<Value>{"12.50", "840"}));
    EXPECT_EQ(delegate->calls[1].args[0], Value(amounts));
    EXPECT_EQ(delegate->calls[2].args, (std::vector<Value>{"", ""}));
    EXPECT_EQ(delegate->calls[3].args[0], Value());
}

// One PIN request reaches both forms in order; the session-key result's message follows the flag.
TEST_F(DispatchTest, MultiOperationRows_AllAnswered_InOrder) {
    dispatch({{kEmvDevice3_Wrapper_EnumValue1, 244}}, "PS_onRequestPinEntry:");
    dispatch({}, "PS_onReturnInjectSessionKeyResult:");
    dispatch({{kEmvDevice3_Wrapper_BoolStatus1, true}}, "PS_onReturnInjectSessionKeyResult:");
    const auto ops = delegate->operations();
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[0], Op::onRequestPinEntry);
    EXPECT_EQ(ops[1], Op::onRequestPinEntry_);
    EXPECT_EQ(delegate->calls[1].args[0], Value(1u));
    const auto messages = delegate->named(Op::onReturnInjectSessionKeyResult_message_);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].args, (std::vector<Value>{false, "Failed"}));
    EXPECT_EQ(messages[1].args, (std::vector<Value>{true, "Success"}));
}

// A device list with signal strengths reaches only the rssi form; a delegate answering only the plain form gets nothing.
TEST_F(DispatchTest, DeviceList_WithRssi_OnlyRssiForm) {
    auto plainOnly = answering({Op::onBTReturnScanResults_});
    dispatch({{kEmvDevice3_Wrapper_ArrayData1, Array{Value("r1")}}, {kEmvDevice3_Wrapper_ArrayData2, Array{Value(-50)}}},
             "PS_onBTDeviceListRefresh:");
    EXPECT_TRUE(plainOnly->calls.empty());
    dispatch({}, "PS_onBTDeviceListRefresh:");
    ASSERT_EQ(plainOnly->calls.size(), 1u);
    EXPECT_EQ(plainOnly->calls[0].args[0], Value(Array{}));
}

// The echo result is delivered inside the dispatch; an exception it raises is logged and goes no further.
TEST_F(DispatchTest, Echo_DelegateThrows_LoggedAndContained) {
    LogCapture log;
    delegate->onCall = [](Op op) {
        if (op == Op::onReturnEchoResult_) throw std::runtime_error("echo failed");
    };
    Dictionary record{{trovix::kEmvDevice3_Wrapper_CallbackName, "PS_onReturnEchoResult:"},
                      {kEmvDevice3_Wrapper_StringData1, "ECHO"}};
    EXPECT_NO_THROW(facade->onEmvDeviceGenericCallback(record));
    ASSERT_EQ(delegate->calls.size(), 1u);  // before the dispatch returned
    EXPECT_EQ(delegate->calls[0].args[0], Value("ECHO"));
    EXPECT_TRUE(log.contains("❌Error at onEmvDeviceGenericCallback - exception: echo failed (onReturnEchoResult)"));
    scheduler->runUntilIdle();
    EXPECT_EQ(delegate->calls.size(), 1u);
}

// The reader's connectivity question is answered YES by the shared instance, only when a delegate is set.
TEST_F(DispatchTest, ServerConnectivity_Delegate_AnsweredYesWithoutDelegateCall) {
    facade->setDebugLogEnabled(true);
    LogCapture log;
    dispatch({}, "PS_onRequestCheckServerConnectivity:");
    EXPECT_TRUE(log.contains("sendServerConnectivity: - isConnected: 1"));
    for (const auto& call : delegate->calls)  // only the unlinked controller's own refusal
        EXPECT_EQ(call.operation, Op::onError_errorMessage_);

    LogCapture second;
    facade->setDelegate(nullptr);
    dispatch({}, "PS_onRequestCheckServerConnectivity:");
    EXPECT_FALSE(second.contains("sendServerConnectivity"));
}

// Debug lines: callback header with the red marker, "onBTv4" logged as "onBT", value names, the amount lines only
// for an answered operation, the channel status under "DEROV Log"; nothing while debug logging is off.
TEST_F(DispatchTest, DebugLines_DebugOn_AsTheRowsSay) {
    auto d = answering({Op::onReturnAmount_});
    LogCapture quiet;
    dispatch({}, "PS_onBTv4ConnectTimeout:");
    EXPECT_TRUE(quiet.lines->lines().empty());

    facade->setDebugLogEnabled(true);
    LogCapture log;
    const std::string header = "🔴" + facade->description() + " - ";
    dispatch({}, "PS_onBTv4ConnectTimeout:");
    dispatch({{kEmvDevice3_Wrapper_EnumValue1, 35}}, "PS_onBatteryLow:");
    dispatch({{kEmvDevice3_Wrapper_StringData1, "1.00"}}, "PS_onReturnAmount:");
    dispatch({{kEmvDevice3_Wrapper_IntValue1, 3}}, "PS_onReturnChannelStatus:");
    dispatch({{kEmvDevice3_Wrapper_StringData1, "5A0841111111111111119F2701"}}, "PS_onRequestOnlineProcess:");
    const auto before = log.lines->lines().size();
    dispatch({{kEmvDevice3_Wrapper_ArrayData1, Array{Value("r1")}}, {kEmvDevice3_Wrapper_ArrayData2, Array{Value(-50)}}},
             "PS_onBTDeviceListRefresh:");
    EXPECT_EQ(log.lines->lines().size(), before);  // with signal strengths: no line at all
    dispatch({{kEmvDevice3_Wrapper_ArrayData1, Array{Value("r1")}}}, "PS_onBTDeviceListRefresh:");
    EXPECT_TRUE(log.contains(header + "onBTConnectTimeout"));
    EXPECT_TRUE(log.contains(header + "onBatteryLow - batteryStatus: CriticallyLow"));
    EXPECT_TRUE(log.contains(header + "onReturnAmount - returnDictionary: (null)"));
    EXPECT_FALSE(log.contains("currencyCode:"));
    EXPECT_TRUE(log.contains(header + "DEROV Log - Status: 3"));
    EXPECT_TRUE(log.contains(header + "onRequestOnlineProcess"));
    EXPECT_FALSE(log.contains("5A08"));
    EXPECT_TRUE(log.contains(header + "onBTReturnScanResults - foundDevices: (r1)"));
}

// A record without a name, an unknown name and the names the table leaves out deliver nothing.
TEST_F(DispatchTest, UnknownNames_Dropped) {
    facade->onEmvDeviceGenericCallback({});
    for (const char* name : {"PS_onNoSuchCallback:", "PS_onRequestConfirmAmount:", "PS_onOnlineProcessDataDetected:",
                             "PS_onReturnUpdateTerminalSettingsResult:", "PS_onReturnDisableBluetoothByAudioResult:",
                             "PS_onReturnChannelStatus:"})
        dispatch({}, name);
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace
}  // namespace facadetest
