// The fixtures of the device facade tests: a delegate that records every
// typed call it answers (operation, arguments as record values, whether it
// came on the main queue), the facade over the protocol controller without
// a link, and the facade over a Bluetooth LE link to the simulated payload
// reader.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"
#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary/Wrapper/ZAZezovaControllerDelegate.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace facadetest {

using namespace std::chrono_literals;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using trovix::ZAZezovaController;
using trovix::ZAZezovaControllerDelegate;
using Op = ZAZezovaControllerDelegate::Operation;

// The opt overloads keep "no value" apart from "empty value". An absent optional becomes the empty
// Value(), while a present but empty text becomes Value(""). Tests rely on the difference: an
// amount report without a dictionary must compare equal to Value(), not to Value(Dictionary{}).
inline Value opt(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }
inline Value opt(const std::optional<Dictionary>& v) { return v ? Value(*v) : Value(); }
// A null reference is mapped to the empty Value() explicitly, so a test can compare a missing
// object with Value() instead of with a Value that wraps a null reference.
inline Value opt(const platform::ObjectRef& v) { return v ? Value(v) : Value(); }
template <class E>
Value en(E e) {
    // Enumerations are stored by number as unsigned, so expectations can be written either as
    // en(constant) or as a literal such as Value(3u). An enumeration value of -1 comes out as
    // static_cast<unsigned>(-1), and that is the form an expectation for it must use.
    return Value(static_cast<unsigned>(e));
}

// Every override funnels into record() through REC, so a test reads one uniform list instead of a
// field per callback. The inherited constructors let a test pass the set of operations the
// delegate answers. The facade then delivers only those, which is how the dispatch tests isolate
// one form of a callback that has several. A new override must name its own operation and pass its
// arguments in signature order.
class RecordingFacadeDelegate : public ZAZezovaControllerDelegate {
public:
    using ZAZezovaControllerDelegate::ZAZezovaControllerDelegate;
    // One delivery as the delegate saw it. The arguments are held as Values, so calls with
    // different signatures fit in one list and can be compared whole.
    struct Call {
        Op operation;
        std::vector<Value> args;
        // True only when the call ran on the scheduler's main queue. The echo result is delivered
        // inside the dispatch itself, so tests do not expect true for it.
        bool onMainQueue;
    };
    // Calls in order of arrival. Nothing here empties the list, so a test that makes several
    // requests clears it between them or counts the earlier calls too.
    std::vector<Call> calls;
    std::function<void(Op)> onCall;  // runs inside each call

    // Returns copies, so a result taken earlier stays valid after calls is cleared or grows. The
    // order among the matching calls is kept, and an operation that never came gives an empty
    // list.
    std::vector<Call> named(Op op) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.operation == op) out.push_back(c);
        return out;
    }
    // The order across different operations, which named() cannot show. Tests use it where one
    // callback record leads to several deliveries, for example the currency form of the amount
    // report before the plain form.
    std::vector<Op> operations() const {
        std::vector<Op> out;
        for (const auto& c : calls) out.push_back(c.operation);
        return out;
    }

    // Each argument as one Value: a braced list would let a lone Array argument
    // become the argument list itself under some compilers.
    template <class... A>
    static std::vector<Value> argsOf(const A&... a) {
        // The fold over the comma operator runs left to right, so args[0] is the first argument of
        // the callback. With no arguments the fold does nothing and the list stays empty, which is
        // what the callbacks without parameters record.
        std::vector<Value> args;
        (args.push_back(Value(a)), ...);
        return args;
    }
