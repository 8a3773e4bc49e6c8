// A sale of a card read by its chip, contact or contactless: the EMV tags
// (tag hex text -> value text; absent when the data comes as TLV text), the
// reader's TLV data as hex and the key serial number of its encryption.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"
#include "Platform/Records/Value.h"

namespace trovix {

class CoreSaleEmv : public CoreSale {
public:
    using CoreSale::CoreSale;

    // `cardType` = CoreUtil's cardTypeBasedOnAid of it.
    void setCardTypeBasedOnAid(const std::string& aid);

    CORE_PROPERTY(std::optional<platform::Dictionary>, emvTags, setEmvTags)
    CORE_PROPERTY(Text, tlvString, setTlvString)
    CORE_PROPERTY(Text, ksn, setKsn)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::optional<platform::Dictionary> emvTags_{};
    Text tlvString_{};
    Text ksn_{};
};

}  // namespace trovix
