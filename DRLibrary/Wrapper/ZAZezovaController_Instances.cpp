// ZAZezovaController: the two process-wide instances, the properties, the
// version and state queries, the debug header and log line, the facade's
// own error report and the conversions it offers.
#include "DRLibrary/Wrapper/ZAZezovaController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/Wrapper/ZAZezovaEnumConversion.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/Redaction.h"
#include "Platform/Records/Hex.h"

#include <cstdio>

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Returned as it stands by getApiVersion() and, through the first shared instance, placed in the
// record of getIntegratedApiVersion().
constexpr const char* kApiVersion = "3.4.1";
constexpr const char* kWrapperBuildNumber = "330";
// validateZAZezovaController() compares the whole text including the version suffix, so a record
// naming "ZAZezovaOTAController_1.0.1" would be refused.
constexpr const char* kOtaControllerName = "ZAZezovaOTAController_1.0.0";

}  // namespace

// The base class is told which optional operations this delegate answers, and the set holds just
// the generic callback. A further optional callback handled here would have to be added to this
// set as well.
ZAZezovaController::ZAZezovaController()
    : EmvDevice3_MainControllerDelegate(CH3_OptionalOperations<EmvDevice3_MainControllerDelegate::Operation>{
          EmvDevice3_MainControllerDelegate::Operation::onEmvDeviceGenericCallback}) {}

// The instances live until the process ends.
ZAZezovaController::~ZAZezovaController() = default;

// Built on the first call; the language guarantees that concurrent first callers wait for one
// construction. The shared_ptr sits in a heap slot that is not deleted, so no static destructor
// releases the controller at exit while other code may still be using it.
std::shared_ptr<ZAZezovaController> ZAZezovaController::sharedController() {
    static const auto* instance = [] {
        // The object is owned by a shared_ptr before anything else happens to it, because
        // setDelegate() and TriggerCallback_onError() depend on shared_from_this() and
        // weak_from_this(). init() must not call sharedController(), since that would re-enter
        // this static while it is still being initialised.
        auto* slot = new std::shared_ptr<ZAZezovaController>(new ZAZezovaController());
        (*slot)->init();
        return slot;
    }();
    return *instance;
}

// A separate facade with its own delegate and flags. It still talks to the same main controller as
// the first one, because main() returns a single shared object for both.
std::shared_ptr<ZAZezovaController> ZAZezovaController::sharedController2() {
    static const auto* instance = [] {
        auto* slot = new std::shared_ptr<ZAZezovaController>(new ZAZezovaController());
        (*slot)->init();
        return slot;
    }();
    return *instance;
}

// Makes no new object despite the name: it returns the first shared instance after running init()
// again. Debug logging is therefore switched off for everyone already holding that instance.
std::shared_ptr<ZAZezovaController> ZAZezovaController::create() {
    auto primary = sharedController();
    primary->init();
    return primary;
}

// Touches the debug flag and nothing else, so a repeated call through create() keeps the delegate
// and the audio detection setting.
void ZAZezovaController::init() { setDebugLogEnabled(false); }

// Writes its lines whatever the debug flag says. The comparisons call the accessors, so an
// instance that does not exist yet is created as a side effect.
void ZAZezovaController::testMultipleInstance1() const {
    platform::logDebug("self: " + description());
    if (this == sharedController().get()) platform::logDebug("This is sharedController1");
    else if (this == sharedController2().get()) platform::logDebug("This is sharedController2");
}

void ZAZezovaController::testMultipleInstance2() const { testMultipleInstance1(); }

std::string ZAZezovaController::description() const {
    char text[64];
    // The fixed text takes 22 characters and a 64-bit address in the usual 0x form at most 18, so
    // 64 bytes leave room; snprintf would cut a longer text rather than overrun.
    std::snprintf(text, sizeof text, "<ZAZezovaController: %p>", static_cast<const void*>(this));
    return text;
}

// Fetched anew on each use instead of being stored. Whatever one facade instance sets on this
// object, such as its delegate or callback type, is set for the other instance too.
std::shared_ptr<EmvDevice3_MainController> ZAZezovaController::main() {
    return EmvDevice3_MainController::sharedController();
}

// ---------------------------------------------------------------- properties

std::shared_ptr<ZAZezovaControllerDelegate> ZAZezovaController::delegate() const {
    std::lock_guard lock(mutex_);
    // The delegate is held weakly, so this gives null once its owner has let go of it. The
    // returned shared_ptr keeps it alive while the caller uses it.
    return delegate_.lock();
}

