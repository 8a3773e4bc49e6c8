// A gateway response of a library outside the SDK, as an edition or the
// reader bridge defines one: it decides approval from its result code ("00"
// approves) and keeps a field of its own. Registered with the store by
// StoreEditionClasses. Built per answer; main thread.
#pragma once

#include "Trovix/Core/Response/TVXGatewayResponse.h"

#include <optional>
#include <string>

namespace storeedition {

class TVXEditionGatewayResponse : public trovix::TVXGatewayResponse {
public:
    bool isApproved() const override { return code() == std::string("00"); }
    std::string getEmvPayload() const override { return "8A023030"; }

    const std::optional<std::string>& hostReference() const { return hostReference_; }
    void setHostReference(std::optional<std::string> v) { hostReference_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::optional<std::string> hostReference_;
};

}  // namespace storeedition
