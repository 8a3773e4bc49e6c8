/*
 * Moves a card between JSON, the message dictionary and the hash chain. Reading keeps at most one
 * of the five models. Writing and chaining make no such choice and pass on whatever the members
 * hold, so a caller using the setters decides how many are set.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTokenMethod.h"

namespace trovix {

void GDRLTokenMethod::deserialize(const platform::Value& json) {
    // The chain below stops at its first hit and does not assign the later members, so without
    // these resets a second read could leave two cards set.
    keyedSecureCard_.reset();
    track2_.reset();
    emv_.reset();
    emvTlv_.reset();
    applePay_.reset();
    if ((track2_ = readModel<GDRLTrackData>(json, "trackSecureCard"))) {
    } else if ((emv_ = readModel<GDRLEmv>(json, "emvSecureCard"))) {
    } else if ((keyedSecureCard_ = readModel<GDRLKeyedSecureCard>(json, "keyedSecureCard"))) {
    } else if ((emvTlv_ = readModel<GDRLEmvTlv>(json, "emvTlvSecureCard"))) {
    } else {
        applePay_ = readModel<GDRLAppleWallet>(json, "applePay");
    }
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLTokenMethod::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeModel("emvSecureCard", emv_.get());
    writeModel("keyedSecureCard", keyedSecureCard_.get());
    writeModel("trackSecureCard", track2_.get());
    writeModel("emvTlvSecureCard", emvTlv_.get());
    writeModel("applePay", applePay_.get());
    return root;
}

std::optional<std::string> GDRLTokenMethod::calcHash() {
    // Sorted by JSON key except for applePay, which comes last. The order shapes the chain, so it
    // must not be aligned with the write order in serialize().
    appendModelToHash(emv_.get());
    appendModelToHash(emvTlv_.get());
    appendModelToHash(keyedSecureCard_.get());
    appendModelToHash(track2_.get());
    appendModelToHash(applePay_.get());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
