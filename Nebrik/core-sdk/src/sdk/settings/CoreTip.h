// A tip choice: type "FIXED_AMOUNT" with an `amount` in major units, or a
// percentage type ("PERCENTAGE") with a `percentage`; `uid` is the gateway's
// identifier. Part of the terminal's settings, of a sale request and of a tip
// adjustment.
#pragma once

#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

namespace trovix {

class CoreTip : public CoreSetting {
public:
    CORE_PROPERTY(Number, amount, setAmount)
    CORE_PROPERTY(Number, percentage, setPercentage)
    CORE_PROPERTY(Text, tipType, setTipType)
    CORE_PROPERTY(Text, uid, setUid)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Number amount_{};
    Number percentage_{};
    Text tipType_{};
    Text uid_{};
};

}  // namespace trovix
