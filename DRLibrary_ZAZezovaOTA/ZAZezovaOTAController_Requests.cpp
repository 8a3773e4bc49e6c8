// The eight operations: each posts its request to the controller's queue,
// where the shared start-up checks run, then the operation's own checks and
// its first step.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "Platform/Logging/Log.h"
#include "Platform/Resources/Bundle.h"

#include <array>
#include <fstream>
#include <sstream>

namespace trovix {

namespace {

using platform::Dictionary;
using platform::Value;

}  // namespace

// The numeric value is the index into kRequests, so the order here and the order of the rows there
// must stay the same.
enum class ZAZezovaOTAController::Request {
    GetTargetVersion,
    SetTargetVersion,
    GetTargetVersionList,
    RemoteKeyInjection,
    RemoteFirmwareUpdate,
    RemoteConfigUpdate,
    LocalFirmwareUpdate,
    LocalConfigUpdate,
};

namespace {

// What sets one operation apart from another in the shared start-up, kept as data so that the
// checks exist once.
struct RequestRow {
    const char* name;           // the operation, for the debug line
    std::string_view code;      // the operation code stored
    bool remoteUpdate;          // checks the network first
    bool byHex;                 // a local update
};

// Row n belongs to the enumerator with value n; RemoteKeyInjection, for example, is 3. A new
// operation needs an enumerator, a row at the same place and a larger array size. A size raised
// without its row still compiles and leaves a row with a null name.
constexpr std::array<RequestRow, 8> kRequests{{
    {"getTargetVersionWithData:", ota::kMainOperation_GetTargetVersion_Single, false, false},
    {"setTargetVersionWithData:", ota::kMainOperation_SetTargetVersion_Single, false, false},
    {"getTargetVersionListWithData:", ota::kMainOperation_GetTargetVersion_Multiple, false, false},
    {"startRemoteKeyInjectionWithData:", ota::kOtaOperation_KeyInjection_UserSelected, true, false},
    {"startRemoteFirmwareUpdateWithData:", ota::kOtaOperation_UpdateFirmware_UserSelected, true, false},
    {"startRemoteConfigUpdateWithData:", ota::kOtaOperation_UpdateSetting_UserSelected, true, false},
    {"startLocalFirmwareUpdateWithData:", ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected, false, true},
    {"startLocalConfigUpdateWithData:", ota::kOtaOperation_UpdateSetting_UpdateByHex_UserSelected, false, true},
}};

// A text input that is present and not empty.
bool hasText(const Dictionary& input, std::string_view key) {
    // An empty text is treated like a missing one, so required inputs cannot be met with "".
    const auto text = input.text(key).optional();
    return text && !text->empty();
}

// The input for the debug line: the secrets are left out, whatever else
// might carry one is redacted.
Value loggableInput(const Dictionary& input) {
    // The removal works on a copy; the operation still gets the input with its secrets.
    Dictionary shown = input;
    for (const char* secret : {"vendorSecret", "appSecret", "otaToken", "dekBDK"}) shown.remove(secret);
    return Value(std::move(shown));
}

}  // namespace

// This method and the seven that follow just choose the enumerator. startRequest does the work.
void ZAZezovaOTAController::getTargetVersionWithData(const Dictionary& data) {
    startRequest(Request::GetTargetVersion, data);
}
void ZAZezovaOTAController::setTargetVersionWithData(const Dictionary& data) {
    startRequest(Request::SetTargetVersion, data);
}
void ZAZezovaOTAController::getTargetVersionListWithData(const Dictionary& data) {
    startRequest(Request::GetTargetVersionList, data);
}
void ZAZezovaOTAController::startRemoteKeyInjectionWithData(const Dictionary& data) {
    startRequest(Request::RemoteKeyInjection, data);
}
void ZAZezovaOTAController::startRemoteFirmwareUpdateWithData(const Dictionary& data) {
    startRequest(Request::RemoteFirmwareUpdate, data);
}
void ZAZezovaOTAController::startRemoteConfigUpdateWithData(const Dictionary& data) {
    startRequest(Request::RemoteConfigUpdate, data);
}
void ZAZezovaOTAController::startLocalFirmwareUpdateWithData(const Dictionary& data) {
    startRequest(Request::LocalFirmwareUpdate, data);
}
void ZAZezovaOTAController::startLocalConfigUpdateWithData(const Dictionary& data) {
    startRequest(Request::LocalConfigUpdate, data);
}

// Runs the checks that the operations share, in an order where the first failure is the one
// reported. True means that the record has been reset and holds the new input; false means that
// the refusal has already been reported and the caller must simply return.
bool ZAZezovaOTAController::genericOtaStartUp(Request request, const Dictionary& input,
                                              const std::string& operationCode) {
    const RequestRow& row = kRequests[static_cast<std::size_t>(request)];
    // A refusal ends this request only: the record of a running operation
    // is neither read nor changed for it.
    auto refuse = [&](unsigned result, const char* message) {
        triggerOnReturnOtaCompleted(result, message, operationCode);
        return false;
    };
    derovOTA_CmdTempData::sharedInstance().setFwDeepSleepRestartCounter(0);
    // Comes before the other checks and well before the reset further down, which would otherwise
    // wipe the data of a running operation.
    if (objZAZezovaOTAState_ != ZAZezovaOTAState_Idle)
        return refuse(ZAZezovaOTAResult_InvalidControllerStateError, "Invalid state - ZAZezovaOTAState is not idle.");
    if (row.remoteUpdate && !hasInternetConnection())
        return refuse(ZAZezovaOTAResult_ServerCommError, "No internet connection.");
    // A local update needs the key input and one source for the image, by name or as text. It does
    // not use the server, so neither the credentials nor the server URL are asked for.
    if (row.byHex) {
        if (!hasText(input, "dekBDK")) return refuse(ZAZezovaOTAResult_SetupError, "Missing dekBDK input");
        if (!hasText(input, "encHexFilename") && !hasText(input, "encHex"))
            return refuse(ZAZezovaOTAResult_SetupError, "Missing encHex or encHexFilename input");
    } else {
        static constexpr std::array<std::pair<const char*, const char*>, 4> kCredentials{{
            {"vendorID", "Invalid vendorID"},
            {"vendorSecret", "Invalid vendorSecret"},
            {"appID", "Invalid appID"},
            {"appSecret", "Invalid appSecret"},
        }};
        // The order of the table decides the message: with both vendorSecret and appID missing,
        // "Invalid vendorSecret" is reported.
        for (const auto& [key, message] : kCredentials)
            if (!hasText(input, key)) return refuse(ZAZezovaOTAResult_SetupError, message);
    }
    using Op = ZAZezovaOTAControllerFacade::Operation;
    const auto f = facade();
    // A facade that does not answer isDevicePresent passes this check. getOTAController is
    // different: without it the binding cannot be verified, so the request is refused.
    if (f->answers(Op::isDevicePresent) && !f->isDevicePresent())
        return refuse(ZAZezovaOTAResult_SetupError, "No device connection.");
    if (!f->answers(Op::getOTAController))
        return refuse(ZAZezovaOTAResult_Failed, "This ZAZezovaController version do not support OTA.");
    // Bound means: the facade hands its replies to this very object.
    const platform::ObjectRef self = std::static_pointer_cast<EmvDevice3_UpdateControllerLink>(shared_from_this());
    // If another controller were bound, the reader's replies would go there and the steps started
    // here would wait in vain.
    if (f->getOTAController() != self) return refuse(ZAZezovaOTAResult_SetupError, "ZAZezovaController not set.");
    if (!row.byHex && !derovOTA_WebserviceController::sharedInstance().objUrl())
        return refuse(ZAZezovaOTAResult_SetupError, "OTA Server URL not set.");
    // Reached after the last refusal. The reset has to come before the input is stored, or it
    // would remove the input again.
    clearAllTempDataAndResetState("genericOtaStartUp");
    completeActionDataDict_.set(std::string(ota::kKey_UserOtaInputDict), Value(input));
    return true;
}

void ZAZezovaOTAController::startRequest(Request request, const Dictionary& input) {
    const RequestRow& row = kRequests[static_cast<std::size_t>(request)];
    logOperation(row.name, " - data: " + ZAZezovaController::describe(loggableInput(input)));
    // The task owns its copy of the input, since the caller's dictionary may be gone when it runs.
    // It is mutable so that the base key can be wiped from that copy.
    post([this, request, input = Dictionary(input)]() mutable {
        // The record keeps its own copy of the input for the operation.
        struct WipeOnExit {
            Dictionary& input;
            // A destructor does the wiping so that it happens on each way out: a refusal, a bad
            // listType, an unreadable file or a started operation.
            ~WipeOnExit() { ota::wipeBaseKey(input); }
        } wipe{input};
        const RequestRow& row = kRequests[static_cast<std::size_t>(request)];
        std::string code(row.code);
        if (!genericOtaStartUp(request, input, code)) return;
        switch (request) {
            case Request::GetTargetVersion:
                break;
            case Request::SetTargetVersion:
            case Request::GetTargetVersionList: {
                const Value* listType = input.get("listType");
                const char* refusal = nullptr;
                // The tests go from missing to wrong type to wrong value, as each relies on the
                // one before. A boolean is refused even if it converts to a number. So 0 and 1
                // pass, 2 is "Invalid targetVersionType", and true gets the NSNumber text.
                if (!listType || listType->isNull()) refusal = "Missing targetVersionType";
                else if (!listType->toDouble() || listType->ifBool()) refusal = "Invalid targetVersionType, NSNumber expected.";
                else if (*listType->toDouble() != 0 && *listType->toDouble() != 1) refusal = "Invalid targetVersionType";
                if (refusal) {
                    // The record is clean already and holds no code yet.
                    triggerOnReturnOtaCompleted(ZAZezovaOTAResult_SetupError, refusal, code);
                    return;
                }
                addOrUpdateCompleteActionData(ota::UserInput_InputDictionary, Value(input));
                break;
            }
            case Request::RemoteKeyInjection:
            case Request::RemoteFirmwareUpdate:
            case Request::RemoteConfigUpdate:
                // A configType of 1 replaces the row's code, so the operation runs as a TLV config
                // update. A missing or different value keeps the code of the table.
                if (request == Request::RemoteConfigUpdate && input.number("configType").valueOr(0) == 1)
                    code = std::string(ota::kOtaOperation_UpdateTlvConfig);
                // The presence of the entry is enough; its value is not read.
                if (input.contains("productionTest1"))
                    addOrUpdateCompleteActionData(ota::kOtaProductionTest_1, Value(std::string(ota::kOtaProductionTest_1)));
                break;
            case Request::LocalFirmwareUpdate:
            case Request::LocalConfigUpdate:
                break;
        }
        // Stored after the switch, because configType may still have changed the code there.
        addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode, Value(code));
        if (row.byHex) {
            // A file name takes precedence when both a name and the image text are given.
            if (hasText(input, "encHexFilename")) {
                const std::string text = getHexFileContentByHexFileName(input.text("encHexFilename").valueOr(""),
                                                                        input.text("bundle").optional());
                if (text.empty()) return;  // reported there
                rawHexFileString_ = text;
            } else {
                rawHexFileString_ = input.text("encHex").valueOr("");
            }
        }
        // Each accepted request starts with this step. For a local update rawHexFileString_ must
        // be filled by now, because the device info reply takes the image from it and then clears
        // it.
        startDeviceInfoStep();
    });
}

