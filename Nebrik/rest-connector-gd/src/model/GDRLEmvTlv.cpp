/*
 * Carries a chip read as a single text between JSON, members and the hash chain, without parsing
 * the TLV data.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTlv.h"

namespace trovix {

void GDRLEmvTlv::deserialize(const platform::Value& json) {
    cardType_ = readKey(json, "cardType");
    contactless_ = readKey(json, "contactless");
    tlvString_ = readKey(json, "tlvString");
    ksn_ = readKey(json, "ksn");
    serial_ = readKey(json, "serial");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLEmvTlv::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("cardType", cardType_);
    writeKey("contactless", contactless_);
    writeKey("tlvString", tlvString_);
    writeKey("ksn", ksn_);
    writeKey("serial", serial_);
    return root;
}

std::optional<std::string> GDRLEmvTlv::calcHash() {
    // The chain takes the keys in alphabetical order, so tlvString comes last here although it is
    // written third. Reordering these lines to match serialize would change the hash.
    appendStringToHash(cardType_);
    appendNumberToHash(contactless_, 0);
    appendStringToHash(ksn_);
    appendStringToHash(serial_);
    appendStringToHash(tlvString_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
