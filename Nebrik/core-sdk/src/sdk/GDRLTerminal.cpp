#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

GDRLTerminal& GDRLTerminal::singleton() {
    static GDRLTerminal shared;
    return shared;
}

namespace {
constexpr const char* kLogName = "GDRLTerminal: ";
}

void GDRLTerminal::setMode(int mode) {
    CoreLogger::singleton().log(std::string(kLogName) + "setMode");
    CoreTerminal::setMode(mode);
    CoreLogger::singleton().sdkMode(mode);
}

void GDRLTerminal::setDebug(bool debug) {
    CoreLogger::singleton().log(std::string(kLogName) + "setDebug");
    setMode(debug ? 1 : 0);
}

// The token and the last character run are left out: dumps and exports by
// name walk this table.
const platform::ClassDescription& GDRLTerminal::describedClass() {
    using C = GDRLTerminal;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("GDRLTerminal", NSObjectHelper::kSDKLibrary, &CoreTerminal::describedClass())
            .property("nebrikLiveUrl", &C::nebrikLiveUrl, &C::setNebrikLiveUrl)
            .property("nebrikDevUrl", &C::nebrikDevUrl, &C::setNebrikDevUrl)
            .property("nebrikTestUrl", &C::nebrikTestUrl, &C::setNebrikTestUrl)
            .property("customUrl", &C::customUrl, &C::setCustomUrl)
            .property("customUrlResourceName", &C::customUrlResourceName, &C::setCustomUrlResourceName)
            .property("parsedAtribute", &C::parsedAtribute, &C::setParsedAtribute)
            .build();
    return table;
}

}  // namespace trovix
