/*
 * Turns a callback id into its selector text by using the enum value as an index into a fixed
 * table.
 */
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerDelegate.h"

#include <array>

namespace trovix {

std::string_view ZAZezovaOTAControllerDelegate::selectorName(Operation op) {
    // Rows follow the enum's order. Too few rows would still compile and leave empty names at the
    // end.
    static constexpr std::array<std::string_view, static_cast<std::size_t>(Operation::Count)> names{
        "onReturnRemoteKeyInjectionResult:responseMessage:",
        "onReturnRemoteFirmwareUpdateResult:responseMessage:",
        "onReturnRemoteConfigUpdateResult:responseMessage:",
        "onReturnLocalFirmwareUpdateResult:responseMessage:",
        "onReturnLocalConfigUpdateResult:responseMessage:",
        "onReturnTargetVersionResult:data:",
        "onReturnSetTargetVersionResult:responseMessage:",
        "onReturnTargetVersionListResult:list:responseMessage:",
        "onReturnOTAProgress:",
    };
    const auto i = static_cast<std::size_t>(op);
    // Count (9) is past the last row, so it gets an empty view.
    return i < names.size() ? names[i] : std::string_view();
}

}  // namespace trovix
