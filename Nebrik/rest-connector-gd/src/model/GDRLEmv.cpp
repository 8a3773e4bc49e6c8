/*
 * Moves a chip read between JSON, members and the hash chain, with the tags as a nested list of
 * models.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLEmv.h"

namespace trovix {

void GDRLEmv::deserialize(const platform::Value& json) {
    cardType_ = readKey(json, "cardType");
    // Unset and empty differ: without the key the list stays unset and serialize leaves it out,
    // while an empty array is kept and written.
    emvTags_.reset();
    if (auto tags = readKey(json, "emvTags")) {
        emvTags_.emplace();
        emvTags_->deserialize(*tags, GDJSONArray::classOf<GDRLEmvTag>());
    }
    contactless_ = readKey(json, "contactless");
    ksn_ = readKey(json, "ksn");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLEmv::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("cardType", cardType_);
    if (emvTags_) root.set("emvTags", platform::Value(emvTags_->serialize()));
    writeKey("contactless", contactless_);
    writeKey("ksn", ksn_);
    return root;
}

std::optional<std::string> GDRLEmv::calcHash() {
    appendStringToHash(cardType_);
    // The tap flag is chained as a number with 0 places, and before the tags, although it is
    // written after them.
    appendNumberToHash(contactless_, 0);
    if (emvTags_) appendArrayToHash(&emvTags_->elements());
    appendStringToHash(ksn_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