std::string ZAZezovaOTAController::getHexFileContentByHexFileName(const std::string& fileName,
                                                                  const std::optional<std::string>& bundlePath) {
    // Without a bundle path the file is looked up in the main bundle.
    const auto bundle = bundlePath ? std::make_shared<const platform::Bundle>(*bundlePath) : platform::Bundle::mainBundle();
    // The bundle refuses names that would walk out of its folder.
    const auto path = bundle->pathForResource(fileName, "");
    std::ifstream file;
    // Opened only when a path was found; the test below covers an unknown name and an unreadable
    // file with the same error. Binary mode hands over the bytes unchanged.
    if (path) file.open(*path, std::ios::binary);
    if (!path || !file) {
        triggerOnError(ZAZezovaOTAResult_SetupError,
                       "Read hex file error 01 - Error: The file \"" + fileName + "\" couldn't be opened.");
        return "";
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    // Removing "\r" makes both kinds of line ending read alike: "AB\r\nCD" becomes "AB\nCD". It
    // comes before the emptiness test, so a file of nothing but "\r" counts as empty.
    std::erase(text, '\r');
    // The empty text is both the content and the failure sign: the error has been reported by
    // then, and the caller only has to stop.
    if (text.empty()) triggerOnError(ZAZezovaOTAResult_SetupError, "Read hex file error 02 - Empty file.");
    return text;
}

}  // namespace trovix
