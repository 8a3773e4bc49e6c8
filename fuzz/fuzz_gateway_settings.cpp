// Reads arbitrary text as the gateway's settings reply, converts it into
// CoreSettings and exports them, then writes and chains every entry class
// the reply holds.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace trovix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    GDRLTerminalConfiguration configuration;
    configuration.initWithJSONString(text);
    const auto settings = GDRLParserUtil::parseTerminalConfiguration(configuration);
    CoreSettings::getAsJsonObject(*settings);
    for (GDRLElementList* list :
         {static_cast<GDRLElementList*>(configuration.emvTags().get()),
          static_cast<GDRLElementList*>(configuration.terminalTaxes().get()),
          static_cast<GDRLElementList*>(configuration.terminalTips().get())}) {
        GDJSONModel::jsonText(platform::Value(list->serialize()));
        list->calcHash();
    }
    return 0;
}