// The order matters. Logging comes before the lock because logRequest() reads the debug flag under
// the same mutex, and the calls to main() come after it so that a callback asking for delegate()
// does not meet a lock held here.
void ZAZezovaController::setDelegate(const std::shared_ptr<ZAZezovaControllerDelegate>& delegate) {
    logRequest("setDelegate:", " - delegate: " + std::string(delegate ? "<delegate>" : "(null)"));
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
    }
    if (delegate) {
        // The main controller gets this facade as its delegate, not the object passed in, which is
        // reached through delegate_. shared_from_this() throws if the facade is not owned by a
        // shared_ptr.
        main()->setDelegate(std::static_pointer_cast<EmvDevice3_MainControllerDelegate>(shared_from_this()));
        main()->setCallbackType("Generic");
    } else {
        // The reset runs while this facade is still registered with the main controller, and the
        // registration is removed afterwards. By then delegate_ is already empty, so anything
        // passed on through delegate() during the reset finds no receiver.
        main()->resetEmvDeviceController(true);
        main()->setDelegate({});
    }
}

bool ZAZezovaController::isDebugLogEnabled() const {
    std::lock_guard lock(mutex_);
    return debugLogEnabled_;
}

void ZAZezovaController::setDebugLogEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    debugLogEnabled_ = enabled;
}

bool ZAZezovaController::isDetectAudioDevicePlugged() const {
    std::lock_guard lock(mutex_);
    return detectAudioDevicePlugged_;
}

// Keeps a local copy for the getter and forwards the setting once the lock has been released.
// Logging comes first for the same reason as in setDelegate().
void ZAZezovaController::setDetectAudioDevicePlugged(bool detect) {
    logRequest("setDetectAudioDevicePlugged:", std::string(" - detect: ") + (detect ? "YES" : "NO"));
    {
        std::lock_guard lock(mutex_);
        detectAudioDevicePlugged_ = detect;
    }
    main()->setDetectDeviceChange(detect);
}

// Puts back the two local flags alone. The delegate stays, and the main controller is not told, so
// its own detection setting remains as last forwarded.
void ZAZezovaController::resetForTesting() {
    std::lock_guard lock(mutex_);
    debugLogEnabled_ = false;
    detectAudioDevicePlugged_ = false;
}

// ---------------------------------------------------------------- versions

std::string ZAZezovaController::getApiVersion() { return kApiVersion; }

// The wrapper's number is appended to that of the main controller: a main build number of "12"
// would give "12.W330".
std::string ZAZezovaController::getApiBuildNumber() const {
    return main()->getApiBuildNumber() + ".W" + kWrapperBuildNumber;
}

Dictionary ZAZezovaController::getIntegratedApiVersion() {
    return Dictionary{{"ZAZezova", sharedController()->getApiVersion()}};
}

Dictionary ZAZezovaController::getIntegratedApiBuildNumber() {
    return Dictionary{{"ZAZezova", sharedController()->getApiBuildNumber()}};
}

std::string ZAZezovaController::getCurrentControllerName() { return "ZAZezovaController"; }

bool ZAZezovaController::validateZAZezovaController(const Dictionary& otaControllerValidationDict) {
    return otaControllerValidationDict.textOr("otaControllerName") == kOtaControllerName;
}

// ---------------------------------------------------------------- state

ZAZezovaControllerState ZAZezovaController::getZAZezovaControllerState() const {
    // The range is tested before the cast so that no value outside the facade's enumeration
    // escapes. A state of 3, for example, is reported as CommLinkUninitialized.
    const int state = main()->getEmvDevice3_MainControllerState();
    const auto result = (state >= 0 && state <= 2) ? static_cast<ZAZezovaControllerState>(state)
                                                  : ZAZezovaControllerState_CommLinkUninitialized;
    logRequest("getZAZezovaControllerState", " - " + ZAZezovaEnumConversion::getControllerStateString(result));
    return result;
}

