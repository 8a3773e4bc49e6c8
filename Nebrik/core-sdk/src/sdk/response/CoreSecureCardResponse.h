// The gateway's answer to a stored-card operation: its description of the
// operation and the stored card (unset unless the reply held one).
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"

namespace trovix {

class CoreSecureCardResponse : public CoreResponse {
public:
    // Only "secureCardReference" and "description" (secureCardDescription);
    // no base keys.
    static platform::Dictionary getAsJsonObject(const CoreSecureCardResponse& response);

    CORE_PROPERTY(Text, secureCardDescription, setSecureCardDescription)
    CORE_PROPERTY(std::shared_ptr<CoreSecureCard>, coreSecureCard, setCoreSecureCard)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text secureCardDescription_{};
    std::shared_ptr<CoreSecureCard> coreSecureCard_{};
};

}  // namespace trovix
