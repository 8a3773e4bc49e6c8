/*
 * Calls the error factories and raise operations of one service and checks what each produces:
 * code, source, message, detail, domain and fatal flag, or the name and reason of a thrown
 * exception. The texts and the domain come from bundles, so the tests point the process-wide
 * bundle settings at temporary directories before they ask for an error. The fixture puts those
 * settings back after each test, because the next one depends on them.
 */
#include "TemporaryBundle.h"

#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Services/MethodNotImplementedException.h"
#include "Trovix/Core/Services/SubtotalNotProvidedException.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trovix;

namespace {

using S = TVXErrorHandlerService;
using Make = std::function<S::Error()>;

// Ties a factory to the code and string-table key its error must carry. Both table tests walk the
// same rows, once without texts and once with them.
struct TableRow {
    Make make;
    std::int64_t code;
    // The detail's key is not stored, since it is this key with "_detail" added:
    // "commonerrormessage_timeout" leads to "commonerrormessage_timeout_detail".
    const char* key;
};

// A new table error needs a row here to be covered by both table tests. The codes are not
// contiguous: 11021 to 11025 carry fixed texts and have their own test below.
const std::vector<TableRow>& tableRows() {
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // the callers' loops.
    static const std::vector<TableRow> rows{
        {S::inactivityTimeoutError, 11001, "commonerrormessage_inactivitytimeout"},
        {S::noDeviceFoundError, 11002, "commonerrormessage_nodevicefound"},
        {S::unplugReaderBeforeCallingDisconnectAudioJackError, 11003,
         "commonerrormessage_unplugreaderbeforecallingdisconnectaudiojack"},
        {S::cardReaderConnectionMethodNotSupportedError, 11004,
         "commonerrormessage_cardreaderconnectionmethodnotsuppported"},
        {S::anotherCardReaderAlreadyConnectedError, 11005, "commonerrormessage_anothercardreaderalreadyconnected"},
        {S::audiojackCardReaderAlreadyConnectedError, 11006, "commonerrormessage_audiojackcardreaderalreadyconnected"},
        {S::bluetoothCardReaderAlreadyConnectedError, 11007, "commonerrormessage_bluetoothcardreaderalreadyconnected"},
        {S::noFallbackMethodsAvailableError, 11008, "commonerrormessage_nofallbackmethodsavailable"},
        {S::transactionTypeNotSupportedError, 11009, "commonerrormessage_transactiontypenotsupported"},
        {S::paymentMethodNotSupportedError, 11010, "commonerrormessage_paymentmethodnotsupported"},
        {S::timeoutError, 11011, "commonerrormessage_timeout"},
        {S::userCancelledError, 11012, "commonerrormessage_user_cancelled"},
        {S::noInternetConnectionError, 11013, "commonerrormessage_no_internet_connection"},
        {S::serverError, 11014, "commonerrormessage_server_error"},
        {S::operationInterruptedError, 11015, "commonerrormessage_operation_interrupted"},
        {S::validationFailedError, 11016, "commonerrormessage_failed_validation"},
        {S::anonymousUserCannotBeAuthenticatedError, 11017,
         "commonerrormessage_anonymous_user_cannot_be_authenticated"},
        {S::insufficientPermissionsError, 11018, "commonerrormessage_missingrequiredpermissions"},
        {S::userAuthenticationExpiredError, 11019, "commonerrormessage_userauthenticationexpired"},
        {S::terminalAuthenticationExpiredError, 11020, "commonerrormessage_terminalauthenticationexpired"},
        {S::usbCardReaderAlreadyConnectedError, 11026, "commonerrormessage_usbcardreaderalreadyconnected"},
        {S::saleOutcomeUnknownError, 11027, "commonerrormessage_saleoutcomeunknown"},
        {S::transactionNotApprovedError, 11030, "commonerrormessage_transactionnotapproved"},
    };
    return rows;
}

// Guards the static bundle settings, which would otherwise leak from one test into the next.
class ErrorCatalogue : public ::testing::Test {
protected:
    // An empty list is a set value, unlike the nullopt used at teardown. It keeps the language
    // preferences of the machine from choosing the texts.
    void SetUp() override { platform::Bundle::setPreferredLanguages(std::vector<std::string>{}); }
    void TearDown() override {
        // The temporary bundles are locals of the test bodies and are already destroyed when this
        // runs, so the settings must stop naming their directories.
        platform::Bundle::setSdkBundleDirectory("");
        platform::Bundle::setMainBundleDirectory("");
        platform::Bundle::setPreferredLanguages(std::nullopt);
    }
};

}  // namespace

// With no string table, a table error carries its key as source and message, key + "_detail" as detail.
TEST_F(ErrorCatalogue, TableErrors_NoStringTable_FallBackToKeys) {
    // Must outlive the loop below, because its directory is where the texts are looked up.
    trovix_test::TemporaryBundle emptySdkBundle;
    platform::Bundle::setSdkBundleDirectory(emptySdkBundle.path());
    for (const TableRow& row : tableRows()) {
        SCOPED_TRACE(row.key);
        // The error is made after the bundle directory was set; made earlier, it could carry texts
        // from another bundle.
        auto e = row.make();
        EXPECT_EQ(e->code(), row.code);
        EXPECT_EQ(e->message(), row.key);
        // The source is a Value rather than plain text, so the key is wrapped before the
        // comparison.
        EXPECT_EQ(e->source(), platform::Value(row.key));
        EXPECT_EQ(e->detail(), std::string(row.key) + "_detail");
        EXPECT_FALSE(e->title().has_value());
        EXPECT_FALSE(e->isFatal());
    }
}

