// How a card record (a platform::Dictionary) carries a transaction origin:
// an object holding the `MobrelTxnOrigin`. A plain number under "origin" is
// not an origin. Immutable; any thread.
#pragma once

#include "Mobrel/DataObjects/MobrelTxnOrigin.h"

#include "Platform/Records/Value.h"

namespace mobrel {

class MobrelTxnOriginObject : public platform::Object {
public:
    explicit MobrelTxnOriginObject(MobrelTxnOrigin origin) : origin_(origin) {}
    MobrelTxnOrigin origin() const { return origin_; }

private:
    MobrelTxnOrigin origin_;
};

}  // namespace mobrel
