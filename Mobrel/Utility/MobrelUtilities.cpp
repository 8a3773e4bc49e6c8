#include "Mobrel/Utility/MobrelUtilities.h"

#include <nlohmann/json.hpp>

namespace mobrel {

MobrelUtilities::StringMap& MobrelUtilities::concatDictionaries(StringMap& first, const StringMap& second) {
    for (const auto& [key, value] : second) first.insert_or_assign(key, value);
    return first;
}

std::string MobrelUtilities::prettyPrintJSON(const platform::Bytes& data) {
    const nlohmann::json value = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (value.is_discarded()) return {};
    // The reader refuses texts that are not UTF-8, so writing cannot fail.
    return value.dump(4);
}

}  // namespace mobrel
