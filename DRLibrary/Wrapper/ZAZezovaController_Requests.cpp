// ZAZezovaController: the requests the facade builds or completes before the
// protocol controller gets them: card check and EMV start (with and without
// a record), amount and input amount, NFC detection, prompts, APDUs, and the
// small records of card data, CAPK detail, LED and encryption requests. The
// facade's own input refusals are reported after the call has returned.
#include "DRLibrary/Wrapper/ZAZezovaController.h"

#include "DRLibrary/DRLibrary_CAPK/VASMerchantConfig.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/Wrapper/ZAZezovaEnumConversion.h"

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Shared by the two card checks that take no record. Requests that come with a record keep
// whatever timeout they carry, since the conversion does not fill one in.
constexpr int kDefaultCheckCardTimeout = 120;
constexpr int kEmvStepTimeout = 30;
// Glyphs occupy 158 to 197 in the global numbering, and 158 + 28 = 186. It is already converted,
// so it must not pass through convertToGlobalEnum_CurrencyCharacter() again, which accepts 0 to
// 39.
constexpr int kAmountBlankGlyph = 186;  // the global value of facade glyph 28

// The unsigned reading of a request entry; `fallback` when it holds no integer.
unsigned unsignedOf(const Value* v, unsigned fallback) {
    // The fallback applies to a missing entry and to one with no integer reading, such as a list.
    // A text without digits reads as 0 and not as the fallback, and -1 wraps to the largest
    // unsigned value, which the converters treat as out of range.
    if (!v) return fallback;
    const auto i = ZAZezovaEnumConversion::intValueOf(*v);
    return i ? static_cast<unsigned>(*i) : fallback;
}

// A value that counts as "no list given": missing, null, or empty.
bool isEmptyEntry(const Value* v) {
    if (!v || v->isNull()) return true;
    if (const Array* a = v->ifArray()) return a->empty();
    if (const std::string* t = v->ifText()) return t->empty();
    if (const Dictionary* d = v->ifDictionary()) return d->empty();
    // Numbers and booleans count as given, even 0 and false, so amountRequest() goes on to refuse
    // them as not being a list.
    return false;
}

}  // namespace

// ---------------------------------------------------------------- fixed records

void ZAZezovaController::checkCard() {
    logRequest("checkCard");
    // The mode is already global: 225 is what facade mode 3, SwipeOrInsert, converts to. The
    // record therefore goes straight to the main controller and must not be routed through the
    // overload that converts.
    main()->checkCard(Dictionary{{"checkCardMode", 225}, {"checkCardTimeout", kDefaultCheckCardTimeout}});
}

void ZAZezovaController::startSwipe() {
    logRequest("startSwipe");
    // 224 is the global value of facade mode 0, Swipe; apart from the mode the record equals that
    // of checkCard().
    main()->checkCard(Dictionary{{"checkCardMode", 224}, {"checkCardTimeout", kDefaultCheckCardTimeout}});
}

void ZAZezovaController::startEmv(unsigned emvOption) {
    logRequest("startEmv:", " - EmvOption: " + std::to_string(emvOption));
    // The record is written in global values: option 1 becomes 37 and any other number 36, the
    // same rule as convertToGlobalEnum_EmvOption(). No checkCardMode is included here, whereas
    // startEmvWithData() fills one in when it is missing.
    main()->startEmvWithData(Dictionary{{"checkCardTimeout", kEmvStepTimeout},
                                        {"setAmountTimeout", kEmvStepTimeout},
                                        {"selectApplicationTimeout", kEmvStepTimeout},
                                        {"onlineProcessTimeout", kEmvStepTimeout},
                                        {"finalConfirmTimeout", kEmvStepTimeout},
                                        {"emvOption", emvOption == 1 ? 37 : 36}});
}

void ZAZezovaController::getEmvCardData() {
    logRequest("getEmvCardData");
    main()->getEmvCardData(Dictionary{});
}

void ZAZezovaController::getEmvCardNumber() {
    logRequest("getEmvCardNumber");
    main()->getEmvCardNumber(Dictionary{});
}

void ZAZezovaController::encryptData(const Value& data) {
    // Only the name of the request is logged, so the data to be encrypted does not reach the log.
    logRequest("encryptData:");
    main()->encryptDataWithSettings(Value(Dictionary{{"data", data}}));
}

