/*
 * Fills the settings objects through their setters, reads them back and compares the exported
 * dictionary with expected ones. The export test uses more fields than the export should carry, so
 * its exact comparisons catch an additional key as well as a missing one. The list test keeps its
 * own pointers to the lists it hands over, which lets it tell sharing from copying. The last test
 * covers the long initialiser of the merchant details, where neighbouring arguments have the same
 * type.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {

// The percentage is a double, so a whole number such as 20 must come out of the export as 20.0,
// the value the expected dictionary holds.
std::shared_ptr<CoreTax> tax(const char* name, double percentage, const char* uid) {
    auto t = std::make_shared<CoreTax>();
    t->setName(std::string(name));
    t->setPercentage(percentage);
    t->setUid(std::string(uid));
    return t;
}

}  // namespace

// Taxes and tips in order with their keys (no tip amount), currency as letter code, features.
TEST(CoreSettings, GetAsJsonObject_FilledSettings_ExportsListsCurrencyAndFeatures) {
    CoreSettings settings;
    settings.setTaxList(std::make_shared<std::vector<std::shared_ptr<CoreTax>>>(
        std::vector<std::shared_ptr<CoreTax>>{tax("VAT", 20, "t1"), tax("City", 1.5, "t2")}));
    auto fixed = std::make_shared<CoreTip>();
    // The amount is set on purpose: the expected dictionary of this tip has just its uid and type,
    // so an exported amount would fail the test.
    fixed->setAmount(1.5);
    fixed->setTipType(std::string("FIXED_AMOUNT"));
    fixed->setUid(std::string("p1"));
    auto percent = std::make_shared<CoreTip>();
    percent->setPercentage(10);
    percent->setTipType(std::string("PERCENTAGE"));
    settings.setTipList(
        std::make_shared<std::vector<std::shared_ptr<CoreTip>>>(std::vector<std::shared_ptr<CoreTip>>{fixed, percent}));
    // The currency is stored as a number and exported as letters: 19 must come out as "GBP".
    settings.setCurrency(19);
    settings.setFeatures(platform::Dictionary{{"allowTax", true}, {"allowKeyed", false}});
    // The EMV tags and, below, the merchant details are filled so that the key check can prove
    // they stay out of the export.
    settings.setEmvTagList(std::make_shared<std::vector<std::shared_ptr<CoreEmvTag>>>(
        std::vector<std::shared_ptr<CoreEmvTag>>{std::make_shared<CoreEmvTag>()}));
    settings.setMerchantDetails(std::make_shared<CoreMerchantDetails>(std::string("Shop"), std::nullopt, std::nullopt,
                                                                      std::nullopt, std::nullopt, std::nullopt,
                                                                      std::string("555")));

    const platform::Dictionary json = CoreSettings::getAsJsonObject(settings);
    // Comparing vectors checks the order of the keys too, not just their presence.
    EXPECT_EQ(json.keys(), (std::vector<std::string>{"currency", "features", "taxList", "tipList"}));
    EXPECT_EQ(json.textOr("currency"), "GBP");
    EXPECT_EQ(json.dictionary("features").value(), (platform::Dictionary{{"allowTax", true}, {"allowKeyed", false}}));
    const platform::Array taxes = json.array("taxList").value();
    // Stops the test on a wrong count, because the next lines index the array.
    ASSERT_EQ(taxes.size(), 2u);
    EXPECT_EQ(*taxes[0].ifDictionary(), (platform::Dictionary{{"name", "VAT"}, {"percentage", 20.0}, {"uid", "t1"}}));
    EXPECT_EQ(taxes[1].ifDictionary()->textOr("name"), "City");
    const platform::Array tips = json.array("tipList").value();
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(*tips[0].ifDictionary(), (platform::Dictionary{{"uid", "p1"}, {"tipType", "FIXED_AMOUNT"}}));
    // This tip was given no uid, so the key must be missing and not present with a null value.
    EXPECT_EQ(*tips[1].ifDictionary(), (platform::Dictionary{{"percentage", 10.0}, {"tipType", "PERCENTAGE"}}));
}

// Empty settings: both lists present and empty, no currency, no features.
TEST(CoreSettings, GetAsJsonObject_EmptySettings_GivesEmptyListsOnly) {
    CoreSettings settings;
    const platform::Dictionary json = CoreSettings::getAsJsonObject(settings);
    EXPECT_EQ(json, (platform::Dictionary{{"taxList", platform::Array{}}, {"tipList", platform::Array{}}}));
}

// The list setters keep the caller's list: a change the caller makes later shows in the settings.
TEST(CoreSettings, ListSetters_CallerList_SharedNotCopied) {
    CoreSettings settings;
    auto taxes = std::make_shared<std::vector<std::shared_ptr<CoreTax>>>();
    settings.setTaxList(taxes);
    // The tax is added after the setter ran, so the size of 1 below is reached only if the
    // settings hold this very list.
    taxes->push_back(tax("VAT", 20, "t1"));
    EXPECT_EQ(settings.taxListArray(), taxes);
    EXPECT_EQ(settings.taxListArray()->size(), 1u);
    auto apps = std::make_shared<std::vector<std::shared_ptr<CoreApplication>>>();
    settings.setApplicationList(apps);
    settings.setCaCertificateList(nullptr);
    EXPECT_EQ(settings.applicationListArray(), apps);
    EXPECT_EQ(settings.caCertificateListArray(), nullptr);
    // A null list and an empty one must stay apart when read by name: the first gives a null
    // value, the second an array without elements.
    EXPECT_TRUE(settings.valueForKey("caCertificateListArray").isNull());
    EXPECT_TRUE(settings.valueForKey("applicationListArray").ifArray());
}

// The merchant details initialiser keeps its seven texts in order.
TEST(CoreSettings, MerchantDetails_Initialiser_SetsFieldsInOrder) {
    // Each text is different, so two swapped arguments would show; the last is left empty to check
    // that it stays unset.
    CoreMerchantDetails d(std::string("n"), std::string("c"), std::string("a1"), std::string("a2"),
                          std::string("a3"), std::string("GB"), std::nullopt);
    EXPECT_EQ(d.name(), "n");
    EXPECT_EQ(d.city(), "c");
    EXPECT_EQ(d.address1(), "a1");
    EXPECT_EQ(d.address2(), "a2");
    EXPECT_EQ(d.address3(), "a3");
    EXPECT_EQ(d.country(), "GB");
    EXPECT_FALSE(d.phone());
}