// The Op:: prefix is added here because the bare name would often find the member function of the
// same name. REC(onError_errorMessage_, en(a), b) becomes record(Op::onError_errorMessage_,
// argsOf(en(a), b)). Each underscore in an operation name stands for one argument, so the number
// of underscores must match the number of values passed. Enumerations go through en() and optional
// values or object references through opt().
#define REC(op, ...) record(Op::op, argsOf(__VA_ARGS__))
    void onBatteryLow(trovix::ZAZezovaBatteryStatus a) override { REC(onBatteryLow_, en(a)); }
    void onError(trovix::ZAZezovaErrorType a, const std::string& b) override { REC(onError_errorMessage_, en(a), b); }
    void onPowerButtonPressed() override { REC(onPowerButtonPressed); }
    void onDeviceReset() override { REC(onDeviceReset); }
    void onPowerDown() override { REC(onPowerDown); }
    void onEnterStandbyMode() override { REC(onEnterStandbyMode); }
    // The message goes through opt(), so a result without an error text records an empty Value as
    // its second argument, not an empty string.
    void onReturnControlLEDResult(bool a, const std::optional<std::string>& b) override {
        REC(onReturnControlLEDResult_errorMessage_, a, opt(b));
    }
    void onDeviceHere(bool a) override { REC(onDeviceHere_, a); }
    void onAudioDevicePlugged() override { REC(onAudioDevicePlugged); }
    void onAudioDeviceUnplugged() override { REC(onAudioDeviceUnplugged); }
    void onAudioInterrupted() override { REC(onAudioInterrupted); }
    void onNoAudioDeviceDetected() override { REC(onNoAudioDeviceDetected); }
    void onBTScanStopped() override { REC(onBTScanStopped); }
    void onBTScanTimeout() override { REC(onBTScanTimeout); }
    void onBTReturnScanResults(const Array& a) override { REC(onBTReturnScanResults_, a); }
    void onBTConnectTimeout() override { REC(onBTConnectTimeout); }
    // A connection record without an object is recorded as an empty Value. The dispatch tests
    // expect exactly that for a record that holds only its name.
    void onBTConnected(const platform::ObjectRef& a) override { REC(onBTConnected_, opt(a)); }
    void onBTDisconnected() override { REC(onBTDisconnected); }
    void onRequestEnableBluetoothInSettings() override { REC(onRequestEnableBluetoothInSettings); }
    void onUsbConnected() override { REC(onUsbConnected); }
    void onUsbDisconnected() override { REC(onUsbDisconnected); }
    void onSessionInitialized() override { REC(onSessionInitialized); }
    void onSessionReset() override { REC(onSessionReset); }
    void onSessionError(trovix::ZAZezovaSessionError a, const std::string& b) override {
        REC(onSessionError_errorMessage_, en(a), b);
    }
    void onReturnDeviceInfo(const Dictionary& a) override { REC(onReturnDeviceInfo_, a); }
    void onRequestTerminalTime() override { REC(onRequestTerminalTime); }
    void onRequestSetAmount() override { REC(onRequestSetAmount); }
    void onRequestSelectApplication(const Array& a) override { REC(onRequestSelectApplication_, a); }
    void onReturnAmountConfirmResult(bool a) override { REC(onReturnAmountConfirmResult_, a); }
    void onWaitingForCard(trovix::ZAZezovaCheckCardMode a) override { REC(onWaitingForCard_, en(a)); }
    void onRequestFinalConfirm() override { REC(onRequestFinalConfirm); }
    void onRequestOnlineProcess(const std::string& a) override { REC(onRequestOnlineProcess_, a); }
    void onReturnBatchData(const std::string& a) override { REC(onReturnBatchData_, a); }
    void onReturnReversalData(const std::string& a) override { REC(onReturnReversalData_, a); }
    void onReturnTransactionResult(trovix::ZAZezovaTransactionResult a) override {
        REC(onReturnTransactionResult_, en(a));
    }
    void onRequestDisplayText(trovix::ZAZezovaDisplayText a) override { REC(onRequestDisplayText_, en(a)); }
    void onRequestClearDisplay() override { REC(onRequestClearDisplay); }
    void onReturnEnableInputAmountResult(bool a) override { REC(onReturnEnableInputAmountResult_, a); }
    void onReturnDisableInputAmountResult(bool a) override { REC(onReturnDisableInputAmountResult_, a); }
    // This form keeps a missing dictionary visible as an empty Value. The currency form of the
    // same report carries plain strings, so there a missing text can only show up as "".
    void onReturnAmount(const std::optional<Dictionary>& a) override { REC(onReturnAmount_, opt(a)); }
    // Shares its C++ name with the overload without parameters further down, but is a separate
    // operation. One PIN request reaches both when both are answered, the form without the source
    // first.
    void onRequestPinEntry(trovix::ZAZezovaPinEntrySource a) override { REC(onRequestPinEntry_, en(a)); }
    void onReturnPinEntryResult(trovix::ZAZezovaPinEntryResult a, const Dictionary& b) override {
        REC(onReturnPinEntryResult_data_, en(a), b);
    }
    void onReturnCancelCheckCardResult(bool a) override { REC(onReturnCancelCheckCardResult_, a); }
    void onReturnCheckCardResult(trovix::ZAZezovaCheckCardResult a, const Dictionary& b) override {
        REC(onReturnCheckCardResult_cardData_, en(a), b);
    }
    void onReturnEmvCardDataResult(bool a, const std::string& b) override { REC(onReturnEmvCardDataResult_tlv_, a, b); }
    void onReturnEmvCardNumber(bool a, const std::string& b) override { REC(onReturnEmvCardNumber_cardNumber_, a, b); }
    void onReturnEncryptPinResult(bool a, const Dictionary& b) override { REC(onReturnEncryptPinResult_data_, a, b); }
    void onReturnEncryptDataResult(bool a, const Dictionary& b) override { REC(onReturnEncryptDataResult_data_, a, b); }
    void onReturnPowerOnIccResult(bool a, const std::string& b, const std::string& c, int d) override {
        REC(onReturnPowerOnIccResult_ksn_atr_atrLength_, a, b, c, d);
    }
    void onReturnPowerOffIccResult(bool a) override { REC(onReturnPowerOffIccResult_, a); }
    void onReturnApduResult(bool a, const std::optional<Dictionary>& b) override {
        REC(onReturnApduResult_data_, a, opt(b));
    }
    void onReturnNfcDetectCardResult(trovix::ZAZezovaNfcDetectCardResult a, const Dictionary& b) override {
        REC(onReturnNfcDetectCardResult_data_, en(a), b);
    }
    void onReturnNfcDataExchangeResult(bool a, const Dictionary& b) override {
        REC(onReturnNfcDataExchangeResult_data_, a, b);
    }
    void onReturnVASResult(trovix::ZAZezovaVASResult a, const Dictionary& b) override {
        REC(onReturnVASResult_data_, en(a), b);
    }
    void onRequestStartEmv() override { REC(onRequestStartEmv); }
    void onReturnReadTerminalSettingResult(const Dictionary& a) override { REC(onReturnReadTerminalSettingResult_, a); }
    void onReturnUpdateTerminalSettingResult(trovix::ZAZezovaTerminalSettingStatus a) override {
        REC(onReturnUpdateTerminalSettingResult_, en(a));
    }
    void onReturnReadAIDResult(const Dictionary& a) override { REC(onReturnReadAIDResult_, a); }
    void onReturnUpdateAIDResult(const Dictionary& a) override { REC(onReturnUpdateAIDResult_, a); }
    void onReturnCAPKList(const Array& a) override { REC(onReturnCAPKList_, a); }
    // The object itself is kept in the Value, so a test can get the key back with objectAs and
    // check its fields.
    void onReturnCAPKDetail(const platform::ObjectRef& a) override { REC(onReturnCAPKDetail_, opt(a)); }
    void onReturnCAPKLocation(const std::string& a) override { REC(onReturnCAPKLocation_, a); }
    void onReturnUpdateCAPKResult(bool a) override { REC(onReturnUpdateCAPKResult_, a); }
    void onReturnRemoveCAPKResult(bool a) override { REC(onReturnRemoveCAPKResult_, a); }
    void onReturnEmvReportList(const Dictionary& a) override { REC(onReturnEmvReportList_, a); }
    void onReturnEmvReport(const std::string& a) override { REC(onReturnEmvReport_, a); }
    void onReturnReadWiFiSettingsResult(bool a, const Dictionary& b) override {
        REC(onReturnReadWiFiSettingsResult_data_, a, b);
    }
    void onReturnUpdateWiFiSettingsResult(bool a, const Dictionary& b) override {
        REC(onReturnUpdateWiFiSettingsResult_data_, a, b);
    }
    void onReturnReadGprsSettingsResult(bool a, const Dictionary& b) override {
        REC(onReturnReadGprsSettingsResult_data_, a, b);
    }
    void onReturnUpdateGprsSettingsResult(bool a, const Dictionary& b) override {
        REC(onReturnUpdateGprsSettingsResult_data_, a, b);
    }
    void onRequestPrintData(int a, bool b) override { REC(onRequestPrintData_isReprint_, a, b); }
    void onWaitingReprintOrPrintNext() override { REC(onWaitingReprintOrPrintNext); }
    void onReturnPrintResult(trovix::ZAZezovaPrintResult a) override { REC(onReturnPrintResult_, en(a)); }
    void onPrintDataEnd() override { REC(onPrintDataEnd); }
    void onPrintCancelled() override { REC(onPrintCancelled); }
    void onReturnEnableAccountSelectionResult(bool a) override { REC(onReturnEnableAccountSelectionResult_, a); }
    void onReturnDisableAccountSelectionResult(bool a) override { REC(onReturnDisableAccountSelectionResult_, a); }
    void onReturnAccountSelectionResult(trovix::ZAZezovaAccountSelectionResult a, int b) override {
        REC(onReturnAccountSelectionResult_selectedAccountType_, en(a), b);
    }
    void onDeviceDisplayingPrompt() override { REC(onDeviceDisplayingPrompt); }
    void onRequestKeypadResponse() override { REC(onRequestKeypadResponse); }
    void onReturnDisplayPromptResult(trovix::ZAZezovaDisplayPromptResult a) override {
        REC(onReturnDisplayPromptResult_, en(a));
    }
    void onReturnPhoneNumber(trovix::ZAZezovaPhoneEntryResult a, const std::string& b) override {
        REC(onReturnPhoneNumber_phoneNumber_, en(a), b);
    }
    // The session key result has three forms with different C++ names: this one with a dictionary,
    // one with the flag alone and one with a message. The operation recorded follows the form, not
    // the C++ name, so all three can be told apart in calls.
    void onReturnInjectSessionKeyResultData(bool a, const Dictionary& b) override {
        REC(onReturnInjectSessionKeyResult_data_, a, b);
    }
    void onReturnFirmwareDebugMessage(const std::string& a) override { REC(onReturnFirmwareDebugMessage_, a); }
    void onReturnKsn(const Dictionary& a) override { REC(onReturnKsn_, a); }
    // Recorded as onReturnAmount_currencyCode_, separate from onReturnAmount_. A single amount
    // record therefore adds two entries when the delegate answers both forms.
    void onReturnAmountCurrencyCode(const std::string& a, const std::string& b) override {
        REC(onReturnAmount_currencyCode_, a, b);
    }
    void onRequestVerifyID(const std::string& a) override { REC(onRequestVerifyID_, a); }
    void onReturnEmvCardBalance(const std::string& a) override { REC(onReturnEmvCardBalance_, a); }
    void onReturnEmvTransactionLog(const Array& a) override { REC(onReturnEmvTransactionLog_, a); }
    void onReturnEmvLoadLog(const Array& a) override { REC(onReturnEmvLoadLog_, a); }
    void onReturnMagStripeCardNumber(trovix::ZAZezovaCheckCardResult a, const std::string& b) override {
        REC(onReturnMagStripeCardNumber_cardNumber_, en(a), b);
    }
    void onReturnRuvazExchangeApduResult(const std::string& a) override { REC(onReturnRuvazExchangeApduResult_, a); }
    void onReturnRuvazBatchExchangeApduResult(const Dictionary& a) override {
        REC(onReturnRuvazBatchExchangeApduResult_, a);
    }
    void onReturnInjectSessionKeyResult(bool a) override { REC(onReturnInjectSessionKeyResult_, a); }
    // The message is recorded as delivered. For a record with only the flag, the dispatch tests
    // expect "Success" when it is true and "Failed" when it is false or absent.
    void onReturnInjectSessionKeyResultMessage(bool a, const std::string& b) override {
        REC(onReturnInjectSessionKeyResult_message_, a, b);
    }
    void onReturnInjectMasterKeyResult(bool a, const Dictionary& b) override {
        REC(onReturnInjectMasterKeyResult_data_, a, b);
    }
    void onReturnDisableInjectMasterKeyResult(bool a, const Dictionary& b) override {
        REC(onReturnDisableInjectMasterKeyResult_data_, a, b);
    }
    void onReturnKeyExchangeResult(bool a, const Dictionary& b) override { REC(onReturnKeyExchangeResult_data_, a, b); }
    void onReturnIntegrityCheckResult(bool a) override { REC(onReturnIntegrityCheckResult_, a); }
    void onRequestPinEntry() override { REC(onRequestPinEntry); }
    void onReturnPinEntryResultEpbKsn(trovix::ZAZezovaPinEntryResult a, const std::string& b,
                                      const std::string& c) override {
        REC(onReturnPinEntryResult_epb_ksn_, en(a), b, c);
    }
    // A device list that comes with signal strengths reaches this form only, and one without them
    // reaches only the plain form. A delegate that answers just one of the two can therefore see
    // no call at all.
    void onBTReturnScanResultsRssi(const Array& a, const Array& b) override { REC(onBTReturnScanResults_rssi_, a, b); }
    void onReturnEnableBluetoothByAudioResult(bool a) override { REC(onReturnEnableBluetoothByAudioResult_, a); }
    void onRequestPanConfirm() override { REC(onRequestPanConfirm); }
    void onReturnPanConfirmResult(bool a) override { REC(onReturnPanConfirmResult_, a); }
    void onReturnEchoResult(const std::optional<std::string>& a) override { REC(onReturnEchoResult_, opt(a)); }
