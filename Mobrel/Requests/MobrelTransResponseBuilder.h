// Builds the flat result object of the reader transaction manager from the
// transaction the platform returned: texts unchanged; integers as decimal
// text ("approved" stays an integer); flags "true"/"false" ("allowPartial"
// "false" also when absent); dates in UTC as "yyyy-MM-dd HH:mm:ss +0000"
// (Gregorian, whatever the device's calendar, zone or locale); enumerations
// by case name; references by their id. The payment object gets the
// payment's method number, number and routing only, and is set also when
// the transaction has no payment. `creator`, `discount`, `duty`,
// `shipping` and `tax` stay absent. Internal; any thread.
#pragma once

#include "Mobrel/PublicInterface/MobrelTransResponse.h"

#include <memory>

namespace mobrel {

class MobrelTxn;

class MobrelTransResponseBuilder {
public:
    static std::shared_ptr<MobrelTransResponse> fromTransaction(const MobrelTxn& txn);

    MobrelTransResponseBuilder() = delete;
};

}  // namespace mobrel
