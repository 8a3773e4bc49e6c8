// Feeds arbitrary bytes to the reader update's web-service transport as the
// reply of one request, cut into chunks: the chunk store, the join and the
// JSON reader; then reads members of what was stored, as the update's steps
// do. Input: a method byte, then chunks of two-byte length and their bytes.
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_DataProcessing.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_WebserviceController.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "fuzz/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Nothing leaves: the requests go to a fake client on virtual time.
    static const auto scheduler = [] {
        auto s = platform::VirtualScheduler::install();
        platform::HttpClient::setCurrent(std::make_shared<platform::FakeHttpClient>());
        return s;
    }();
    auto& ws = trovix::derovOTA_WebserviceController::sharedInstance();
    fuzzsupport::FuzzInput in(data, size);
    const std::string method = in.byte() & 1 ? "GetToken" : "Login";
    ws.startJsonWs(method, {});
    while (!in.done()) ws.connectionDidReceiveData(in.longRun());
    scheduler->runUntilIdle();

    ws.getWsResponseStringByWsMethodCode(method, "ResponseCode");
    ws.getWsResponseArrayByWsMethodCode(method, "TargetVersionList");
    ws.isWsResultContainsKey(method, "KeyToken");
    trovix::derovOTA_DataProcessing::extractTokenDataByCurrOperation(
        platform::Dictionary{{"kKey_UserOtaOperationCode", platform::Value("kOtaOperation_KeyInjection_UserSelected")}});
    ws.clearInputAndResponseData();
    return 0;
}