void ZAZezovaController::getCAPKDetail(const Value& location) {
    // The location goes through describe() for the log, while the request below carries it
    // unaltered.
    logRequest("getCAPKDetail:", " - location: " + describe(location));
    main()->getCAPKDetail(Dictionary{{"location", location}});
}

void ZAZezovaController::controlLED(const Dictionary& data) {
    logRequest("controlLED:", " - data: " + describe(data));
    main()->controlLED(Dictionary(data));
}

// ---------------------------------------------------------------- APDUs

std::optional<Dictionary> ZAZezovaController::apduRequest(const Dictionary& data) {
    // Whether apduLength is present decides the mode. A length of "16" gives the integer 16 with
    // mode WithLength; without the key the mode is Pkcs7Padded and no length is included. A length
    // without an integer reading is sent as 0.
    const Value* apdu = data.get("apdu");
    if (!apdu) return std::nullopt;
    Dictionary request{{kEmvDevice3_Wrapper_StringData1, *apdu}};
    if (const Value* length = data.get("apduLength")) {
        request.set(kEmvDevice3_Wrapper_IntValue1,
                    static_cast<int>(ZAZezovaEnumConversion::intValueOf(*length).value_or(0)));
        request.set(kEmvDevice3_Wrapper_EnumValue1, static_cast<int>(EmvDevice3_GlobalEnum_ApduMode_WithLength));
    } else {
        request.set(kEmvDevice3_Wrapper_EnumValue1, static_cast<int>(EmvDevice3_GlobalEnum_ApduMode_Pkcs7Padded));
    }
    return request;
}

void ZAZezovaController::sendApdu(const Dictionary& data) {
    logRequest("sendApdu:");
    // A record without an apdu entry yields no request, so nothing is sent, and no error callback
    // is raised either.
    if (auto request = apduRequest(data)) main()->sendApdu(*request);
}

void ZAZezovaController::sendApduApduLength(const std::string& apdu, int apduLength) {
    logRequest("sendApdu:apduLength:");
    // Takes the generic entry point, where the function name inside the record selects the
    // operation, instead of main()->sendApdu(). The payload keys and mode values are those
    // apduRequest() uses.
    main()->genericEmvDeviceFunction(
        Dictionary{{kEmvDevice3_Wrapper_FunctionName, "sendApdu"},
                   {kEmvDevice3_Wrapper_StringData1, apdu},
                   {kEmvDevice3_Wrapper_EnumValue1, static_cast<int>(EmvDevice3_GlobalEnum_ApduMode_WithLength)},
                   {kEmvDevice3_Wrapper_IntValue1, apduLength}});
}

void ZAZezovaController::sendApduWithPkcs7Padding(const std::string& apdu) {
    logRequest("sendApduWithPkcs7Padding:");
    // No IntValue1 entry is set, which matches the padded branch of apduRequest().
    main()->genericEmvDeviceFunction(
        Dictionary{{kEmvDevice3_Wrapper_FunctionName, "sendApdu"},
                   {kEmvDevice3_Wrapper_StringData1, apdu},
                   {kEmvDevice3_Wrapper_EnumValue1, static_cast<int>(EmvDevice3_GlobalEnum_ApduMode_Pkcs7Padded)}});
}

// ---------------------------------------------------------------- card check and EMV start

void ZAZezovaController::checkCard(const Dictionary& checkCardDataDict) {
    logRequest("checkCard:");  // may carry working keys
    // When the conversion refuses the record, the error has already been queued and the main
    // controller is not called. A record without checkCardMode comes back with SwipeOrTap, unlike
    // checkCard() without arguments.
    if (auto converted = convertZAZezovaEnumToGlobalEnum(checkCardDataDict)) main()->checkCard(*converted);
}

void ZAZezovaController::startEmvWithData(const Dictionary& emvStartDataDict) {
    logRequest("startEmvWithData:");  // may carry working keys
    // Uses the same conversion as the card check, so emvOption, transactionType, checkCardMode,
    // terminalCapabilities and currencyCharacters are expected in facade numbering; other entries
    // pass through unchanged.
    if (auto converted = convertZAZezovaEnumToGlobalEnum(emvStartDataDict)) main()->startEmvWithData(*converted);
}

// ---------------------------------------------------------------- amount

bool ZAZezovaController::setAmount(const Dictionary& amountDataDict) {
    logRequest("setAmount:", " - data: " + describe(amountDataDict));
    // False means either that the input was refused here, with an error to follow, or that the
    // main controller itself answered false.
    return setAmount_Internal(amountDataDict);
}

