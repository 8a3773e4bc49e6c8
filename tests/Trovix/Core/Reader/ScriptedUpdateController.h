// A stand-in for the reader update controller: it binds to the facade only
// when the facade accepts its name, keeps its service URL when given none,
// records every request and debug switch, and answers through its delegate
// on the main queue, calling only the callbacks the delegate answers.
//
// Its own set-up check answers a request whose record lacks one of the four
// credential texts, or holds an empty one, at once with SetupError and
// "Missing <key>". Otherwise it answers only when a test tells it to, or,
// with `askReader`, a target-version request by first asking the reader for
// its device information through the facade and answering once that came
// back (its `receiveOTAResponse`).
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_UpdateControllerLink.h"
#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerInterface.h"
#include "Platform/Dispatch/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace updatetest {

using platform::Array;
using platform::Dictionary;
using trovix::ZAZezovaOTAControllerDelegate;
using trovix::ZAZezovaOTAResult;

class ScriptedUpdateController : public trovix::ZAZezovaOTAControllerInterface,
                                 public trovix::EmvDevice3_UpdateControllerLink,
                                 public std::enable_shared_from_this<ScriptedUpdateController> {
public:
    using Op = ZAZezovaOTAControllerDelegate::Operation;
    using Text = std::optional<std::string>;
    struct Request {
        std::string operation;
        Dictionary data;
    };

    std::string name = "ZAZezovaOTAController_1.0.0";
    bool askReader = false;
    Dictionary targetVersionAfterReader{{"targetFirmwareVersion", "1.2.3"}};

    std::weak_ptr<ZAZezovaOTAControllerDelegate> delegate;
    int delegateSets = 0;
    std::weak_ptr<trovix::ZAZezovaController> boundFacade;
    int bindCalls = 0;
    Text serverURL;
    std::vector<Text> urlCalls;
    std::vector<Request> requests;
    std::vector<bool> debugSwitches;
    std::vector<Dictionary> responses;

    void setDelegate(const std::shared_ptr<ZAZezovaOTAControllerDelegate>& d) override {
        delegate = d;
        ++delegateSets;
    }
    bool setZAZezovaController(const std::shared_ptr<trovix::ZAZezovaController>& facade) override {
        ++bindCalls;
        if (!facade || !trovix::ZAZezovaController::validateZAZezovaController(Dictionary{{"otaControllerName", name}}))
            return false;
        facade->setOTAController(std::static_pointer_cast<platform::Object>(
            std::static_pointer_cast<trovix::EmvDevice3_UpdateControllerLink>(shared_from_this())));
        boundFacade = facade;
        return true;
    }
    void setOTAServerURL(const Text& url) override {
        urlCalls.push_back(url);
        if (url) serverURL = url;
    }
    void getTargetVersionWithData(const Dictionary& data) override {
        if (!take("getTargetVersionWithData:", data, [this](const std::string& m) {
                answerTargetVersion(trovix::ZAZezovaOTAResult_SetupError, Dictionary{{"errorMessage", m}});
            }))
            return;
        if (askReader)
            if (auto facade = boundFacade.lock())
                facade->sendOTACommand(Dictionary{{"function", "getDeviceInfo"}, {"getDeviceInfoDOL", "DF8629"}});
    }
    void getTargetVersionListWithData(const Dictionary& data) override {
        take("getTargetVersionListWithData:", data, [this](const std::string& m) {
            answerTargetVersionList(trovix::ZAZezovaOTAResult_SetupError, std::nullopt, m);
        });
    }
    void setTargetVersionWithData(const Dictionary& data) override {
        take("setTargetVersionWithData:", data,
             [this](const std::string& m) { answerSetTargetVersion(trovix::ZAZezovaOTAResult_SetupError, m); });
    }
    void startRemoteFirmwareUpdateWithData(const Dictionary& data) override {
        take("startRemoteFirmwareUpdateWithData:", data,
             [this](const std::string& m) { answerFirmwareUpdate(trovix::ZAZezovaOTAResult_SetupError, m); });
    }
    void setDebugLogEnabled(bool enabled) override { debugSwitches.push_back(enabled); }

    void receiveOTAResponse(const Dictionary& response) override {
        responses.push_back(response);
        if (askReader) answerTargetVersion(trovix::ZAZezovaOTAResult_Success, targetVersionAfterReader);
    }

    // ---- Answers, posted to the main queue
    void answerTargetVersion(ZAZezovaOTAResult r, std::optional<Dictionary> data) {
        post(Op::onReturnTargetVersionResult_data_, [=](auto& d) { d.onReturnTargetVersionResult(r, data); });
    }
    void answerTargetVersionList(ZAZezovaOTAResult r, std::optional<Array> list, Text message) {
        post(Op::onReturnTargetVersionListResult_list_responseMessage_,
             [=](auto& d) { d.onReturnTargetVersionListResult(r, list, message); });
    }
    void answerSetTargetVersion(ZAZezovaOTAResult r, Text message) {
        post(Op::onReturnSetTargetVersionResult_responseMessage_,
             [=](auto& d) { d.onReturnSetTargetVersionResult(r, message); });
    }
    void answerFirmwareUpdate(ZAZezovaOTAResult r, Text message) {
        post(Op::onReturnRemoteFirmwareUpdateResult_responseMessage_,
             [=](auto& d) { d.onReturnRemoteFirmwareUpdateResult(r, message); });
    }
    void progress(float percent) {
        post(Op::onReturnOTAProgress_, [=](auto& d) { d.onReturnOTAProgress(percent); });
    }

    std::vector<std::string> operations() const {
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r.operation);
        return out;
    }

private:
    // Records the request; false (and the failure answered) when its set-up
    // check fails.
    bool take(const std::string& operation, const Dictionary& data,
              const std::function<void(const std::string&)>& fail) {
        requests.push_back({operation, data});
        for (const char* key : {"vendorID", "vendorSecret", "appID", "appSecret"}) {
            const auto text = data.text(key);
            if (!text.isFound() || text.value().empty()) {
                fail(std::string("Missing ") + key);
                return false;
            }
        }
        return true;
    }
    void post(Op op, std::function<void(ZAZezovaOTAControllerDelegate&)> call) {
        platform::Scheduler::current()->mainQueue().post([w = delegate, op, call = std::move(call)] {
            if (auto d = w.lock(); d && d->answers(op)) call(*d);
        });
    }
};

}  // namespace updatetest
