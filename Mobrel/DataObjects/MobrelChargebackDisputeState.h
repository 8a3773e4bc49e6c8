// The stages of a chargeback dispute, with text raw values equal to their
// names. `fromRawValue` builds one from a text compared exactly (letter case
// included; nothing for any other text). Read from JSON by `initFrom`: a
// text naming no case fails with a data-corrupted error naming the type and
// the text. No record holds one (a chargeback's "cycle" is plain text); the
// chargeback listing sends the names as a search value. A plain value; any
// thread.
#pragma once

#include "Mobrel/Utility/MobrelJSONReader.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace mobrel {

class MobrelChargebackDisputeState {
public:
    enum Case {
        retrieval,
        first,
        arbitration,
        reversal,
        representment,
        preArbitration,
        arbitrationLost,
        arbitrationSplit,
        arbitrationWon,
        issuerAcceptPreArbitration,
        issuerDeclinedPreArbitration,
        responseToIssuerPreArbitration,
    };
    static constexpr std::array<std::string_view, 12> kRawValues{
        "retrieval",      "first",           "arbitration",      "reversal",
        "representment",  "preArbitration",  "arbitrationLost",  "arbitrationSplit",
        "arbitrationWon", "issuerAcceptPreArbitration", "issuerDeclinedPreArbitration",
        "responseToIssuerPreArbitration",
    };

    constexpr MobrelChargebackDisputeState(Case value) : value_(value) {}
    static constexpr std::optional<MobrelChargebackDisputeState> fromRawValue(std::string_view rawValue) {
        for (std::size_t i = 0; i < kRawValues.size(); ++i)
            if (kRawValues[i] == rawValue) return MobrelChargebackDisputeState(static_cast<Case>(i));
        return std::nullopt;
    }
    // Nothing when the value does not read (the reader keeps the failure).
    static std::optional<MobrelChargebackDisputeState> initFrom(const MobrelJSONReader::Value& decoder);

    constexpr std::string_view rawValue() const { return kRawValues[value_]; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelChargebackDisputeState> {
    std::size_t operator()(mobrel::MobrelChargebackDisputeState value) const noexcept {
        return std::hash<int>{}(static_cast<int>(static_cast<mobrel::MobrelChargebackDisputeState::Case>(value)));
    }
};
