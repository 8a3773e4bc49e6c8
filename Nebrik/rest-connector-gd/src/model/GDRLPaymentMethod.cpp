/*
 * Reads, writes and chains the alternatives for presenting a card, each held in its own pointer.
 * Reading stops at the first alternative found, while writing and chaining pass over all the
 * pointers in two different fixed orders. Keeping a single alternative set is therefore up to
 * whoever fills the object.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLPaymentMethod.h"

namespace trovix {

// Everything is reset first because the chain below stops early and would leave older alternatives
// in place on a reused object. Each condition assigns and tests at once: with both "track2" and
// "emv" present, track2_ is set and "emv" is never looked at.
void GDRLPaymentMethod::deserialize(const platform::Value& json) {
    track2_.reset();
    track2Contactless_.reset();
    emv_.reset();
    emvTlv_.reset();
    keyedCard_.reset();
    applePay_.reset();
    keyedAsTrack2_.reset();
    if ((track2Contactless_ = readModel<GDRLTrackDataContactless>(json, "track2Contactless"))) {
    } else if ((track2_ = readModel<GDRLTrackData>(json, "track2"))) {
    } else if ((emv_ = readModel<GDRLEmv>(json, "emv"))) {
    } else if ((keyedCard_ = readModel<GDRLKeyedCard>(json, "keyedCard"))) {
    } else if ((emvTlv_ = readModel<GDRLEmvTlv>(json, "emvTlv"))) {
    } else if ((applePay_ = readModel<GDRLAppleWallet>(json, "applePay"))) {
    } else {
        keyedAsTrack2_ = readModel<GDRLKeyedAsTrackData>(json, "keyedAsTrack2");
    }
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLPaymentMethod::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeModel("emv", emv_.get());
    writeModel("keyedCard", keyedCard_.get());
    writeModel("track2", track2_.get());
    writeModel("track2Contactless", track2Contactless_.get());
    writeModel("emvTlv", emvTlv_.get());
    writeModel("applePay", applePay_.get());
    writeModel("keyedAsTrack2", keyedAsTrack2_.get());
    return root;
}

// The order here is part of what gets signed and differs from the order in serialize, so neither
// can be changed to match the other.
std::optional<std::string> GDRLPaymentMethod::calcHash() {
    appendModelToHash(emv_.get());
    appendModelToHash(emvTlv_.get());
    appendModelToHash(keyedCard_.get());
    appendModelToHash(keyedAsTrack2_.get());
    appendModelToHash(track2_.get());
    appendModelToHash(track2Contactless_.get());
    appendModelToHash(applePay_.get());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