bool ZAZezovaController::setAmountCashbackAmountCurrencyCodeTransactionTypeCurrencyCharacters(
    const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
    unsigned transactionType, const std::optional<Array>& currencyCharacters) {
    // The default is written in facade numbering because setAmount_Internal() converts the list
    // later: 28 becomes 186. An empty list passed explicitly ends as the same single glyph.
    // Choosing the default before logging makes the log show the glyphs really used.
    const Array glyphs = currencyCharacters.value_or(Array{Value(28)});
    logRequest("setAmount:cashbackAmount:currencyCode:transactionType:currencyCharacters:",
               " - amount: " + describe(amount) + ", cashbackAmount: " + describe(cashbackAmount) +
                   ", currencyCode: " + describe(currencyCode) + ", transactionType: " +
                   std::to_string(transactionType) + ", currencyCharacters: " + describe(glyphs));
    return setAmount_Internal(Dictionary{{"amount", amount},
                                         {"cashbackAmount", cashbackAmount},
                                         {"currencyCode", currencyCode},
                                         {"currencyCharacters", glyphs},
                                         {"transactionType", transactionType}});
}

std::optional<Dictionary> ZAZezovaController::amountRequest(const Dictionary& amountDataDict) {
    // Works on a copy, so the caller's record keeps its facade values and can be used for another
    // request.
    Dictionary request = amountDataDict;
    const Value* type = request.get("transactionType");
    // A missing transactionType is refused here, whereas the conversion for card check and EMV
    // start simply leaves it out. No entry has been changed at this point.
    if (!type) {
        TriggerCallback_onError(ZAZezovaErrorType_InvalidInput, "Missing transactionType input");
        return std::nullopt;
    }
    // An entry without an integer reading counts as 0, and values above 8 also end as the first
    // type, Goods. The old entry is read through its pointer before set() replaces it.
    request.set("transactionType", convertToGlobalEnum_TransactionType(unsignedOf(type, 0)));
    const Value* glyphs = request.get("currencyCharacters");
    // Three cases: nothing given becomes the single glyph 186, a list is converted element by
    // element with its length kept, and anything else is refused. A plain 28 outside a list is
    // therefore an error.
    if (isEmptyEntry(glyphs)) {
        request.set("currencyCharacters", Array{Value(kAmountBlankGlyph)});
    } else if (const Array* list = glyphs->ifArray()) {
        request.set("currencyCharacters", convertToGlobalEnum_CurrencyCharacters(*list));
    } else {
        TriggerCallback_onError(ZAZezovaErrorType_InvalidInput, "Invalid currencyCharacters");
        return std::nullopt;
    }
    return request;
}

bool ZAZezovaController::setAmount_Internal(const Dictionary& amountDataDict) {
    // The reason for a refusal reaches the delegate later through onError, after false has been
    // returned.
    auto request = amountRequest(amountDataDict);
    if (!request) return false;
    return main()->setAmount(*request);
}

// ---------------------------------------------------------------- input amount

void ZAZezovaController::enableInputAmount(const Dictionary& enableInputAmountDict) {
    logRequest("enableInputAmount:", " - data: " + describe(enableInputAmountDict));
    enableInputAmount_Internal(enableInputAmountDict);
}

void ZAZezovaController::enableInputAmountCurrencyCharacters(const std::optional<std::string>& currencyCode,
                                                             const std::optional<Array>& currencyCharacters) {
    logRequest("enableInputAmount:currencyCharacters:",
               " - currencyCode: " + (currencyCode ? describe(*currencyCode) : std::string("(null)")) +
                   ", currencyCharacters: " + (currencyCharacters ? describe(*currencyCharacters) : "(null)"));
    Dictionary request;
    // Characters travel only together with a currency code. Given characters but no code, the
    // request holds neither entry, although the log line above shows both arguments as passed.
    if (currencyCode) {
        request.set("currencyCode", *currencyCode);
        if (currencyCharacters) request.set("currencyCharacters", *currencyCharacters);
    }
    enableInputAmount_Internal(request);
}