#undef REC

private:
    // The single place where calls grows. It is private, so entries come only from the overrides
    // above.
    void record(Op op, std::vector<Value> args) {
        // The queue is identified by address. If there is no current queue the pointer is null,
        // which cannot equal the main queue's address, so the call counts as off the main queue.
        const auto queue = platform::Scheduler::current()->currentQueue();
        calls.push_back({op, std::move(args), queue.get() == &platform::Scheduler::current()->mainQueue()});
        // The hook runs after the call has been stored, so a hook that throws still leaves its
        // call in the list. The echo test depends on this: it throws from here, then checks that
        // one call was recorded and that the facade contained the exception.
        if (onCall) onCall(op);
    }
};

// Captures every log line.
struct LogCapture {
    // Capturing starts here and ends with the scope, so a test creates the object just before the
    // step it checks. The member initializer of lines has already run when this body starts,
    // although lines is declared last.
    LogCapture() { platform::Log::addDestination(lines); }
    // Must pass the same pointer that was added, otherwise the destination would stay registered
    // and go on collecting lines from later tests.
    ~LogCapture() { platform::Log::removeDestination(lines); }
    // Looks for the text inside each line separately, so a text that spans two log lines is not
    // found.
    bool contains(const std::string& text) const {
        for (const auto& l : lines->lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::shared_ptr<platform::CapturingLogDestination> lines = std::make_shared<platform::CapturingLogDestination>();
};

// The facade over the protocol controller, no link.
class FacadeFixture : public emvtest::ControllerFixture {
protected:
    void SetUp() override {
        // The base comes first because it provides the scheduler that the last step uses.
        ControllerFixture::SetUp();
        // The controller is one shared instance, not a fresh object per test. Its state would
        // carry over into the next test without the reset in TearDown.
        facade = ZAZezovaController::sharedController();
        // The facade holds its delegate only weakly. The fixture's member is what keeps the
        // delegate alive for the length of the test.
        delegate = std::make_shared<RecordingFacadeDelegate>();
        facade->setDelegate(delegate);
        // Lets anything queued by the set-up run now, so it cannot mix with the deliveries a test
        // triggers.
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        ControllerFixture::TearDown();
        // Runs last, through the fixture's own pointer, so the shared instance starts the next
        // test without this test's delegate and settings.
        facade->resetForTesting();
    }
    // Hands the facade one callback record as the protocol controller does
    // (on the main queue) and runs the deliveries.
    void dispatch(Dictionary record, const std::string& callbackName) {
        // The record is a by-value copy, so the caller's dictionary stays unchanged. A callback
        // name already in it is replaced, and an empty record ends up holding only its name.
        record.set(trovix::kEmvDevice3_Wrapper_CallbackName, callbackName);
        // Apart from the echo result, this only queues the delivery. Without the run that follows,
        // the delegate's list would still be empty when the test looks at it.
        facade->onEmvDeviceGenericCallback(record);
        scheduler->runUntilIdle();
    }
    std::shared_ptr<ZAZezovaController> facade;
    std::shared_ptr<RecordingFacadeDelegate> delegate;
};

// The facade over a Bluetooth LE link to the simulated payload reader.
class LinkedFacadeFixture : public emvtest::LinkedControllerFixture {
protected:
    void SetUp() override {
        // Comes first because it supplies both the scheduler and the simulated reader that the
        // tests use afterwards.
        LinkedControllerFixture::SetUp();
        facade = ZAZezovaController::sharedController();
        // Held here for the same reason as in the fixture without a link: the facade's own
        // reference does not keep it alive.
        delegate = std::make_shared<RecordingFacadeDelegate>();
        facade->setDelegate(delegate);
        // Only drains work that is already due. The reader's answers need virtual time to pass, so
        // tests advance the clock with runFor after a request.
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        LinkedControllerFixture::TearDown();
        // The linked tests use the same shared instance as the tests without a link, so it has to
        // be reset here as well.
        facade->resetForTesting();
    }
    // The data of the payload commands with this ID the reader took, as hex.
    std::vector<std::string> taken(const std::string& id) const {
        // Covers the whole test so far, and clearing the delegate's calls does not shorten it.
        // After one key removal that sent an "8286" payload and a second that found no key, the
        // list still has one entry. The latest payload is at the back.
        return emvtest::takenPayloads(*reader, id);
    }
    std::shared_ptr<ZAZezovaController> facade;
    std::shared_ptr<RecordingFacadeDelegate> delegate;
};

}  // namespace facadetest
