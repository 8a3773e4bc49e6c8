// The terminal's settings as the gateway returns them: tip and tax choices,
// the CoreCurrency number, feature switches, the EMV tags, applications and
// certification authority keys for the reader, and the merchant's details.
// The REST connector builds them on the gateway worker from the settings
// reply; the gateway terminal keeps them and the gateway edition reads the
// tips, taxes and features. The five list setters keep the list they are
// given (shared with the caller, not copied); unset lists are null.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreApplication.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreCaCertificate.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreMerchantDetails.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Platform/Records/Value.h"

namespace trovix {

class CoreSettings : public CorePropertyObject {
public:
    // The export the gateway edition reads: "taxList" (always a list of
    // {"name", "percentage", "uid"}), "tipList" (always a list of
    // {"percentage", "uid", "tipType"}; a tip's amount is not exported),
    // "currency" (the letter code; left out for an unknown currency) and
    // "features". The EMV lists and the merchant details are not exported.
    static platform::Dictionary getAsJsonObject(const CoreSettings& settings);

    CORE_PROPERTY(SharedList<CoreTip>, tipListArray, setTipList)
    CORE_PROPERTY(SharedList<CoreTax>, taxListArray, setTaxList)
    CORE_PROPERTY(int, currency, setCurrency)
    CORE_PROPERTY(std::optional<platform::Dictionary>, features, setFeatures)
    CORE_PROPERTY(SharedList<CoreEmvTag>, emvTagListArray, setEmvTagList)
    CORE_PROPERTY(SharedList<CoreApplication>, applicationListArray, setApplicationList)
    CORE_PROPERTY(SharedList<CoreCaCertificate>, caCertificateListArray, setCaCertificateList)
    CORE_PROPERTY(std::shared_ptr<CoreMerchantDetails>, merchantDetails, setMerchantDetails)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    SharedList<CoreTip> tipListArray_{};
    SharedList<CoreTax> taxListArray_{};
    int currency_{};
    std::optional<platform::Dictionary> features_{};
    SharedList<CoreEmvTag> emvTagListArray_{};
    SharedList<CoreApplication> applicationListArray_{};
    SharedList<CoreCaCertificate> caCertificateListArray_{};
    std::shared_ptr<CoreMerchantDetails> merchantDetails_{};
};

}  // namespace trovix
