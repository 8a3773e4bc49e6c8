// The reader's remote firmware update: the update controller's binding to
// the facade and the update bus, and the four update requests. Each request
// makes one update listener (holding the bus and the controller weakly, so
// only the bus keeps it) whose result handler unsubscribes it and ends the
// request.
//
// Main thread. The update data records carry the vendor and app secrets:
// nothing here keeps or logs them.
#include "Trovix/Core/Reader/TVXCardReaderController.h"

#include <cctype>

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerInterface.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Events/DEROVDeviceOTAEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVDeviceOTAControllerDelegate.h"
#include "Trovix/Core/Events/TVXDEROVOTACredential.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

namespace trovix {

namespace {

using Controller = TVXCardReaderController;
using Error = Controller::Error;
using Op = ZAZezovaOTAControllerDelegate::Operation;
using UpdateListener = TVXDEROVDeviceOTAControllerDelegate;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using Text = std::optional<std::string>;

constexpr const char* kTargetVersionSource = "Get Target Version";
constexpr const char* kTargetVersionListSource = "Get Target Version List";
constexpr const char* kFirmwareUpdateSource = "Firmware Update";
constexpr const char* kNoUpdateController = "No reader update controller is installed";

// The update controller's failure as the host sees it: its message as both
// message and detail, code 0, no domain. The result number stays here.
Error updateError(const char* source, const Text& message) {
    auto error = std::make_shared<TVXMeaningfulError>(Value(source), 0, message, message);
    error->setDomain(std::nullopt);
    return error;
}

Text textAt(const Array& args, std::size_t i) {
    if (i >= args.size()) return std::nullopt;
    const std::string* t = args[i].ifText();
    return t ? Text(*t) : std::nullopt;
}

bool succeeded(const Array& args) {
    const auto result = args.empty() ? std::nullopt : args[0].toUnsigned();
    return result && *result == ZAZezovaOTAResult_Success;
}

// The service address of a credential: a URL with a scheme ("https") and a
// host, without blanks or control characters; none otherwise.
Text serverURLFrom(const Text& text) {
    if (!text) return std::nullopt;
    const std::string& url = *text;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F) return std::nullopt;
    const auto sep = url.find("://");
    if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
    for (std::size_t i = 1; i < sep; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    const auto hostEnd = url.find_first_of("/?#:", sep + 3);
    const std::size_t hostLength = (hostEnd == std::string::npos ? url.size() : hostEnd) - (sep + 3);
    if (hostLength == 0) return std::nullopt;
    return url;
}

// The four identifiers and secrets; a text never set is left out.
Dictionary credentialRecord(const TVXDEROVOTACredential& credential) {
    Dictionary record;
    const auto put = [&](const char* key, const Text& v) {
        if (v) record.set(key, *v);
    };
    put("vendorID", credential.vendorID());
    put("vendorSecret", credential.vendorSecret());
    put("appID", credential.appID());
    put("appSecret", credential.appSecret());
    return record;
}

// A request without a completion handler would end unseen: refused.
bool refusedWithoutHandler(bool hasHandler, const char* operation) {
    if (hasHandler) return false;
    platform::logWarning(std::string(operation) + ": no completion handler, request not started");
    return true;
}

// The installed update controller; without one, `failure` runs on the main
// queue, so the request still ends once.
std::shared_ptr<ZAZezovaOTAControllerInterface> updateControllerOr(std::function<void()> failure) {
    auto ota = ZAZezovaOTAControllerInterface::sharedController();
    if (!ota) platform::Scheduler::current()->mainQueue().post(std::move(failure));
    return ota;
}

// The update controller's own text for a request while it is busy.
constexpr const char* kUpdateBusy = "Invalid state - ZAZezovaOTAState is not idle.";

// A request while another is open ends at once, on the main queue, without
// reaching the update controller: the open one keeps its own answer.
bool refusedWhileOpen(const std::shared_ptr<bool>& open, std::function<void()> failure) {
    if (!*open) return false;
    platform::Scheduler::current()->mainQueue().post(std::move(failure));
    return true;
}

// A listener whose handler for `answer` takes it off the bus and closes the
// open request, then runs `onAnswer`: later answers no longer reach it.
std::shared_ptr<UpdateListener> answeredOnce(const std::shared_ptr<DEROVDeviceOTAEventDispatch>& bus,
                                             const std::shared_ptr<bool>& open, Op answer,
                                             std::function<void(const Array&)> onAnswer) {
    auto listener = std::make_shared<UpdateListener>();
    std::weak_ptr<DEROVDeviceOTAEventDispatch> weakBus = bus;
    std::weak_ptr<bool> weakOpen = open;
    *open = true;
    listener->attachHandler(answer, [weakBus, weakOpen, onAnswer = std::move(onAnswer)](UpdateListener& self,
                                                                                        const Array& args) {
        if (const auto b = weakBus.lock()) b->removeSubscriber(self.shared_from_this());
        if (const auto o = weakOpen.lock()) *o = false;
        onAnswer(args);
    });
    return listener;
}

}  // namespace

// ---------------------------------------------------------------- set-up

void Controller::initialiseOTAController() {
    // Called again, it binds again on the same bus: a new bus would leave the
    // listeners of outstanding requests where no answer reaches them.
    if (!otaEventDispatch_) otaEventDispatch_ = std::make_shared<DEROVDeviceOTAEventDispatch>();
    const auto ota = ZAZezovaOTAControllerInterface::sharedController();
    if (!ota) {
        platform::logWarning("TVXCardReaderController: no reader update controller, reader updates unavailable");
        return;
    }
    ota->setDelegate(otaEventDispatch_);
    if (!ota->setZAZezovaController(getZAZezovaControllerInstance()))
        platform::logWarning("TVXCardReaderController: the reader update controller did not bind to the facade");
}

void Controller::enableReaderLogs(bool enabled) {
    readerLogsEnabled_ = enabled;
    if (const auto ota = ZAZezovaOTAControllerInterface::sharedController()) ota->setDebugLogEnabled(enabled);
}

// ---------------------------------------------------------------- requests

void Controller::getTargetVersionWithData(const TVXDEROVOTACredential& credential,
                                          TVXTargetVersionHandler completionHandler) {
    if (refusedWithoutHandler(static_cast<bool>(completionHandler), "getTargetVersionWithData:completionHandler:"))
        return;
    if (refusedWhileOpen(updateRequestOpen_,
                         [h = completionHandler] { h(std::nullopt, updateError(kTargetVersionSource, kUpdateBusy)); }))
        return;
    const auto ota = updateControllerOr(
        [h = completionHandler] { h(std::nullopt, updateError(kTargetVersionSource, kNoUpdateController)); });
    if (!ota) return;
    ota->setOTAServerURL(serverURLFrom(credential.otaServerURL()));
    auto listener = answeredOnce(otaEventDispatch_, updateRequestOpen_, Op::onReturnTargetVersionResult_data_,
                                 [h = std::move(completionHandler)](const Array& args) {
                                     const Dictionary* data = args.size() > 1 ? args[1].ifDictionary() : nullptr;
                                     if (succeeded(args)) {
                                         h(data ? std::optional<Dictionary>(*data) : std::nullopt, nullptr);
                                         return;
                                     }
                                     Text message;
                                     if (data)
                                         if (auto found = data->text("errorMessage"); found.isFound())
                                             message = found.value();
                                     h(std::nullopt, updateError(kTargetVersionSource, message));
                                 });
    otaEventDispatch_->addSubscriber(listener);
    ota->getTargetVersionWithData(credentialRecord(credential));
}

void Controller::getTargetVersionListWithData(const TVXDEROVOTACredential& credential,
                                              TVXTargetVersionListHandler completionHandler) {
    if (refusedWithoutHandler(static_cast<bool>(completionHandler), "getTargetVersionListWithData:completionHandler:"))
        return;
    if (refusedWhileOpen(updateRequestOpen_, [h = completionHandler] {
            h(std::nullopt, updateError(kTargetVersionListSource, kUpdateBusy));
        }))
        return;
    const auto ota = updateControllerOr(
        [h = completionHandler] { h(std::nullopt, updateError(kTargetVersionListSource, kNoUpdateController)); });
    if (!ota) return;
    ota->setOTAServerURL(serverURLFrom(credential.otaServerURL()));
    auto listener = answeredOnce(otaEventDispatch_, updateRequestOpen_,
                                 Op::onReturnTargetVersionListResult_list_responseMessage_,
                                 [h = std::move(completionHandler)](const Array& args) {
                                     if (succeeded(args)) {
                                         const Array* list = args.size() > 1 ? args[1].ifArray() : nullptr;
                                         h(list ? std::optional<Array>(*list) : std::nullopt, nullptr);
                                         return;
                                     }
                                     h(std::nullopt, updateError(kTargetVersionListSource, textAt(args, 2)));
                                 });
    otaEventDispatch_->addSubscriber(listener);
    Dictionary record = credentialRecord(credential);
    record.set("listType", 0u);
    ota->getTargetVersionListWithData(record);
}

void Controller::updateFirmwareToTargetVersion(const std::string& version, const TVXDEROVOTACredential& credential,
                                               TVXFirmwareUpdateHandler completionHandler) {
    if (refusedWithoutHandler(static_cast<bool>(completionHandler),
                              "updateFirmwareToTargetVersion:credentials:completionHandler:"))
        return;
    if (refusedWhileOpen(updateRequestOpen_,
                         [h = completionHandler] { h(false, updateError(kFirmwareUpdateSource, kUpdateBusy), 0); }))
        return;
    const auto ota = updateControllerOr(
        [h = completionHandler] { h(false, updateError(kFirmwareUpdateSource, kNoUpdateController), 0); });
    if (!ota) return;
    ota->setOTAServerURL(serverURLFrom(credential.otaServerURL()));
    Dictionary record = credentialRecord(credential);
    record.set("firmwareVersion", version);
    record.set("listType", 0u);
    std::weak_ptr<Controller> weakSelf = shared_from_this();
    auto listener = answeredOnce(otaEventDispatch_, updateRequestOpen_,
                                 Op::onReturnSetTargetVersionResult_responseMessage_,
                                 [weakSelf, record, h = std::move(completionHandler)](const Array& args) {
                                     const auto controller = weakSelf.lock();
                                     if (succeeded(args) && controller) {
                                         controller->startFirmwareUpdate(record, h);
                                         return;
                                     }
                                     h(false, updateError(kFirmwareUpdateSource, textAt(args, 1)), 0);
                                 });
    otaEventDispatch_->addSubscriber(listener);
    ota->setTargetVersionWithData(record);
}

void Controller::startFirmwareUpdate(Dictionary updateData, TVXFirmwareUpdateHandler completionHandler) {
    if (refusedWithoutHandler(static_cast<bool>(completionHandler), "startFirmwareUpdate:completionHandler:")) return;
    if (refusedWhileOpen(updateRequestOpen_,
                         [h = completionHandler] { h(false, updateError(kFirmwareUpdateSource, kUpdateBusy), 0); }))
        return;
    const auto ota = updateControllerOr(
        [h = completionHandler] { h(false, updateError(kFirmwareUpdateSource, kNoUpdateController), 0); });
    if (!ota) return;
    auto listener = answeredOnce(otaEventDispatch_, updateRequestOpen_,
                                 Op::onReturnRemoteFirmwareUpdateResult_responseMessage_,
                                 [h = completionHandler](const Array& args) {
                                     if (succeeded(args))
                                         h(true, nullptr, 100.0f);
                                     else
                                         h(false, updateError(kFirmwareUpdateSource, textAt(args, 1)), 0.0f);
                                 });
    // The bus stored the progress before this runs.
    std::weak_ptr<DEROVDeviceOTAEventDispatch> bus = otaEventDispatch_;
    listener->attachHandler(Op::onReturnOTAProgress_, [bus, h = completionHandler](UpdateListener&, const Array&) {
        if (const auto b = bus.lock()) h(false, nullptr, b->firmwareUpdateProgress());
    });
    updateData.set("forceUpdate", 1);
    updateData.set("firmwareType", 0u);
    otaEventDispatch_->addSubscriber(listener);
    ota->startRemoteFirmwareUpdateWithData(updateData);
}

}  // namespace trovix
