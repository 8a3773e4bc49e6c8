// How the card to store was read; one of its four entries is set.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreEmvSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreKeyedSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreOCRSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTrackSecureCard.h"

namespace trovix {

// There is no separate field for the kind of reading, so it shows only in which pointer is not
// null. A new object has all four null and thus holds no card data yet.
class CoreTokenMethod : public CorePropertyObject {
public:
    CORE_PROPERTY(std::shared_ptr<CoreKeyedSecureCard>, keyedSecureCard, setKeyedSecureCard)
    CORE_PROPERTY(std::shared_ptr<CoreTrackSecureCard>, trackSecureCard, setTrackSecureCard)
    CORE_PROPERTY(std::shared_ptr<CoreEmvSecureCard>, emvSecureCard, setEmvSecureCard)
    CORE_PROPERTY(std::shared_ptr<CoreOCRSecureCard>, ocrSecureCard, setOcrSecureCard)

    static const platform::ClassDescription& describedClass();
    // Being virtual, this gives the table of the object's real class even when it is called
    // through a CorePropertyObject reference.
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::shared_ptr<CoreKeyedSecureCard> keyedSecureCard_{};
    std::shared_ptr<CoreTrackSecureCard> trackSecureCard_{};
    std::shared_ptr<CoreEmvSecureCard> emvSecureCard_{};
    std::shared_ptr<CoreOCRSecureCard> ocrSecureCard_{};
};

}  // namespace trovix
