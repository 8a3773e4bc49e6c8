// The gateway's reply to a stored-card request: the card reference, the
// gateway's text ("description", also the base's descriptionResponse) and,
// in the reply to a read, the stored card itself (unset when the reply has
// no "secureCard"). Read only.
//
// Built for one reply on the gateway worker and dropped with it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLResponse.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSecureCard.h"

namespace trovix {

class GDRLSecureCardResponse : public GDRLResponse {
public:
    void deserialize(const platform::Value& json) override;

    GD_FIELD(secureCardReference, setSecureCardReference)
    GD_FIELD(secureCardDescription, setSecureCardDescription)
    GD_MODEL(GDRLSecureCard, secureCard, setSecureCard)

private:
    Field secureCardReference_;
    Field secureCardDescription_;
    std::shared_ptr<GDRLSecureCard> secureCard_;
};

}  // namespace trovix