std::optional<Dictionary> ZAZezovaController::enableInputAmountRequest(const Dictionary& enableInputAmountDict) {
    Dictionary request = enableInputAmountDict;
    // This entry is written in every case. The fallback 99 lies beyond the accepted 0 to 4, so a
    // missing or unreadable type becomes AmountOnly, while 2 becomes AmountOnly + 2.
    request.set("amountInputType",
                ZAZezovaEnumConversion::convertToGlobalEnum_AmountInputType(unsignedOf(request.get("amountInputType"), 99)));
    // Stricter than amountRequest(): an absent list stays absent and an empty one stays empty,
    // with no blank glyph put in, and an explicit null or an empty text is refused because it is
    // not a list.
    if (const Value* glyphs = request.get("currencyCharacters")) {
        const Array* list = glyphs->ifArray();
        if (!list) {
            TriggerCallback_onError(ZAZezovaErrorType_InvalidInput, "Invalid currencyCharacters");
            return std::nullopt;
        }
        request.set("currencyCharacters", convertToGlobalEnum_CurrencyCharacters(*list));
    }
    return request;
}

void ZAZezovaController::enableInputAmount_Internal(const Dictionary& enableInputAmountDict) {
    if (auto request = enableInputAmountRequest(enableInputAmountDict)) main()->enableInputAmount(*request);
}

// ---------------------------------------------------------------- NFC detection

std::optional<Dictionary> ZAZezovaController::nfcDetectionRequest(const Dictionary& data) {
    Dictionary request = data;
    // An absent mode stays absent. One without an integer reading counts as 0, and a value above 3
    // is refused instead of being replaced by a default, so mode 4 leads to an error and no
    // detection starts.
    if (const Value* mode = request.get("vasTerminalMode")) {
        const auto global = ZAZezovaEnumConversion::convertToGlobalEnum_VASTerminalMode(unsignedOf(mode, 0));
        if (!global) {
            TriggerCallback_onError(ZAZezovaErrorType_InvalidInput_InputValueOutOfRange, "Invalid vasTerminalMode");
            return std::nullopt;
        }
        request.set("vasTerminalMode", *global);
    }
    return request;
}

void ZAZezovaController::startNfcDetection(const Dictionary& data) {
    // Tested here as well as in logRequest() because the text below walks the whole list and would
    // otherwise be built on each call. The request itself is sent outside this block and does not
    // depend on logging.
    if (isDebugLogEnabled()) {
        std::string configs;
        if (const Value* list = data.get("vasMerchantConfigs"); list && list->ifArray()) {
            const Array& elements = *list->ifArray();
            for (std::size_t i = 0; i < elements.size(); ++i) {  // numbered by their place in the list
                // describe() writes objects merely as "<object>", so the fields of each
                // configuration are spelled out here. Elements of another type are skipped but
                // still count: with a configuration in second place only, the text is headed
                // "VASMerchantConfig: 1".
                auto config = elements[i].objectAs<VASMerchantConfig>();
                if (!config) continue;
                const std::string lines = "VASMerchantConfig: " + std::to_string(i) + " {\n    protocolMode: " +
                                          std::to_string(static_cast<int>(config->protocolMode())) +
                                          "\n    merchantID: " + describe(config->merchantID()) +
                                          "\n    filter: " + describe(config->filter()) +
                                          "\n    url: " + describe(config->url()) + "\n};";
                // A newline goes between entries and not before the first, since configs is still
                // empty then.
                configs += (configs.empty() ? "" : "\n") + lines;
            }
        }
        logRequest("startNfcDetection:", " - data: " + describe(data) + (configs.empty() ? "" : "\n" + configs));
    }
    if (auto request = nfcDetectionRequest(data)) main()->startNfcDetection(*request);
}

// ---------------------------------------------------------------- prompt

std::optional<Dictionary> ZAZezovaController::displayPromptRequest(const Dictionary& data) {
    Dictionary request = data;
    if (const Value* option = request.get("option")) {
        // The fallback 99 is outside the accepted 0 and 1, so an entry such as a list is refused,
        // not read as option 0 as the NFC mode would be. A text without digits does read as 0 and
        // is accepted.
        const auto global = ZAZezovaEnumConversion::convertToGlobalEnum_DisplayPromptOption(unsignedOf(option, 99));
        if (!global) {
            TriggerCallback_onError(ZAZezovaErrorType_InvalidInput_InputValueOutOfRange, "Invalid option");
            return std::nullopt;
        }
        request.set("option", *global);
    }
    return request;
}

void ZAZezovaController::displayPrompt(const Dictionary& data) {
    logRequest("displayPrompt:", " - data: " + describe(data));
    // Nothing is sent after a refusal; the error callback is then the sole sign of it, as this
    // method returns no value.
    if (auto request = displayPromptRequest(data)) main()->displayPrompt(*request);
}

}  // namespace trovix
