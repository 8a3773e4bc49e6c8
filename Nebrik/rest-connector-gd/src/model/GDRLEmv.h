// A chip read as a list of EMV tags: the card brand, the tags (the payment
// builders set only each tag's hex text and value), the key serial number
// of the reader's encryption and the tap flag. Chained as cardType,
// contactless, each tag's chain in list order, ksn. Card data: copied into
// the message and nowhere else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTag.h"

namespace trovix {

class GDRLEmv : public GDJSONModel {
public:
    // "emvTags" gives a new list, one GDRLEmvTag per array element (a value
    // that is not an array gives an empty list).
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(cardType, setCardType)
    const std::optional<GDJSONArray>& emvTags() const { return emvTags_; }
    void setEmvTags(std::optional<GDJSONArray> tags) { emvTags_ = std::move(tags); }
    GD_FIELD(ksn, setKsn)
    GD_FIELD(contactless, setContactless)

private:
    Field cardType_;
    std::optional<GDJSONArray> emvTags_;
    Field ksn_;
    Field contactless_;
};

}  // namespace trovix
