// What both kinds of refund share: the reason as the request gives it, and
// the kind word ("REFERENCED" or "UNREFERENCED") that the subclass sets when
// it computes its chain. The kind word is chained after the reason but never
// written or read: on the wire the kind shows as the key the object stands
// under in the refund method.
//
// Built for one request on the gateway worker and dropped with it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLRefundBaseMethod : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    // reason, type, then nothing further.
    std::optional<std::string> calcHash() override;

    GD_FIELD(reason, setReason)
    GD_FIELD(type, setType)

private:
    Field reason_;
    Field type_;
};

}  // namespace trovix
