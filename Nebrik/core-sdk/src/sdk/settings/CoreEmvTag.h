// One EMV data object as the gateway sends it: the tag number it gives with
// it, a description, the tag and the value as hex text. Settings carry the
// tags for the reader, a sale response the issuer's tags for the online
// result.
#pragma once

#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

namespace trovix {

class CoreEmvTag : public CoreSetting {
public:
    CORE_PROPERTY(IntegerNumber, decimal, setDecimal)
    CORE_PROPERTY(Text, emvDescription, setEmvDescription)
    CORE_PROPERTY(Text, hex, setHex)
    CORE_PROPERTY(Text, value, setValue)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    IntegerNumber decimal_{};
    Text emvDescription_{};
    Text hex_{};
    Text value_{};
};

}  // namespace trovix
