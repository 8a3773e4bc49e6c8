// Turns a read settings reply into the gateway SDK's CoreSettings. The
// entries are new objects; values pass over unchanged where the entry's
// field has their kind (texts to texts, numbers to numbers) and stay unset
// otherwise. Class-level functions, no state.
#pragma once

#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalConfiguration.h"

namespace trovix {

class GDRLParserUtil {
public:
    // Currency: the first code of the currency list by the currency table
    // (case-sensitive); 0 when the list is empty or the code unknown.
    static std::shared_ptr<CoreSettings> parseTerminalConfiguration(const GDRLTerminalConfiguration& configuration);

    static CorePropertyObject::SharedList<CoreTax> parseTerminalTaxes(const GDRLTerminalTaxes* taxes);
    // A tip's percentage and amount are copied only when set.
    static CorePropertyObject::SharedList<CoreTip> parseTerminalTips(const GDRLTerminalTips* tips);
    static CorePropertyObject::SharedList<CoreApplication> parseApplications(const GDRLApplications* applications);
    static CorePropertyObject::SharedList<CoreCaCertificate> parseCaCertificates(
        const GDRLCaCertificates* certificates);
    static CorePropertyObject::SharedList<CoreEmvTag> parseEmvTags(const GDRLEmvTags* tags);
};

}  // namespace trovix