// Modes 2 and 3 both become Bluetooth, and an unlisted number becomes None. Mode 4 with
// isInitSuccess() still false also gives None, while mode 1 gives Audio without that test.
ZAZezovaConnectionMode ZAZezovaController::getConnectionMode() const {
    ZAZezovaConnectionMode mode = ZAZezovaConnectionMode_None;
    switch (main()->getCurrentCommMode()) {
        case 1: mode = ZAZezovaConnectionMode_Audio; break;
        case 2:
        case 3: mode = ZAZezovaConnectionMode_Bluetooth; break;
        case 4: mode = ZAZezovaConnectionMode_USB; break;
        default: break;
    }
    // A Bluetooth or USB link counts once the reader has been identified.
    if ((mode == ZAZezovaConnectionMode_Bluetooth || mode == ZAZezovaConnectionMode_USB) && !main()->isInitSuccess())
        mode = ZAZezovaConnectionMode_None;
    logRequest("getConnectionMode", " - connectionMode: " + ZAZezovaEnumConversion::getConnectionModeString(mode));
    return mode;
}

// The raw number, without the identification test of getConnectionMode(): a link that is reported
// there as None can still show here as 2, 3 or 4.
int ZAZezovaController::getCurrentCommMode() const { return main()->getCurrentCommMode(); }

namespace {
std::string yesNo(bool b) { return b ? "YES" : "NO"; }
}  // namespace

bool ZAZezovaController::isAllowMicrophoneUsage() const {
    // Asked once and kept, so the logged value and the returned one cannot differ. The queries
    // below follow the same pattern.
    const bool v = main()->isAllowMicrophoneUsage();
    logRequest("isAllowMicrophoneUsage", " - returnValue: " + yesNo(v));
    return v;
}

bool ZAZezovaController::isSessionInitialized() const {
    const bool v = main()->isSessionInitialized();
    logRequest("isSessionInitialized", " - returnValue: " + yesNo(v));
    return v;
}

bool ZAZezovaController::isDevicePresent() const {
    const bool v = main()->isDevicePresent();
    logRequest("isDevicePresent", " - returnValue: " + yesNo(v));
    return v;
}

bool ZAZezovaController::isAudioDevicePlugged() const {
    const bool v = main()->isAudioDevicePlugged();
    logRequest("isAudioDevicePlugged", " - returnValue: " + yesNo(v));
    return v;
}

bool ZAZezovaController::startAudio() {
    // The call is made before the log line because the line reports its outcome.
    const bool v = main()->startAudio();
    logRequest("startAudio", " - returnValue: " + yesNo(v));
    return v;
}

bool ZAZezovaController::isConnectedBTv2Device() const { return main()->isConnectedBTv2Device(); }
bool ZAZezovaController::isConnectedBTv4Device() const { return main()->isConnectedBTv4Device(); }

std::string ZAZezovaController::getPeripheralUUID(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const {
    return main()->getPeripheralUUID(peripheral);
}

platform::ObjectRef ZAZezovaController::getOTAController() const { return main()->getOTAController(); }

// ---------------------------------------------------------------- debug lines

std::string ZAZezovaController::getDebugLogHeaderString(std::string_view name, bool isCallback) const {
    // The first symbol gives the direction, red for a callback and blue for a request; the address
    // in description() then tells the two instances apart in a shared log.
    return std::string(isCallback ? "🔴" : "🔵") + description() + " - " + std::string(name);
}

// An empty line is a row's way of saying it writes none (the device list
// with signal strengths).
void ZAZezovaController::debugLog(const std::string& line) const {
    // The empty test comes first and spares the lock. Callers have already built the line by then,
    // whether or not logging is on.
    if (!line.empty() && isDebugLogEnabled()) platform::logDebug(line);
}

void ZAZezovaController::logRequest(std::string_view name, const std::string& arguments) const {
    // The header is built only when logging is on, but the arguments text is composed by the
    // caller beforehand. Requests with costly arguments should test isDebugLogEnabled()
    // themselves, as startNfcDetection() does.
    if (isDebugLogEnabled()) platform::logDebug(getDebugLogHeaderString(name, false) + arguments);
}

namespace {

// Appends to one string while descending into lists and dictionaries. A dictionary whose entry a
// is the list of 1 and true comes out as "{ a = (1, 1); }": booleans print as digits and texts
// without quotes, so the output is for reading and cannot be parsed back.
void describeInto(const Value& v, std::string& out) {
    switch (v.type()) {
        case platform::ValueType::Null: out += "(null)"; return;
        default: break;
    }
    if (const bool* b = v.ifBool()) { out += *b ? "1" : "0"; return; }
    if (const auto* s = v.ifSigned()) { out += std::to_string(*s); return; }
    if (const auto* u = v.ifUnsigned()) { out += std::to_string(*u); return; }
    if (const double* d = v.ifDouble()) {
        char text[32];
        // %g keeps six significant digits, so 1234567.0 is written as 1.23457e+06; the result fits
        // easily into 32 bytes.
        std::snprintf(text, sizeof text, "%g", *d);
        out += text;
        return;
    }
    if (const std::string* t = v.ifText()) { out += *t; return; }
    if (const auto* bytes = v.ifBytes()) { out += "<" + platform::hexFromBytes(*bytes) + ">"; return; }
    if (const Array* a = v.ifArray()) {
        out += "(";
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i) out += ", ";
            describeInto((*a)[i], out);
        }
        out += ")";
        return;
    }
    if (const Dictionary* d = v.ifDictionary()) {
        out += "{";
        for (const auto& [key, value] : *d) {
            out += " " + key + " = ";
            describeInto(value, out);
            out += ";";
        }
        out += " }";
        return;
    }
    if (v.ifObject()) { out += "<object>"; return; }
    out += "<value>";
}

}  // namespace

