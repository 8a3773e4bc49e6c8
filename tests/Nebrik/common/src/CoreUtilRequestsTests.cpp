/*
 * Checks what CoreUtil does with request objects before they are sent, and how URLParser reads a
 * query. The validation tests build requests with the small helpers, pass them to validateFields
 * and read the outcome from the returned Validator. The copy test fills one CoreSale and walks the
 * described properties of its class to compare the original with both copies. Log destinations and
 * the CoreLogger mode are shared by the whole process, so the test that changes them puts them
 * back.
 */
#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrackContactless.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trovix;

namespace {

// Amount and card number raise no error here, as the row without a CVV shows, so the CVV alone
// decides the outcome. An absent CVV and an empty one are different inputs: the first passes, the
// second fails.
std::shared_ptr<CoreSaleKeyed> keyed(std::optional<std::string> cvv) {
    auto s = std::make_shared<CoreSaleKeyed>(10.0);
    s->setCardNumber(std::string("4111111111111111"));
    s->setCardCvv(std::move(cvv));
    return s;
}

// Leaves the amount unset; the complete track still passes, because the amount isn't one of this
// class's own properties.
std::shared_ptr<CoreSaleTrack> track(std::optional<std::string> data, std::optional<std::string> ksn) {
    auto s = std::make_shared<CoreSaleTrack>();
    s->setEncryptedTrackData(std::move(data));
    s->setKsn(std::move(ksn));
    return s;
}

// Builds the base class itself, the one request in the table for which a missing amount counts as
// an error.
std::shared_ptr<CoreSale> plain(std::optional<double> amount, std::optional<std::string> orderId) {
    return std::make_shared<CoreSale>(amount, std::move(orderId));
}

}  // namespace

// The field check over the request classes: only each class's own properties count.
TEST(CoreUtilRequests, ValidateFields_Requests_FirstFailure) {
    // Holds the request by its common base so that one table covers all the classes. A passing row
    // expects type 0 and no field name.
    struct Case {
        const char* name;
        std::shared_ptr<platform::KeyValueObject> request;
        bool isError;
        int errorType;
        std::optional<std::string> missingField;
    };
    // Filled outside the table, since the tags are set through a setter. The one left empty must
    // pass.
    auto contactless = std::make_shared<CoreSaleTrackContactless>();
    auto contactlessLineFeed = std::make_shared<CoreSaleTrackContactless>();
    contactlessLineFeed->setAdditionalTags(std::string("9F\n"));
    // Type 7 marks a required value that is absent or empty, 50 a CVV of the wrong length or with
    // a non-digit, 51 a line feed, and 27 an order id of the wrong length. Lengths 3 and 24 pass
    // while 2 and 25 fail, so both limits are inclusive. An amount is demanded of a plain CoreSale
    // but not of a CoreSaleKeyed.
    const Case cases[] = {
        {"cvv 12a", keyed(std::string("12a")), true, 50, "cardCvv"},
        {"cvv empty", keyed(std::string("")), true, 50, "cardCvv"},
        {"cvv five digits", keyed(std::string("12345")), true, 50, "cardCvv"},
        {"cvv absent", keyed(std::nullopt), false, 0, std::nullopt},
        {"cvv four digits", keyed(std::string("1234")), false, 0, std::nullopt},
        {"track without data", track(std::nullopt, std::string("FFFF")), true, 7, "encryptedTrackData"},
        {"track with empty data", track(std::string(""), std::nullopt), true, 7, "encryptedTrackData"},
        {"ksn with line feed", track(std::string("AB"), std::string("FF\nFF")), true, 51, "ksn"},
        {"track complete, no amount", track(std::string("AB"), std::string("FF")), false, 0, std::nullopt},
        {"sale order id of 2", plain(1.0, std::string("ab")), true, 27, "orderId"},
        {"sale order id of 25", plain(1.0, std::string(25, 'a')), true, 27, "orderId"},
        {"sale order id of 3", plain(1.0, std::string("abc")), false, 0, std::nullopt},
        {"sale order id of 24", plain(1.0, std::string(24, 'a')), false, 0, std::nullopt},
        {"sale without amount", plain(std::nullopt, std::string("abc")), true, 7, "amount"},
        {"keyed sale without amount", std::make_shared<CoreSaleKeyed>(), false, 0, std::nullopt},
        {"contactless without track data", contactless, false, 0, std::nullopt},
        {"contactless tags with line feed", contactlessLineFeed, true, 51, "additionalTags"},
    };
    // One instance serves all rows, and passing rows follow failing ones, so a failure carried
    // over from an earlier call would show.
    CoreUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Validator v = util.validateFields(*c.request);
        EXPECT_EQ(v.isError(), c.isError);
        EXPECT_EQ(v.errorType(), c.errorType);
        EXPECT_EQ(v.missingField(), c.missingField);
    }
}

