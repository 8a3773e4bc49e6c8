/*
 * Reads the stored-card keys of a reply, then lets GDRLResponse read its own part from the same
 * JSON.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLSecureCardResponse.h"

namespace trovix {

void GDRLSecureCardResponse::deserialize(const platform::Value& json) {
    secureCardReference_ = readKey(json, "cardReference");
    secureCardDescription_ = readKey(json, "description");
    secureCard_ = readModel<GDRLSecureCard>(json, "secureCard");
    GDRLResponse::deserialize(json);
}

}  // namespace trovix