std::string ZAZezovaController::describe(const Value& value) {
    std::string out;
    // Redaction is applied to the complete value before any text is made, so nested entries are
    // still seen together with their keys. Log lines should take their values from here and not
    // from describeInto() directly.
    describeInto(platform::Redaction::redactValue(value), out);
    return out;
}

// ---------------------------------------------------------------- own errors

void ZAZezovaController::TriggerCallback_onError(ZAZezovaErrorType errorType, const std::string& errorMessage) {
    // Delivery is queued on the main queue, so the refusing call returns before the delegate hears
    // of it. The task holds the facade weakly and does nothing if it has gone; type and message
    // are captured by value because the caller's references may have ended by then.
    std::weak_ptr<ZAZezovaController> weakSelf = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weakSelf, errorType, errorMessage] {
        auto self = weakSelf.lock();
        if (!self) return;
        // The log gets the redacted message, whereas the delegate below receives the text
        // unchanged.
        self->debugLog(self->getDebugLogHeaderString("onError", true) +
                       " - errorType: " + ZAZezovaEnumConversion::getErrorTypeString(errorType) +
                       ", errorMessage: " + platform::Redaction::redactText(errorMessage));
        // Looked up when the task runs, so a delegate replaced in the meantime gets the error
        // instead of the one set at the time of the call. One that does not answer this optional
        // operation is passed over.
        auto d = self->delegate();
        if (d && d->answers(Operation::onError_errorMessage_)) d->onError(errorType, errorMessage);
    });
}

// ---------------------------------------------------------------- conversions

int ZAZezovaController::convertToGlobalEnum_TransactionType(unsigned value) {
    return ZAZezovaEnumConversion::convertToGlobalEnum_TransactionType(value);
}
int ZAZezovaController::convertToGlobalEnum_CurrencyCharacter(unsigned value) {
    return ZAZezovaEnumConversion::convertToGlobalEnum_CurrencyCharacter(value);
}
int ZAZezovaController::convertToGlobalEnum_CheckCardMode(unsigned value) {
    return ZAZezovaEnumConversion::convertToGlobalEnum_CheckCardMode(value);
}
Array ZAZezovaController::convertToGlobalEnum_CurrencyCharacters(const Array& list) {
    return ZAZezovaEnumConversion::convertToGlobalEnum_CurrencyCharacters(list);
}
int ZAZezovaController::getLocalEnum(const Dictionary& record, const std::string& keyName, const std::string& callFrom) {
    return ZAZezovaEnumConversion::getLocalEnum(record, keyName, callFrom);
}
int ZAZezovaController::convertGlobalEnumToZAZezovaEnum(unsigned globalValue, const std::string& callFrom) {
    return ZAZezovaEnumConversion::convertGlobalEnumToZAZezovaEnum(globalValue, callFrom);
}

// Adds an error report to the plain conversion. The fixed message fits because the converter has a
// single ground for returning nothing: currencyCharacters that are neither empty nor a list.
std::optional<Dictionary> ZAZezovaController::convertZAZezovaEnumToGlobalEnum(const Dictionary& record) {
    auto converted = ZAZezovaEnumConversion::convertZAZezovaEnumToGlobalEnum(record);
    if (!converted) TriggerCallback_onError(ZAZezovaErrorType_InvalidInput, "Invalid currencyCharacters");
    return converted;
}

}  // namespace trovix