// The SDK's own bundle has a message and a detail for every table key; the source is the message.
TEST_F(ErrorCatalogue, TableErrors_SdkBundle_TextsFromStringTable) {
    for (const TableRow& row : tableRows()) {
        SCOPED_TRACE(row.key);
        auto e = row.make();
        EXPECT_EQ(e->code(), row.code);
        // Fatal, because the checks below dereference both optionals. A missing text ends the
        // whole test here, not just this row.
        ASSERT_TRUE(e->message() && e->detail());
        EXPECT_FALSE(e->message()->empty());
        // A failed lookup would leave the key itself as the message, so differing from the key
        // shows that a text was found.
        EXPECT_NE(*e->message(), row.key);
        EXPECT_NE(*e->detail(), std::string(row.key) + "_detail");
        EXPECT_EQ(e->source(), platform::Value(*e->message()));
    }
    // The loop shows only that some text was found. This line pins the wording of one entry.
    EXPECT_EQ(S::noDeviceFoundError()->message(), "No card reader found");
}

// The domain is the host app's bundle identifier, and none when the host app has none.
TEST_F(ErrorCatalogue, Domain_HostBundle_IsItsIdentifier) {
    // The fragment supplies the identifier entry of the host's property list, the value expected
    // as the domain below.
    trovix_test::TemporaryBundle host("<key>CFBundleIdentifier</key><string>com.example.shop</string>");
    platform::Bundle::setMainBundleDirectory(host.path());
    EXPECT_EQ(S::timeoutError()->domain(), "com.example.shop");
    // A fixed-text error takes its domain from the host in the same way as a table error.
    EXPECT_EQ(S::enablePhonesBluetooth()->domain(), "com.example.shop");
    // Built directly, without a factory, and the domain is still filled in.
    EXPECT_EQ(TVXMeaningfulError("x", 788483, "m", "d").domain(), "com.example.shop");

    // Created without any property list entries, so this host has no identifier to offer.
    trovix_test::TemporaryBundle anonymous;
    platform::Bundle::setMainBundleDirectory(anonymous.path());
    // The identifier found for the first host is not carried over: an error made after the switch
    // has no domain.
    EXPECT_FALSE(S::timeoutError()->domain().has_value());
}

// The fixed-text errors 11021 to 11025.
TEST_F(ErrorCatalogue, FixedErrors_Always_CarryTheirTexts) {
    // Unlike the table errors, these have a source that differs from the message, so each text
    // gets its own column.
    struct Row {
        Make make;
        std::int64_t code;
        const char* source;
        const char* message;
        const char* detail;
    };
    const std::vector<Row> rows{
        {S::enablePhonesBluetooth, 11021, "Phone Error", "Enable iPhone Bluetooth",
         "iPhone's Bluetooth is turned off. Enable and try again."},
        {S::translateSaleReversedError, 11022, "Transaction Error", "Transaction Reversed",
         "Some Error occurred and transaction was reversed."},
        {S::nothingToUpdateError, 11023, "Transaction Update Error", "Transaction Update Failed",
         "Signature and Tip, both are missing"},
        {S::signatureNotProvidedError, 11024, "Transaction Update Error", "Transaction Update Failed",
         "Signature is missing"},
        {S::tipAlreadyProvidedError, 11025, "Transaction Update Error", "Transaction Update Failed",
         "Tip Already provided during authorization"},
    };
    // No bundle directory is set here, as the expected texts are literals and not string-table
    // entries.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        auto e = row.make();
        EXPECT_EQ(e->code(), row.code);
        EXPECT_EQ(e->source(), platform::Value(row.source));
        EXPECT_EQ(e->message(), row.message);
        EXPECT_EQ(e->detail(), row.detail);
        EXPECT_FALSE(e->isFatal());
    }
}

// Each raise operation throws its named exception with its reason.
TEST_F(ErrorCatalogue, RaiseOperations_Each_ThrowNamedExceptionWithReason) {
    struct Row {
        // A plain function pointer is enough, since the raise operations are static and take no
        // arguments.
        void (*raise)();
        const char* name;
        const char* reason;
    };
    const std::vector<Row> rows{
        {S::raiseMethodNotImplementedException, "MethodNotImplementedException", ""},
        {S::raiseTipAlreadyAddedException, "TipAlreadyAddedException", ""},
        {S::raiseSubtotalNotProvidedException, "SubtotalNotProvidedException", "Subtotal not provided"},
        {S::raiseMethodOnlyValidForMacOSException, "MethodOnlyValidForMacOSException",
         "Method only available for MacOS"},
        {S::raiseMethodOnlyValidForiOSException, "MethodOnlyValidForiOSException", "Method only available for iOS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.raise();
            // Without this line an operation that returned normally would skip the handler and its
            // row would pass unchecked.
            ADD_FAILURE() << "did not raise";
        } catch (const TVXException& e) {
            // Caught through the base class, so one handler reads the name and reason of all five
            // exceptions.
            EXPECT_EQ(e.name(), row.name);
            EXPECT_EQ(e.reason(), row.reason);
        }
    }
    // The loop catches the base class and compares names only. These two checks require the
    // concrete exception types, which callers may catch by class.
    EXPECT_THROW(S::raiseSubtotalNotProvidedException(), SubtotalNotProvidedException);
    EXPECT_THROW(S::raiseMethodNotImplementedException(), MethodNotImplementedException);
}
