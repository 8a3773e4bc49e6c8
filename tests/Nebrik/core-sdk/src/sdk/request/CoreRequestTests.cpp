/*
 * Pins down the public shape and behaviour of the request, response and settings models: their
 * described properties, access by name, inheritance, initialisers and locking of single
 * properties. A large table is compared with the class descriptions, and the other tests work on
 * small objects they build themselves. The tests share no mutable state, so they can run in any
 * order. A change to a model's property list has to be matched in the table here.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrackContactless.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace trovix;

namespace {

// Reads only what the description itself lists. For a subclass that leaves out inherited names:
// CoreSaleEmv gives its three own names, not those of CoreSale.
std::vector<std::string> ownNames(const platform::ClassDescription& d) {
    std::vector<std::string> names;
    for (const auto& p : d.properties()) names.push_back(p.name);
    return names;
}

}  // namespace

// Each model class declares its own properties in order, under its own superclass.
TEST(CoreModelClasses, ClassDescriptions_EachClass_DeclaresOwnPropertiesInOrder) {
    using Names = std::vector<std::string>;
    // The class is held by reference and the superclass by address, so describedClass() has to
    // return an object that outlives the table, and the same one on each call.
    struct Case {
        const platform::ClassDescription& cls;
        const platform::ClassDescription* superclass;
        Names names;
    };
    // Names are compared as a vector, so order counts as well as spelling: a new property needs
    // its name at the same position here. The superclass is the direct parent, so the contactless
    // sale names CoreSaleTrack and not CoreSale. CoreKeyedSecureCard lists just "cvv" because its
    // other fields belong to CoreOCRSecureCard.
    const Case cases[] = {
        {CoreSale::describedClass(), nullptr,
         {"amount", "orderId", "autoReady", "tax", "tip", "tipAmount", "signature", "cardType", "fallback",
          "cardHolderName", "transactionType", "deviceType", "encryptedPinBlock", "pinBlockKsn", "debitAccountType",
          "transactionInputMethod", "signatureCollection", "coreSecureCard", "terminalCategory", "saleRequestType",
          "isDelayedAuthEnabled", "isSignatureRequired", "serial", "fallbackReason", "deviceFirmwareVersion",
          "emvType", "dateTime"}},
        {CoreSaleEmv::describedClass(), &CoreSale::describedClass(), {"emvTags", "tlvString", "ksn"}},
        {CoreSaleTrack::describedClass(), &CoreSale::describedClass(), {"ksn", "encryptedTrackData"}},
        {CoreSaleTrackContactless::describedClass(), &CoreSaleTrack::describedClass(), {"additionalTags"}},
        {CoreSaleKeyed::describedClass(), &CoreSale::describedClass(),
         {"cardNumber", "cardCvv", "expiryDate", "avsAddress1", "avsPostCode", "encryptedData", "ksn"}},
        {CoreSaleAppleWallet::describedClass(), &CoreSale::describedClass(), {"payload"}},
        {CoreRefund::describedClass(), nullptr, {"amount", "orderId", "reason", "uniqueRef", "autoReady", "_operator"}},
        {CoreUnreferencedRefund::describedClass(), nullptr,
         {"amount", "orderId", "cardHolderName", "cardNumber", "cardCvv", "cardType", "expiryDate", "reason",
          "autoReady", "_operator", "encryptedTrackData", "ksn"}},
        {CoreReversal::describedClass(), nullptr, {"deviceType", "uniqueRef", "reason"}},
        {CoreUpdate::describedClass(), nullptr, {"mobile", "email", "uniqueRef", "tipAdjustment", "signature"}},
        {CoreTerminalUpdate::describedClass(), nullptr, {"settingsCreate", "settingsUpdate", "settingsDelete"}},
        {CoreSecureCard::describedClass(), nullptr,
         {"merchantReference", "cardReference", "cardEntryMode", "deviceId", "deviceType", "operatorName", "email",
          "mobileNumber", "city", "region", "country", "ipAddress", "permittedTerminals", "customFields",
          "tokenMethod"}},
        {CoreTokenMethod::describedClass(), nullptr,
         {"keyedSecureCard", "trackSecureCard", "emvSecureCard", "ocrSecureCard"}},
        {CoreTrackSecureCard::describedClass(), nullptr, {"cardType", "encryptedData", "cardHolderName", "ksn"}},
        {CoreEmvSecureCard::describedClass(), nullptr,
         {"cardType", "emvTags", "cardHolderName", "ksn", "tlvString"}},
        {CoreOCRSecureCard::describedClass(), nullptr, {"cardType", "cardNumber", "cardHolderName", "expiryDate"}},
        {CoreKeyedSecureCard::describedClass(), &CoreOCRSecureCard::describedClass(), {"cvv"}},
        {CoreCustomField::describedClass(), nullptr, {"name", "value"}},
        {CoreTransactionFilter::describedClass(), nullptr,
         {"resultsPerPage", "state", "startDate", "endDate", "orderId"}},
        {CoreSignature::describedClass(), nullptr, {"signature", "sigX", "sigY", "mX", "mY"}},
        {CoreSetting::describedClass(), nullptr, {}},
        {CoreTax::describedClass(), &CoreSetting::describedClass(), {"name", "percentage", "uid"}},
        {CoreTip::describedClass(), &CoreSetting::describedClass(), {"amount", "percentage", "tipType", "uid"}},
        {CoreEmvTag::describedClass(), &CoreSetting::describedClass(), {"decimal", "emvDescription", "hex", "value"}},
        {CoreApplication::describedClass(), &CoreSetting::describedClass(),
         {"applicationMatchType", "card", "identifier", "version"}},
        {CoreCaCertificate::describedClass(), &CoreSetting::describedClass(), {"certificate", "exponent", "rid"}},
        {CoreMerchantDetails::describedClass(), nullptr,
         {"name", "city", "address1", "address2", "address3", "country", "phone"}},
        {CoreSettings::describedClass(), nullptr,
         {"tipListArray", "taxListArray", "currency", "features", "emvTagListArray", "applicationListArray",
          "caCertificateListArray", "merchantDetails"}},
        {CoreResponse::describedClass(), nullptr,
         {"approvalCode", "authorizedAmount", "cvvResponseCode", "currency", "uniqueRef", "avsResponseCode",
          "dateTime", "descriptionCode", "code", "cardHolderName", "cardNumber", "cardType", "expiryDate",
          "didPerformReversal", "secureCardReference", "secureCardMerchantRef"}},
        {CoreSaleResponse::describedClass(), &CoreResponse::describedClass(), {"inputMethod", "emvTagListArray"}},
        {CoreRefundResponse::describedClass(), &CoreResponse::describedClass(), {}},
        {CoreSecureCardResponse::describedClass(), &CoreResponse::describedClass(),
         {"secureCardDescription", "coreSecureCard"}},
        {CoreTransactions::describedClass(), nullptr, {"transactionSummary"}},
        {CoreTransactionSummary::describedClass(), nullptr,
         {"amount", "orderId", "transactionDate", "transactionState", "transactionStatus", "transactionType",
          "uniqueRef", "cardHolderName", "cardNumber", "cardType", "currency"}},
        // The terminal's secrets are left out of its table.
        {CoreTerminal::describedClass(), nullptr,
         {"terminalId", "currency", "terminalType", "url", "requiresTokenForRefunds", "requiresTokenForReporting",
          "requiresTokenForTerminalUpdate", "offlineSdkMode", "mode"}},
    };
    for (const Case& c : cases) {
        // All rows fail on the same source lines, so the class name is added to the message to
        // tell them apart.
        SCOPED_TRACE(c.cls.name());
        EXPECT_EQ(ownNames(c.cls), c.names);
        // Compares addresses, not names; a root class must give null.
        EXPECT_EQ(c.cls.superclass(), c.superclass);
        EXPECT_EQ(c.cls.library(), "Trovix");
    }
}

// By name, unset reads as null apart from 0 and ""; a value of the wrong kind is refused.
TEST(CoreModelClasses, ValueForKey_UnsetAndSet_KeepAbsentApart) {
    // Only the amount and the order id are set here, which leaves the other properties to show
    // their unset state.
    CoreSaleKeyed sale(12.5, std::string("ORDER-1"));
    EXPECT_TRUE(sale.valueForKey("cardCvv").isNull());
    // An unset flag is null rather than false, so autoReady has three states.
    EXPECT_TRUE(sale.valueForKey("autoReady").isNull());
    EXPECT_EQ(sale.valueForKey("amount"), platform::Value(12.5));
    EXPECT_EQ(sale.valueForKey("orderId"), platform::Value("ORDER-1"));
    // Unlike the optional fields above, transactionType is never absent and reads as 0 when
    // nothing was set.
    EXPECT_EQ(sale.valueForKey("transactionType"), platform::Value(0));
    // An empty text counts as a value: the card code goes from absent to "", not back to absent.
    EXPECT_TRUE(sale.setValueForKey(platform::Value(""), "cardCvv"));
    EXPECT_EQ(sale.cardCvv(), "");
    EXPECT_TRUE(sale.setValueForKey(platform::Value(false), "autoReady"));
    EXPECT_EQ(sale.autoReady(), false);
    // The text "12" is not converted to a number. The call returns false and the earlier 12.5
    // stays in place.
    EXPECT_FALSE(sale.setValueForKey(platform::Value("12"), "amount"));
    EXPECT_EQ(sale.amount(), 12.5);
    // Null is not a wrong kind: it is accepted and clears the optional field.
    EXPECT_TRUE(sale.setValueForKey(platform::Value(), "amount"));
    EXPECT_FALSE(sale.amount());

    auto tip = std::make_shared<CoreTip>();
    // The sale keeps the very object it was given, since the check below compares pointers.
    EXPECT_TRUE(sale.setValueForKey(platform::Value(tip), "tip"));
    EXPECT_EQ(sale.tip(), tip);
    // CoreTax and CoreTip are both settings, so being some model object is not enough; the
    // property's own class is checked.
    EXPECT_FALSE(sale.setValueForKey(platform::Value(std::make_shared<CoreTax>()), "tip"));
}

// The subclasses are kinds of their bases and take the base's initialisers.
TEST(CoreModelClasses, Subclasses_Bases_AsDeclared) {
    CoreSaleTrackContactless contactless(5.0, std::string("abc"));
    // Kinship is followed through more than one level: contactless sale to track sale to sale.
    EXPECT_TRUE(contactless.classDescription().isKindOf(CoreSaleTrack::describedClass()));
    EXPECT_TRUE(contactless.classDescription().isKindOf(CoreSale::describedClass()));
    EXPECT_EQ(contactless.amount(), 5.0);
    EXPECT_EQ(contactless.orderId(), "abc");
    EXPECT_TRUE(CoreKeyedSecureCard::describedClass().isKindOf(CoreOCRSecureCard::describedClass()));
    EXPECT_TRUE(CoreSecureCardResponse::describedClass().isKindOf(CoreResponse::describedClass()));
    // These two are siblings under CoreSale. Both declare a "ksn", but sharing a property does not
    // make one a kind of the other.
    EXPECT_FALSE(CoreSaleEmv::describedClass().isKindOf(CoreSaleTrack::describedClass()));
    // The initialiser without arguments leaves the amount absent rather than 0.
    EXPECT_EQ(CoreSaleEmv().amount(), std::nullopt);
}

// addTipWithAmount replaces a percentage tip by a fixed one without a percentage.
TEST(CoreSaleRequest, AddTipWithAmount_PercentageTip_ReplacedByFixedTip) {
    CoreSale sale(20.0);
    auto percentage = std::make_shared<CoreTip>();
    percentage->setPercentage(15);
    percentage->setTipType(std::string("PERCENTAGE"));
    // The test keeps its own pointer to this tip so that it can check the old object after the
    // replacement.
    sale.setTip(percentage);
    sale.addTipWithAmount(2.5);
    const auto tip = sale.tip();
    ASSERT_TRUE(tip);
    // The pointers must differ: a new tip is put in place and the old one is not edited. Other
    // holders of the old tip therefore still see 15 percent, as the last check shows.
    EXPECT_NE(tip, percentage);
    EXPECT_EQ(tip->amount(), 2.5);
    EXPECT_EQ(tip->tipType(), "FIXED_AMOUNT");
    // Percentage and uid must be absent, which shows that nothing was carried over from the
    // replaced tip.
    EXPECT_FALSE(tip->percentage());
    EXPECT_FALSE(tip->uid());
    EXPECT_EQ(percentage->percentage(), 15);
}

// The refund initialisers, and a new terminal update with three empty lists.
TEST(CoreRequests, Initialisers_AmountAndOrder_SetThoseFields) {
    CoreRefund refund(3.0, std::string("R-1"));
    EXPECT_EQ(refund.amount(), 3.0);
    EXPECT_EQ(refund.orderId(), "R-1");
    // With the amount alone, the order id stays absent instead of becoming an empty text.
    EXPECT_FALSE(CoreRefund(4.0).orderId());
    CoreUnreferencedRefund unreferenced(7.0);
    EXPECT_EQ(unreferenced.amount(), 7.0);
    EXPECT_FALSE(unreferenced.orderId());

    CoreTerminalUpdate update;
    EXPECT_TRUE(update.settingsCreate().empty());
    EXPECT_TRUE(update.settingsUpdate().empty());
    EXPECT_TRUE(update.settingsDelete().empty());
    // Read by name, an empty list must come back as an array and not as null, unlike an unset
    // optional field.
    const platform::Value created = update.valueForKey("settingsCreate");
    // This has to be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(created.ifArray());
    EXPECT_TRUE(created.ifArray()->empty());
    // The list takes different setting classes side by side, as both derive from CoreSetting.
    update.setSettingsCreate({std::make_shared<CoreTax>(), std::make_shared<CoreTip>()});
    EXPECT_EQ(update.settingsCreate().size(), 2u);
}

// A property written on one thread while another reads it is never seen half-written.
TEST(CoreModelClasses, Accessors_ConcurrentWriteAndRead_SeeWholeValues) {
    // The two texts differ in length and in letter, so a mix of old and new content or size
    // matches neither of them.
    const std::string first(200, 'a');
    const std::string second(300, 'b');
    // The starting values are among the accepted ones, so a read before the writer's first step is
    // not counted as torn.
    CoreSale sale(1.0, first);
    // Atomic because one thread writes it while the other polls it; a plain bool would itself be a
    // data race.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Even steps write the second text and 2.0, odd steps the first text and 1.0. The run
        // starts with i = 0 on the second pair and ends with i = 19999 on the first.
        for (int i = 0; i < 20000; ++i) {
            sale.setOrderId(i % 2 ? first : second);
            sale.setAmount(i % 2 ? 1.0 : 2.0);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        // The value is copied into a local first, so the tests below all look at one read and not
        // at several.
        const auto orderId = sale.orderId();
        // Each property is judged on its own. The reader may get in between the two setters and
        // see, for example, the second text with 1.0, and that is allowed: only single properties
        // are whole, not pairs.
        if (!orderId || (*orderId != first && *orderId != second)) ++torn;
        const auto amount = sale.amount();
        if (!amount || (*amount != 1.0 && *amount != 2.0)) ++torn;
    }
    // The join must come before the locals go out of scope, because the writer uses them by
    // reference and destroying a joinable thread ends the process.
    writer.join();
    EXPECT_EQ(torn, 0);
}
