// ZAZezovaOTAControllerDelegate: how the reader update controller reports the
// outcome and progress of its operations. In this system the delegate is the
// update bus (DEROVDeviceOTAEventDispatch).
//
// Every callback is optional and does nothing by default. A delegate says
// which callbacks it answers when it is made (all nine unless told
// otherwise); the update controller asks `answers` before each call and
// skips an unanswered one. A missing message, data record or list is
// nullopt.
//
// Threads: the update controller calls its delegate on the main queue only,
// so a delegate needs no lock. Held weakly by the update controller.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace trovix {

class ZAZezovaOTAControllerDelegate {
public:
    // One id per callback, named after its selector with each ":" written as
    // "_"; declaration order.
    enum class Operation {
        onReturnRemoteKeyInjectionResult_responseMessage_,
        onReturnRemoteFirmwareUpdateResult_responseMessage_,
        onReturnRemoteConfigUpdateResult_responseMessage_,
        onReturnLocalFirmwareUpdateResult_responseMessage_,
        onReturnLocalConfigUpdateResult_responseMessage_,
        onReturnTargetVersionResult_data_,
        onReturnSetTargetVersionResult_responseMessage_,
        onReturnTargetVersionListResult_list_responseMessage_,
        onReturnOTAProgress_,
        Count
    };
    using Operations = CH3_OptionalOperations<Operation>;
    using Text = std::optional<std::string>;

    // "onReturnTargetVersionResult:data:" and so on.
    static std::string_view selectorName(Operation op);

    explicit ZAZezovaOTAControllerDelegate(Operations answered = Operations::all()) : answered_(answered) {}
    virtual ~ZAZezovaOTAControllerDelegate() = default;
    bool answers(Operation op) const { return answered_.answers(op); }

    virtual void onReturnRemoteKeyInjectionResult(ZAZezovaOTAResult, const Text& /*responseMessage*/) {}
    virtual void onReturnRemoteFirmwareUpdateResult(ZAZezovaOTAResult, const Text& /*responseMessage*/) {}
    virtual void onReturnRemoteConfigUpdateResult(ZAZezovaOTAResult, const Text& /*responseMessage*/) {}
    virtual void onReturnLocalFirmwareUpdateResult(ZAZezovaOTAResult, const Text& /*responseMessage*/) {}
    virtual void onReturnLocalConfigUpdateResult(ZAZezovaOTAResult, const Text& /*responseMessage*/) {}
    // On failure the data holds the message under "errorMessage".
    virtual void onReturnTargetVersionResult(ZAZezovaOTAResult, const std::optional<platform::Dictionary>& /*data*/) {}
    virtual void onReturnSetTargetVersionResult(ZAZezovaOTAResult, const Text& /*responseMessage*/) {}
    virtual void onReturnTargetVersionListResult(ZAZezovaOTAResult, const std::optional<platform::Array>& /*list*/,
                                                 const Text& /*responseMessage*/) {}
    // Percent of the whole operation; sent repeatedly while a firmware,
    // configuration or key update runs, never for the target-version
    // operations.
    virtual void onReturnOTAProgress(float /*percent*/) {}

private:
    Operations answered_;
};

}  // namespace trovix
