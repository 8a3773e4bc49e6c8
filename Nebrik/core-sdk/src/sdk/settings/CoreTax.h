// A tax the merchant may apply: its name, its rate in percent (8.5 means
// 8.5 %) and the gateway's identifier of it. Part of the terminal's settings
// and of a sale request.
#pragma once

#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

namespace trovix {

class CoreTax : public CoreSetting {
public:
    CORE_PROPERTY(Text, name, setName)
    CORE_PROPERTY(Number, percentage, setPercentage)
    CORE_PROPERTY(Text, uid, setUid)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text name_{};
    Number percentage_{};
    Text uid_{};
};

}  // namespace trovix
