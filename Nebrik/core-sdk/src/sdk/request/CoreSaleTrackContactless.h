// A sale of a card read contactless in magnetic-stripe mode; a swiped sale
// with one more text that nothing reads.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"

namespace trovix {

class CoreSaleTrackContactless : public CoreSaleTrack {
public:
    using CoreSaleTrack::CoreSaleTrack;

    CORE_PROPERTY(Text, additionalTags, setAdditionalTags)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text additionalTags_{};
};

}  // namespace trovix
