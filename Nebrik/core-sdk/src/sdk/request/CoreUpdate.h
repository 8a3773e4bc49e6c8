// A change to an earlier transaction (named by `uniqueRef`): where the
// gateway sends the receipt, a tip adjustment, or the cardholder's
// signature.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"

namespace trovix {

class CoreUpdate : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, mobile, setMobile)
    CORE_PROPERTY(Text, email, setEmail)
    CORE_PROPERTY(Text, uniqueRef, setUniqueRef)
    CORE_PROPERTY(std::shared_ptr<CoreTip>, tipAdjustment, setTipAdjustment)
    CORE_PROPERTY(std::shared_ptr<CoreSignature>, signature, setSignature)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text mobile_{};
    Text email_{};
    Text uniqueRef_{};
    std::shared_ptr<CoreTip> tipAdjustment_{};
    std::shared_ptr<CoreSignature> signature_{};
};

}  // namespace trovix
