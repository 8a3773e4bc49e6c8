/*
 * Reads a JSON value as text, then matches that text against the stage names.
 */
#include "Mobrel/DataObjects/MobrelChargebackDisputeState.h"

#include <string>

namespace mobrel {

std::optional<MobrelChargebackDisputeState> MobrelChargebackDisputeState::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto text = decoder.text();
    if (!text) return std::nullopt;
    const auto value = fromRawValue(*text);
    // "Retrieval" ends here: the match is exact, so its capital fails the reading.
    if (!value)
        decoder.failDataCorrupted("Cannot initialize MobrelChargebackDisputeState from invalid String value " + *text + ".");
    return value;
}

}  // namespace mobrel
