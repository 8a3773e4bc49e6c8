// The web steps: the request members of every terminal-management method,
// the device-information text they carry, and the routing of the service's
// replies and transport failures back into the update's steps. The
// transport (derovOTA_WebserviceController) carries the requests.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_DataProcessing.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "Platform/App/DeviceInfo.h"
#include "Platform/Text/TimeZone.h"

#include <array>
#include <cstdio>

namespace trovix {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// One shared controller holds the stored replies that later steps read their tokens and session
// from, so clearing it affects every step that follows.
derovOTA_WebserviceController& ws() { return derovOTA_WebserviceController::sharedInstance(); }
// The command format decides the web method names, the KSN type codes and the way the download
// token is found, so these have to change together.
bool isTlv() { return derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat(); }

// isSecondPipelineRunning matches the recorded code exactly against this list. A side request
// whose code is missing here would have its reply taken as the answer to the main step.
constexpr std::array<std::string_view, 5> kSecondPipelineCodes{
    "kOtaAction_WebService_NotifyTMS_Started", "kOtaAction_WebService_NotifyTMS_Finished",
    "kOtaAction_WebService_NotifyTMS_Failed", "kOtaAction_WebService_NotifyTMS_Aborted",
    "kOtaAction_WebService_QuitSession"};

// A value written inside double quotes of JSON text.
std::string jsonEscaped(const std::string& text) {
    std::string out;
    // The unsigned type matters: as a negative signed char, a byte from 0x80 up would pass the c <
    // 0x20 test below and be escaped as a control character.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // The escape takes six characters and a terminator, seven bytes in all, so eight are
            // enough.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Leaves a comma after the pair, so pairs can be appended without knowing which is last. The
// caller has to remove the final comma before closing the object.
void appendDataToDeviceInfoString(std::string& text, const std::string& key, const std::string& value) {
    text += "\"" + jsonEscaped(key) + "\":\"" + jsonEscaped(value) + "\",";
}

std::string nowText() {
    // "yy": the calendar year. The week-based year ("YY") dates the last days
    // of December a year ahead.
    return CH3_UtilityController::sharedController().getCurrentTimeString("yy-MM-dd HH:mm:ss.SSS");
}

// Sets `member` from a text that may be missing: a missing one is left out.
void setIfText(Dictionary& request, const std::string& member, const std::optional<std::string>& value) {
    // Only a missing text is dropped. An empty one is still written, as an empty member.
    if (value) request.set(member, Value(*value));
}

}  // namespace

// ---------------------------------------------------------------- shared parts

Dictionary ZAZezovaOTAController::deviceInfoDict() const {
    // Without device information in the record this gives an empty dictionary, so callers can look
    // up keys without a check of their own and find them missing.
    return completeActionDataDict_.dictionary("FwData_deviceInfoDict").valueOr({});
}

// Builds a JSON object as text, which the requests carry as a single string member. The reader's
// own entries come first, then the phone, the session, the channel and the API versions. Each
// value is written as a string, flags and numbers included.
std::string ZAZezovaOTAController::getDeviceInfoStringForWS() const {
    std::string text = "{";
    const Dictionary info = deviceInfoDict();
    for (const std::string& key : info.keys()) {
        const Value* value = info.get(key);
        std::string shown;
        // Text is taken as it is. A number or boolean is shown only under a key that starts with
        // "is", as "true" or "false": 1 under such a key gives "true", while 80 under another key
        // gives an empty string.
        if (const auto* t = value->ifText()) shown = *t;
        else if (key.size() >= 2 && key.rfind("is", 0) == 0 && (value->toDouble() || value->ifBool()))
            shown = (value->ifBool() ? *value->ifBool() : *value->toDouble() != 0) ? "true" : "false";
        // An entry whose value could not be shown still goes out, with an empty text, so the
        // service sees that the key was there.
        appendDataToDeviceInfoString(text, key, shown);
    }
    appendDataToDeviceInfoString(text, "mcuInfo", recordText("FwData_McuInfo"));
    const platform::DeviceDescription device = platform::DeviceInfo::current();
    appendDataToDeviceInfoString(text, "iOS_systemVersion", device.systemVersion);
    appendDataToDeviceInfoString(text, "iOS_model", device.model);
    appendDataToDeviceInfoString(text, "iOS_machineName", device.machineName);
    // The Login step clears the stored replies before it asks for this text, so a token from an
    // earlier login is not sent along with a new one.
    appendDataToDeviceInfoString(text, "LoginToken", ws().getWsResponseStringByWsMethodCode("Login", "LoginToken"));
    appendDataToDeviceInfoString(text, "SessionID",
                                 ws().getWsResponseStringByWsMethodCode("CreateNewSession", "SessionID"));
    using Op = ZAZezovaOTAControllerFacade::Operation;
    const auto f = facade();
    std::string channel = "Unknown";
    // The facade need not implement each operation, so it is asked first. Without an answer, or
    // with a mode other than 1, 2 or 3, the channel stays "Unknown".
    if (f->answers(Op::getCurrentCommMode)) {
        const int mode = f->getCurrentCommMode();
        if (mode == 1) channel = "Audio";
        else if (mode == 2) channel = "BTv2";
        else if (mode == 3) channel = "BTv4";
    }
    appendDataToDeviceInfoString(text, "commChannel", channel);
    appendDataToDeviceInfoString(text, "APIVersion_OTAController", getApiVersion());
    appendDataToDeviceInfoString(text, "APIVersion_ZAZezovaController",
                                 f->answers(Op::getApiVersion) ? f->getApiVersion() : "Unknown");
    appendDataToDeviceInfoString(text, "ZAZezovaControllerName",
                                 f->answers(Op::getCurrentControllerName) ? f->getCurrentControllerName() : "Unknown");
    appendDataToDeviceInfoString(text, "phoneSystemTime", nowText());
    appendDataToDeviceInfoString(text, "phoneTimeZone", platform::TimeZone::deviceTimeZone().name());
    // Drops the comma left by the last pair. There is always one to drop, because the fixed
    // entries above are appended even when the device dictionary is empty.
    text.pop_back();
    return text + "}";
}

// Returns the first non-empty text in the order listed, so the order is the priority: with an
// empty uid and pinKsn and a trackKsn of "A1", the result is "A1". If none is filled the result is
// empty.
std::string ZAZezovaOTAController::getUniqueIdFromDeviceInfoDict() const {
    const Dictionary info = deviceInfoDict();
    for (const char* key : {"uid", "pinKsn", "trackKsn", "emvKsn", "nfcKsn", "messageKsn"})
        if (const std::string v = info.text(key).valueOr(""); !v.empty()) return v;
    return "";
}

// Works like getUniqueIdFromDeviceInfoDict but over a different list: uid is not considered and
// macKsn is. A device with only a macKsn gives that KSN here and an empty text there.
std::string ZAZezovaOTAController::getKsnFromDeviceInfoDict() const {
    const Dictionary info = deviceInfoDict();
    for (const char* key : {"pinKsn", "trackKsn", "emvKsn", "macKsn", "nfcKsn", "messageKsn"})
        if (const std::string v = info.text(key).valueOr(""); !v.empty()) return v;
    return "";
}

// Builds one entry per key slot from a fixed table, in table order. With the older format and only
// a pinKsn known, the result is type "00" with its KSN, then "01" and "02" with a type alone.
Array ZAZezovaOTAController::getKsnInfos() const {
    const Dictionary info = deviceInfoDict();
    struct Row {
        const char* tlvType;
        // Null marks a slot that the older format has no type for.
        const char* zr0Type;
        const char* ksn;
        // An always row is sent even when its KSN is missing or empty. The other rows appear only
        // with a non-empty KSN.
        bool always;
    };
    static constexpr Row kRows[] = {{"010101", "00", "pinKsn", true},  {"010202", "01", "emvKsn", true},
                                    {"010303", "02", "trackKsn", true}, {"010404", "03", "macKsn", false},
                                    {"010505", nullptr, "nfcKsn", false}, {"010606", nullptr, "messageKsn", false}};
    const bool tlv = isTlv();
    Array out;
    for (const Row& row : kRows) {
        // This skip also protects the entry built below, since making a std::string from a null
        // zr0Type would be undefined behaviour.
        if (!tlv && !row.zr0Type) continue;
        const auto ksn = info.text(row.ksn).optional();
        if (!row.always && (!ksn || ksn->empty())) continue;
        Dictionary entry{{"Type", Value(std::string(tlv ? row.tlvType : row.zr0Type))}};
        if (ksn) entry.set("KSN", Value(*ksn));
        out.push_back(Value(std::move(entry)));
    }
    return out;
}

// The token depends on the current operation, which the extraction reads from the record. An empty
// result means there is none, and OtaAction_WebService_NotifyTMS relies on that to stay silent.
std::string ZAZezovaOTAController::getOtaToken_FromWsData() const {
    return derovOTA_DataProcessing::extractTokenDataByCurrOperation(completeActionDataDict_).text("Token").valueOr("");
}

// Chooses the token that names the image to download. The TLV format uses the operation's own
// token, while two of the older operations read theirs from the GetToken reply by name.
std::string ZAZezovaOTAController::getDownloadToken() const {
    if (isTlv()) return getOtaToken_FromWsData();
    const std::string user = getOperationCode_UserSelected();
    // OtaAction_WebService_GetEncFirmware raises this counter before it asks for the token, so the
    // first download sees 1 and takes MainProcessorToken, and the second sees 2 and takes
    // ConfigToken. A missing counter counts as the first.
    const auto counter = static_cast<int>(completeActionDataDict_.number("kCounter_WebService_GetEncFirmware").valueOr(1));
    if (user == ota::kOtaOperation_UpdateFirmware_ZR0_ST)
        return ws().getWsResponseStringByWsMethodCode("GetToken", counter <= 1 ? "MainProcessorToken" : "ConfigToken");
    if (user == ota::kOtaOperation_UpdateTlvConfig) return ws().getWsResponseStringByWsMethodCode("GetToken", "TLVToken");
    return getOtaToken_FromWsData();
}

// Records the step before testing the connection, so a setup error is raised with this step as the
// current one. On false the error has already been triggered, and the caller must return without
// sending anything.
bool ZAZezovaOTAController::startPrimaryWebStep(std::string_view stepName) {
    updateCurrentOtaActionCode(stepName);
    if (hasInternetConnection()) return true;
    triggerOnError(ZAZezovaOTAResult_SetupError, "No internet connection.");
    return false;
}

// ---------------------------------------------------------------- the web steps

void ZAZezovaOTAController::OtaAction_WebService_Login(const std::string& debugMessage) {
    // The stop flag is tested first, so after a stop the recorded step stays as it was and no
    // connection error is raised.
    if (isCalledStop_ || !startPrimaryWebStep("OtaAction_WebService_Login:")) return;
    triggerOnReturnOTAProgress(1.1f);
    // The delegate is set before the request goes out, so that its reply finds this controller.
    // shared_from_this requires the controller to be owned by a shared_ptr.
    ws().setDelegate(shared_from_this());
    // Has to come before the request is built, since the device information reads the stored login
    // token and session.
    ws().clearInputAndResponseData();
    const Dictionary input = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({});
    Dictionary request;
    setIfText(request, "VendorID", input.text("vendorID").optional());
    setIfText(request, "VendorSecret", input.text("vendorSecret").optional());
    setIfText(request, "AppID", input.text("appID").optional());
    setIfText(request, "AppSecret", input.text("appSecret").optional());
    request.set("DeviceInfo", Value(getDeviceInfoStringForWS()));
    // Present only when OtaAction_WebService_CreateSession repeats the login; it then carries the
    // attempt, such as "Login_3".
    if (!debugMessage.empty()) request.set("DebugMessage", Value(debugMessage));
    ws().startJsonWs("Login", request);
}

void ZAZezovaOTAController::OtaAction_WebService_CreateSession() {
    if (isCalledStop_ || !startPrimaryWebStep("OtaAction_WebService_CreateSession")) return;
    // A reply with an error code never gets this far, because onReceiveWsResponse raises the error
    // itself. This covers a login that was completed but left no token.
    if (ws().getWsResponseStringByWsMethodCode("Login", "LoginToken").empty()) {
        // No session without a login token: the login is tried again, ten
        // times at most.
        if (loginCounter_ > 10) return triggerOnError(ZAZezovaOTAResult_ServerCommError, "Failed to login TMS.");
        // The text is made before the counter goes up, so it carries the number of the attempt now
        // being started.
        const std::string debugMessage = "Login_" + std::to_string(loginCounter_);
        ++loginCounter_;
        return OtaAction_WebService_Login(debugMessage);
    }
    ws().startJsonWs("CreateNewSession",
                     Dictionary{{"LoginToken", Value(ws().getWsResponseStringByWsMethodCode("Login", "LoginToken"))},
                                {"KSN", Value(getKsnFromDeviceInfoDict())},
                                {"DeviceInfo", Value(getDeviceInfoStringForWS())}});
}

// Asks for the tokens that the later download, key and notification steps use. ProductID and
// VendorID are left out when the device did not give them.
void ZAZezovaOTAController::OtaAction_WebService_GetOtaToken() {
    if (!startPrimaryWebStep("OtaAction_WebService_GetOtaToken")) return;
    const Dictionary info = deviceInfoDict();
    Dictionary request{{"UniqueID", Value(getUniqueIdFromDeviceInfoDict())}};
    setIfText(request, "ProductID", info.text("productID").optional());
    setIfText(request, "VendorID", info.text("vendorID").optional());
    request.set("DeviceInfo", Value(getDeviceInfoStringForWS()));
    // Only an update sends the user's own token and the force flag; a target version operation
    // goes without both. A missing otaToken is sent as an empty text, and forceUpdate is reduced
    // to "true" or "false".
    if (!ota::isTargetVersionOperation(getOperationCode_UserSelected())) {
        const Dictionary input = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({});
        request.set("UserOTAToken", Value(input.text("otaToken").valueOr("")));
        request.set("ForceUpdate", Value(ota::truthValueOf(input.get("forceUpdate")) ? "true" : "false"));
    }
    ws().startJsonWs("GetToken", request);
}

namespace {
// Only 0 and 1 are passed on. A missing type or another number becomes an empty text, and the
// request is still sent with it.
std::string listTypeText(const Dictionary& input) {
    const auto type = input.number("listType").optional();
    if (type && *type == 0) return "0";
    if (type && *type == 1) return "1";
    return "";
}
}  // namespace

void ZAZezovaOTAController::OtaAction_WebService_SetTargetVersion_Single() {
    if (!startPrimaryWebStep("OtaAction_WebService_SetTargetVersion_Single")) return;
    const Dictionary input = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({});
    Dictionary request{{"ListType", Value(listTypeText(input))}, {"DeviceInfo", Value(getDeviceInfoStringForWS())}};
    // Pairs of input key and request member. The value is copied with the type it has, not turned
    // into text, and a key absent from the input leaves its member out.
    static constexpr std::pair<const char*, const char*> kCopied[] = {
        {"firmwareVersion", "FirmwareVersion"},           {"mainProcessorVersion", "MainProcessorVersion"},
        {"coprocessorVersion", "CoprocessorVersion"},     {"deviceSettingVersion", "DeviceSettingVersion"},
        {"terminalSettingVersion", "TerminalSettingVersion"}, {"keyName", "KeyName"}, {"keyID", "KeyID"}};
    for (const auto& [from, to] : kCopied)
        if (const Value* v = input.get(from)) request.set(to, *v);
    ws().startJsonWs("SetTargetVersion", request);
}

void ZAZezovaOTAController::OtaAction_WebService_GetTargetVersion_Multiple() {
    if (!startPrimaryWebStep("OtaAction_WebService_GetTargetVersion_Multiple")) return;
    const Dictionary input = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({});
    ws().startJsonWs("GetTargetVersionList", Dictionary{{"ListType", Value(listTypeText(input))},
                                                        {"DeviceInfo", Value(getDeviceInfoStringForWS())}});
}

// Empty until a CreateNewSession reply is stored, and again once the stored replies have been
// cleared.
std::string ZAZezovaOTAController::sessionID() const {
    return ws().getWsResponseStringByWsMethodCode("CreateNewSession", "SessionID");
}

// Sends the terminal's certificate and the list of CA certificates that earlier steps left in the
// record. Without a count the list is still sent, but empty.
void ZAZezovaOTAController::OtaAction_WebService_AuthenticateTerminal() {
    if (!startPrimaryWebStep("OtaAction_WebService_AuthenticateTerminal")) return;
    Dictionary request{{"SessionID", Value(sessionID())}};
    setIfText(request, "SignedTermPubKey", completeActionDataDict_.text("FwData_TerminalCert").optional());
    Array certificates;
    const auto count = static_cast<int>(completeActionDataDict_.number("FwData_numOfCACert").valueOr(0));
    for (int i = 0; i < count; ++i) {
        char key[32];
        // The record numbers the certificates from 01 while CertIndex counts from 0: for i = 0 the
        // key is FwData_CACert_01 and the index "0".
        std::snprintf(key, sizeof key, "FwData_CACert_%02d", i + 1);
        Dictionary entry{{"CertIndex", Value(std::to_string(i))}};
        // A certificate missing from the record still gets its entry, with the index alone, so the
        // remaining ones keep their places.
        setIfText(entry, "Cert", completeActionDataDict_.text(key).optional());
        certificates.push_back(Value(std::move(entry)));
    }
    request.set("SignedCACerts", Value(std::move(certificates)));
    ws().startJsonWs("AuthenticateTerminal", request);
}

void ZAZezovaOTAController::OtaAction_WebService_VerifyEncRKEKHash() {
    if (!startPrimaryWebStep("OtaAction_WebService_VerifyEncRKEKHash")) return;
    Dictionary request{{"SessionID", Value(sessionID())}};
    setIfText(request, "EncRKEK", completeActionDataDict_.text("FwData_EncRKEK").optional());
    setIfText(request, "SignedHashEncRKEK", completeActionDataDict_.text("FwData_EncRKEKHash").optional());
    ws().startJsonWs("ExchangeRKEK", request);
}

void ZAZezovaOTAController::OtaAction_WebService_VerifyEncK1() {
    if (!startPrimaryWebStep("OtaAction_WebService_VerifyEncK1")) return;
    Dictionary request{{"SessionID", Value(sessionID())}};
    setIfText(request, "EncK1", completeActionDataDict_.text("FwData_EncK1").optional());
    ws().startJsonWs("ExchangeK1", request);
}

// Runs once per image, with the counter in the record telling the passes apart. In the older
// format it goes from missing to 1 and then to 2, and a third call ends in the error. The TLV
// format has no such limit.
void ZAZezovaOTAController::OtaAction_WebService_GetEncFirmware() {
    if (!startPrimaryWebStep("OtaAction_WebService_GetEncFirmware")) return;
    const auto counter = completeActionDataDict_.number("kCounter_WebService_GetEncFirmware").optional();
    // An older reader's operation writes two images at most.
    if (!isTlv() && counter && *counter >= 2) return triggerOnError(ZAZezovaOTAResult_Failed, "OTA Error 0005.");
    // Must be stored before getDownloadToken is called below, since that method picks the token by
    // the new count.
    completeActionDataDict_.set("kCounter_WebService_GetEncFirmware", Value(counter ? static_cast<int>(*counter) + 1 : 1));
    ws().startJsonWs(isTlv() ? "UpdateFirmware2" : "UpdateFirmware",
                     Dictionary{{"SessionID", Value(sessionID())}, {"FWID", Value(getDownloadToken())}});
}

void ZAZezovaOTAController::OtaAction_WebService_GetWorkingKey() {
    if (!startPrimaryWebStep("OtaAction_WebService_GetWorkingKey")) return;
    Dictionary request{{"SessionID", Value(sessionID())}};
    setIfText(request, "EncTSK", completeActionDataDict_.text("FwData_EncTSK").optional());
    setIfText(request, "EncTMACK", completeActionDataDict_.text("FwData_EncTMACK").optional());
    // The type codes in this list follow the command format, as does the method name chosen below,
    // so the two agree.
    request.set("KSNInfos", Value(getKsnInfos()));
    request.set("KeyToken", Value(getOtaToken_FromWsData()));
    ws().startJsonWs(isTlv() ? "InjectWorkingKey3" : "InjectWorkingKey", request);
}

// Reads the token from the stored replies at the moment of the call. A caller that clears them
// first has to keep the token and use the other overload.
void ZAZezovaOTAController::OtaAction_WebService_Logout() {
    OtaAction_WebService_Logout(ws().getWsResponseStringByWsMethodCode("Login", "LoginToken"));
}

void ZAZezovaOTAController::OtaAction_WebService_Logout(const std::string& loginToken) {
    // Also sent after a failure has emptied the record (and the stored
    // replies, so the caller kept the token): the service's session is left
    // either way, but no step waits for the answer then.
    if (!getOperationCode_UserSelected().empty()) updateCurrentOtaActionCode("OtaAction_WebService_Logout");
    ws().startJsonWs("Logout", Dictionary{{"LoginToken", Value(loginToken)}});
}

// Recorded in the second pipeline, so the main step's code stays as it is and the routing below
// completes nothing when the reply arrives.
void ZAZezovaOTAController::OtaAction_WebService_QuitSession() {
    updateCurrent2ndPipelineActionCode("OtaAction_WebService_QuitSession");
    ws().startJsonWs("QuitSession", Dictionary{{"SessionID", Value(sessionID())}});
}

// Reports progress beside the main step. Local updates from hex data and operations without a
// token are not reported, and then the second pipeline's code is left untouched.
void ZAZezovaOTAController::OtaAction_WebService_NotifyTMS(const std::string& status, std::string_view stepName) {
    if (ota::isUpdateByHexOperation(getOperationCode_UserSelected())) return;
    const std::string token = getOtaToken_FromWsData();
    if (token.empty()) return;
    // Recorded before the request is sent, so that a reply or a transport error is recognised as
    // belonging to the second pipeline and does not end or fail the main step.
    updateCurrent2ndPipelineActionCode(stepName);
    const Dictionary info = deviceInfoDict();
    Dictionary request{{"OTAStatus", Value(status)},
                       {"UniqueID", Value(getUniqueIdFromDeviceInfoDict())},
                       {"Token", Value(token)}};
    static constexpr std::pair<const char*, const char*> kFromDevice[] = {
        {"ProductID", "productID"}, {"VendorID", "vendorID"}, {"FirmwareVersion", "firmwareVersion"},
        {"TerminalSettingVersion", "terminalSettingVersion"}, {"DeviceSettingVersion", "deviceSettingVersion"}};
    for (const auto& [member, key] : kFromDevice) setIfText(request, member, info.text(key).optional());
    request.set("phoneSystemTime", Value(nowText()));
    ws().startJsonWs("NotifyTMS", request);
}

void ZAZezovaOTAController::OtaAction_WebService_NotifyTMS_Started() {
    OtaAction_WebService_NotifyTMS("started", "OtaAction_WebService_NotifyTMS_Started");
}
void ZAZezovaOTAController::OtaAction_WebService_NotifyTMS_Finished() {
    OtaAction_WebService_NotifyTMS("completed", "OtaAction_WebService_NotifyTMS_Finished");
}
void ZAZezovaOTAController::OtaAction_WebService_NotifyTMS_Failed(const std::string& message) {
    // The reason travels inside the status itself: the message "timeout" is reported as
    // "failed_timeout".
    OtaAction_WebService_NotifyTMS("failed_" + message, "OtaAction_WebService_NotifyTMS_Failed:");
}
void ZAZezovaOTAController::OtaAction_WebService_NotifyTMS_Aborted() {
    OtaAction_WebService_NotifyTMS("aborted", "OtaAction_WebService_NotifyTMS_Aborted");
}

// ---------------------------------------------------------------- routing

bool ZAZezovaOTAController::isSecondPipelineRunning() const {
    // A record without this code gives an empty text, which matches none of the codes and so
    // counts as not running.
    const std::string second = completeActionDataDict_.text(ota::kKey_Current2ndPipelineActionCode).valueOr("");
    for (std::string_view code : kSecondPipelineCodes)
        if (second == code) return true;
    return false;
}

// Starts the keep-alive command while a web step waits for its answer. After the exclusions below,
// that leaves the steps that authenticate the terminal, exchange keys or fetch firmware.
void ZAZezovaOTAController::onStartJsonWsEnded() {
    post([this] {
        const auto action = getActionCode_Current();
        if (!action || isCalledStop_ || isSecondPipelineRunning()) return;
        if (ota::isTargetVersionOperation(getOperationCode_UserSelected())) return;
        for (const char* code : {"kOtaAction_WebService_Login", "kOtaAction_WebService_CreateSession",
                                 "kOtaAction_WebService_GetOtaToken", "kOtaAction_WebService_QuitSession",
                                 "kOtaAction_WebService_Logout"})
            if (*action == code) return;
        // Only web steps keep the reader awake.
        if (action->rfind("kOtaAction_WebService_", 0) != 0) return;
        // Set before the keep-alive command starts, and cleared by onReceiveWsResponse once a
        // reply is there.
        setBoolValueOfCompleteActionData("kKeepFwAliveData_IsWaitingWsResponse", true, "onStartJsonWsEnded");
        OtaAction_FirmwareCmd_KeepFwAlive();
    });
}

// Decides what a reply means for the current step: ignore it, hold it, fail or complete. The work
// is posted with its own copy of the responses, so it does not depend on the caller's dictionary.
void ZAZezovaOTAController::onReceiveWsResponse(const Dictionary& responses) {
    post([this, responses] {
        const auto method = ws().getCurrWsMethodCode();
        const auto action = getActionCode_Current();
        if (responses.empty() || !action || !method) return;
        // The responses are keyed by web method. If the current method has no entry the reply is
        // empty, and every text read from it is missing.
        const Dictionary reply = responses.dictionary(*method).valueOr({});
        setBoolValueOfCompleteActionData("kKeepFwAliveData_IsWaitingWsResponse", false, "onReceiveWsResponse");
        if (isSecondPipelineRunning()) return;
        // Only a web step waits for the service: a reply that comes while a
        // reader step runs (a late one of an earlier request) completes
        // nothing.
        if (action->find("_WebService_") == std::string::npos) return;
        const bool logout = *action == "kOtaAction_WebService_Logout";
        const auto code = reply.text("ResponseCode").optional();
        // While a keep-alive command still awaits the reader's answer, completing here would start
        // the next step over it. The success is only noted in the record and the step stays open.
        // An error code is not held back.
        if (code && *code == "0000" && getBoolValueOfCompleteActionData("kKeepFwAliveData_IsSentFwAliveCmdAndWaitingResponse")) {
            setBoolValueOfCompleteActionData("kKeepFwAliveData_IsReceivedWsResponse", true, "onReceiveWsResponse");
            return;
        }
        // A logout is exempt: whatever code the service returns, the step is completed. A reply
        // without a ResponseCode also passes on to completion.
        if (code && *code != "0000" && !logout)
            return triggerOnError(ZAZezovaOTAResult_Failed, reply.text("ResponseMessage").valueOr(""));
        // Dropped before the step is completed, so nothing that follows can pick up the login
        // token or session just left.
        if (logout) ws().clearInputAndResponseData();
        handleActionCompleted();
    });
}

// A lost connection fails the current step, with two exceptions: a second pipeline request is
// ignored, and a logout counts as done, because leaving the service must not turn a finished
// update into an error.
void ZAZezovaOTAController::onReturnConnectionError(const platform::HttpError& error) {
    post([this, error] {
        const auto action = getActionCode_Current();
        if (!action || isSecondPipelineRunning()) return;
        if (*action == "kOtaAction_WebService_Logout") {
            ws().clearInputAndResponseData();
            return handleActionCompleted();
        }
        triggerOnError(ZAZezovaOTAResult_ServerCommError, error.description);
    });
}

}  // namespace trovix