// In debug mode the check logs property names, never their values.
TEST(CoreUtilRequests, ValidateFields_DebugMode_LogsNamesOnly) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    CoreUtil util;
    // Run once before debug mode is on, to prove that the check is silent by default; this needs
    // the mode to be 0 on entry.
    util.validateFields(*keyed(std::string("987")));
    EXPECT_TRUE(capture->lines().empty());
    CoreLogger::singleton().sdkMode(1);
    util.validateFields(*keyed(std::string("987")));
    // The logger is a singleton, so the mode goes back to 0 before the checks; otherwise later
    // tests would log as well.
    CoreLogger::singleton().sdkMode(0);
    platform::Log::removeDestination(capture);
    std::string all;
    // Joined into one text, so a leaked value is found whichever line it is in.
    for (const auto& line : capture->lines()) all += line + "\n";
    EXPECT_NE(all.find("cardCvv"), std::string::npos);
    EXPECT_EQ(all.find("987"), std::string::npos);
    EXPECT_EQ(all.find("4111111111111111"), std::string::npos);
}

// The swiped and EMV copies take amount, order id and the twenty fields, none of the other five.
TEST(CoreUtilRequests, RetrieveFromCoreSale_FilledSale_CopiesListedFieldsOnly) {
    // Each property gets a value other than its default. A field left alone would be equal in sale
    // and copy even if nobody copied it.
    CoreSale sale(12.5, std::string("order-1"));
    sale.setCardType(std::string("VISA"));
    sale.setTip(std::make_shared<CoreTip>());
    sale.setTax(std::make_shared<CoreTax>());
    sale.setAutoReady(true);
    sale.setSignature(std::make_shared<CoreSignature>());
    sale.setTransactionInputMethod(3);
    sale.setFallback(true);
    sale.setDeviceType(std::string("reader"));
    sale.setDebitAccountType(std::string("CHEQUE"));
    sale.setSignatureCollection(2);
    sale.setCardHolderName(std::string("A N OTHER"));
    sale.setTransactionType(2);
    sale.setEncryptedPinBlock(std::string("PB"));
    sale.setPinBlockKsn(std::string("PK"));
    sale.setCoreSecureCard(std::make_shared<CoreSecureCard>());
    sale.setSaleRequestType(1);
    sale.setTerminalCategory(1);
    sale.setFallbackReason(4);
    sale.setDeviceFirmwareVersion(std::string("1.2.3"));
    sale.setSerial(std::string("SN1"));
    sale.setIsDelayedAuthEnabled(true);
    sale.setIsSignatureRequired(true);
    sale.setEmvType(5);
    // From here on, and with the two flags and the EMV type above, come the values that must stay
    // behind.
    sale.setDateTime(std::string("2019-03-01T10:20:30"));
    sale.setTipAmount(1.0);

    CoreUtil util;
    const std::shared_ptr<CoreSale> copies[] = {util.retrieveTrackFromCoreSale(sale), util.retrieveEmvFromCoreSale(sale)};
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy->className());
        // Going by the class description brings a newly described property into the comparison
        // without a change here, but it has to be filled above as well, or two equal defaults
        // would pass unnoticed.
        for (const auto& property : CoreSale::describedClass().properties()) {
            SCOPED_TRACE(property.name);
            const bool notCopied = property.name == "isDelayedAuthEnabled" || property.name == "isSignatureRequired" ||
                                   property.name == "emvType" || property.name == "dateTime" ||
                                   property.name == "tipAmount";
            const platform::Value original = property.get(sale);
            const platform::Value copied = property.get(*copy);
            if (notCopied) {
                // Holds because the original was given a value and the copy still has its own
                // default.
                EXPECT_FALSE(copied == original);
            } else {
                EXPECT_TRUE(copied == original);
            }
        }
    }
    EXPECT_EQ(copies[0]->className(), "CoreSaleTrack");
    EXPECT_EQ(copies[1]->className(), "CoreSaleEmv");
}

// Query variables: empty values give none, a name must be followed by "=".
TEST(URLParserTests, ValueForVariable_Query_ValuesByName) {
    // The empty piece between the two "&" is dropped. "isError=" stays in the list of variables
    // though its value is none. Of the two messages the first wins, and "user" doesn't match
    // although "userName" begins with it.
    URLParser parser("myapp://login?userName=a&isError=&&message=b&message=c");
    EXPECT_EQ(parser.valueForVariable("userName"), "a");
    EXPECT_EQ(parser.valueForVariable("isError"), std::nullopt);
    EXPECT_EQ(parser.valueForVariable("message"), "b");
    EXPECT_EQ(parser.valueForVariable("user"), std::nullopt);
    EXPECT_EQ(parser.variables(), (std::vector<std::string>{"userName=a", "isError=", "message=b", "message=c"}));
    EXPECT_TRUE(URLParser("myapp://login").variables().empty());
}
