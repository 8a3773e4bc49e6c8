// The gateway's settings reply ("settings/get"): the five entry lists, the
// currencies, the merchant's details and nine feature switches read from
// the top level. After reading, the seven nested objects always exist (empty ones
// before and without reading).
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLApplications.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCaCertificates.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCurrencies.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTags.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLMerchantDetails.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTaxes.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTips.h"

#include <array>
#include <memory>

namespace trovix {

class GDRLTerminalConfiguration : public GDJSONModel {
public:
    // The switches in reading order with the value an absent (or null, or
    // non-boolean, non-number) key gives.
    struct Switch {
        const char* key;
        bool byDefault;
    };
    static const std::array<Switch, 9>& switches();

    void deserialize(const platform::Value& json) override;
    // Nine booleans keyed by the switches' JSON keys.
    platform::Dictionary getFeatures() const;

    const std::shared_ptr<GDRLApplications>& applications() const { return applications_; }
    const std::shared_ptr<GDRLCaCertificates>& caCertificates() const { return caCertificates_; }
    const std::shared_ptr<GDRLEmvTags>& emvTags() const { return emvTags_; }
    const std::shared_ptr<GDRLTerminalTaxes>& terminalTaxes() const { return terminalTaxes_; }
    const std::shared_ptr<GDRLTerminalTips>& terminalTips() const { return terminalTips_; }
    const std::shared_ptr<GDRLCurrencies>& currencies() const { return currencies_; }
    const std::shared_ptr<GDRLMerchantDetails>& merchantDetails() const { return merchantDetails_; }
    // The switch of that key (its default when never read).
    bool feature(const char* key) const;

private:
    std::shared_ptr<GDRLApplications> applications_ = std::make_shared<GDRLApplications>();
    std::shared_ptr<GDRLCaCertificates> caCertificates_ = std::make_shared<GDRLCaCertificates>();
    std::shared_ptr<GDRLEmvTags> emvTags_ = std::make_shared<GDRLEmvTags>();
    std::shared_ptr<GDRLTerminalTaxes> terminalTaxes_ = std::make_shared<GDRLTerminalTaxes>();
    std::shared_ptr<GDRLCurrencies> currencies_ = std::make_shared<GDRLCurrencies>();
    std::shared_ptr<GDRLTerminalTips> terminalTips_ = std::make_shared<GDRLTerminalTips>();
    std::shared_ptr<GDRLMerchantDetails> merchantDetails_ = std::make_shared<GDRLMerchantDetails>();
    // allowKeyed ... enableCardHolderReceipt, in the order of switches().
    std::array<bool, 9> features_{false, true, false, false, false, false, false, false, false};
};

}  // namespace trovix
