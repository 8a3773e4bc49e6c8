// The gateway's device type of a card reader model, for the sale requests
// of the gateway edition: the model's exact class decides ("PELLAM",
// "TUSKIN", "PELLAM_C2X", "ORRIN", "ZODERER"); a model without an entry, a
// subclass of a listed model included, has none. Class operations only.
#pragma once

#include <optional>
#include <string>

namespace trovix {

class TrovixCardReader;

class TVXGandrelUtility {
public:
    // By the reader's own class (not its ancestors').
    static std::optional<std::string> cardReaderType(const TrovixCardReader& reader);
    // By a reader model class name.
    static std::optional<std::string> cardReaderType(const std::string& className);
};

}  // namespace trovix
