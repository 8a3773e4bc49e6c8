#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

GDRLTerminal& GDRLTerminal::singleton() {
    static GDRLTerminal shared;
    return shared;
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
