// The gateway's answer to a sale: how the card was read (0 "keyed",
// 1 "swipeSig", 2 "emv", 3 "swipeFallback", 4 "contactlessMsr",
// 5 "contactlessEmv") and the EMV tags the gateway returned for the reader
// (unset until the REST connector sets them).
#pragma once

#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"

namespace trovix {

class CoreSaleResponse : public CoreResponse {
public:
    // The export the gateway edition reads: the card keys, "inputMethod" (its
    // text; left out for a number outside the table), "emvTags" (always a
    // list: {"emvDescription", "hex", "value"} per tag), then the base keys.
    static platform::Dictionary getAsJsonObject(const CoreSaleResponse& response);
    // The text of an input method number; nothing for a number outside 0 to 5.
    static std::optional<std::string> inputMethodText(int inputMethod);

    CORE_PROPERTY(int, inputMethod, setInputMethod)
    CORE_PROPERTY(std::optional<std::vector<std::shared_ptr<CoreEmvTag>>>, emvTagListArray, setEmvTagListArray)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    int inputMethod_{};
    std::optional<std::vector<std::shared_ptr<CoreEmvTag>>> emvTagListArray_{};
};

}  // namespace trovix
