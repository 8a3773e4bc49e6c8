// EmvDevice3_MainController: the Init handshake's replay of the request that
// was deferred while the reader's product was unknown, and the handshake's
// completion flag. The replay runs on the queue of the thread that took in
// the Init result, as a task posted at once.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kIsInitCompletedKey = "kEmvDevice3_currDeviceInfoDictionary_IsInitCompleted";
constexpr const char* kCmdDataDictAfterInitKey = "kEmvDevice3_CmdDataDictAfterInitCmd";
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";

}  // namespace

bool C::isInitSuccess() const {
    const auto v = data().getCurrDeviceInfoDictionaryWithKey(kIsInitCompletedKey);
    const bool* b = v ? v->ifBool() : nullptr;
    return b && *b;
}

// Every request that passes the send gate under its own method name and may
// therefore wait for Init. A name outside the table is never called.
const std::vector<std::pair<const char*, C::DeferredRequest>>& C::deferredRequestTable() {
    static const std::vector<std::pair<const char*, DeferredRequest>> table{
        {"enableBluetoothByAudio_Internal:", &C::enableBluetoothByAudio_Internal},
    };
    return table;
}

void C::continuePreviousCommandAfterInit(const std::string& callFrom) {
    printDebugMessage("continuePreviousCommandAfterInit - " + callFrom);
    // 1.
    const auto stored = data().getCurrDeviceInfoDictionaryWithKey(kEmvDevice3_Wrapper_FunctionName);
    if (!stored) return;
    // 2. A deferred presence check: the Init result proves the reader is there.
    if (pendingDeviceInfoType() == "isDeviceHere") {
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoTypeKey, ""); });
        performCallback("PS_onReturnDeviceHere:", Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, true}});
        return;
    }
    // 3.
    const auto input = data().getCurrDeviceInfoDictionaryWithKey(kCmdDataDictAfterInitKey);
    const std::string name = stored->ifText() ? *stored->ifText() : std::string();
    data().removeObjectFromCurrDeviceInfoDictionaryWithKey(kEmvDevice3_Wrapper_FunctionName);
    if (name.empty()) return;
    const auto& table = deferredRequestTable();
    const auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return name == r.first; });
    std::weak_ptr<C> weak = weak_from_this();
    auto scheduler = platform::Scheduler::current();
    auto queue = scheduler->currentQueue();
    platform::TaskQueue& target = queue ? *queue : scheduler->mainQueue();
    if (row == table.end()) {
        // The host commands replay through their own table, by the name they
        // gave the send gate; a name neither table knows is refused.
        std::optional<Dictionary> record;
        if (input && input->ifDictionary()) record = *input->ifDictionary();
        target.post([weak, name, record] {
            auto self = weak.lock();
            if (self && !self->performOperationByName(name, record))
                self->printDebugMessage("ERROR - API Selector Error 1");
        });
        return;
    }
    const Value argument = name.find(':') != std::string::npos && input ? *input : Value();
    const DeferredRequest member = row->second;
    target.post([weak, member, argument] {
        if (auto self = weak.lock()) ((*self).*member)(argument);
    });
}

}  // namespace trovix
