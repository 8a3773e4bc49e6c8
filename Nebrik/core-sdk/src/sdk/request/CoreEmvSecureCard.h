// A card to store that was read by its chip: brand, the EMV tags (tag hex
// text -> value hex text; absent when the data comes as TLV text), the name
// on the card, the key serial number and the reader's TLV data as hex.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Platform/Records/Value.h"

namespace trovix {

class CoreEmvSecureCard : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(std::optional<platform::Dictionary>, emvTags, setEmvTags)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(Text, ksn, setKsn)
    CORE_PROPERTY(Text, tlvString, setTlvString)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text cardType_{};
    std::optional<platform::Dictionary> emvTags_{};
    Text cardHolderName_{};
    Text ksn_{};
    Text tlvString_{};
};

}  // namespace trovix
