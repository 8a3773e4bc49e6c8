/*
 * Checks how result numbers become message or error records and which string table supplies their
 * texts. The fixture points the static Bundle settings at a temporary bundle, a test writes only
 * the table entries it wants found, and the TVXDEROVUtility look-ups then show the table in the
 * text they return. A key left out comes back as itself, so the same checks also reveal key names.
 * The last test leaves the fixture aside and walks the number ranges against the delivered bundle.
 * Bundle settings outlive a test, so they have to be put back after use.
 */
#include "../TemporaryBundle.h"

#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace trovix;
using platform::Value;
using U = TVXDEROVUtility;
using Text = TVXMeaningfulMessage::Text;

namespace {

// String tables in a bundle made for the test: the keys of a table map to
// "<table>:<key>", so a look-up shows which table answered.
class ReaderMessageTables : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty list is a set value, unlike the std::nullopt that TearDown hands over, so the
        // tests run with a stated preference for no language.
        platform::Bundle::setPreferredLanguages(std::vector<std::string>{});
        platform::Bundle::setSdkBundleDirectory(bundle_.path());
    }
    void TearDown() override {
        // GoogleTest runs TearDown before it destroys the fixture's members, so the static
        // directory setting lets go of the path while bundle_ still exists.
        platform::Bundle::setSdkBundleDirectory("");
        platform::Bundle::setPreferredLanguages(std::nullopt);
    }

    // Writes the table with an entry "<table>:<key>" for each key.
    void writeTable(const std::string& table, const std::vector<std::string>& keys) {
        // Opening the stream truncates, so a second call for the same table replaces its entries
        // instead of adding to them. The stream closes when the function returns, which puts the
        // entries on disk before the first look-up.
        std::ofstream out(bundle_.path() + "/" + table + ".strings");
        // For table T and key k the line written is "k" = "T:k"; with no escaping, so keys must
        // not hold quotes or backslashes.
        for (const auto& key : keys) out << '"' << key << "\" = \"" << table << ':' << key << "\";\n";
    }

    // Must build the same text as writeTable stores, or every expectation made with it fails.
    static std::string in(const std::string& table, const std::string& key) { return table + ":" + key; }

    trovix_test::TemporaryBundle bundle_;
};

// The texts are optionals, so these checks pass only when a text is unset; a text that is present
// but empty fails them.
void expectNoTexts(const TVXMeaningfulMessage& m) {
    EXPECT_FALSE(m.message());
    EXPECT_FALSE(m.detail());
    EXPECT_FALSE(m.title());
}

}  // namespace

// Reader errors: code 788483, source "ZAZezovaErrorType", texts from the row's table; past 21 no texts.
TEST_F(ReaderMessageTables, ErrorForDEROVErrorType_TableRowsAndBeyond_ErrorRecords) {
    // Only some keys are written, on purpose. As a missing key comes back as itself, a row
    // expecting no detail shows that the type names no detail key, not merely that the table lacks
    // one.
    writeTable(U::kDeviceErrorTable, {"deroverror_error_invalid_input", "deroverror_error_unknown",
                                      "deroverror_error_unknown_detail", "deroverror_error_pci_error"});
    writeTable(U::kCoreDeviceErrorTable, {"coredeviceerror_device_busy", "coredeviceerror_device_busy_detail"});
    struct Row {
        unsigned type;
        Text message;
        Text detail;
    };
    // Type 21 is the last with a text and 22 the first without. 0xFFFFFFFF would be -1 if the
    // number were taken as a signed int, and could then slip past a check of the upper bound
    // alone.
    const std::vector<Row> rows{
        {0, in(U::kDeviceErrorTable, "deroverror_error_invalid_input"), std::nullopt},
        {6, in(U::kDeviceErrorTable, "deroverror_error_unknown"), in(U::kDeviceErrorTable, "deroverror_error_unknown_detail")},
        {10, in(U::kCoreDeviceErrorTable, "coredeviceerror_device_busy"),
         in(U::kCoreDeviceErrorTable, "coredeviceerror_device_busy_detail")},
        // Keys missing from their table come back as themselves.
        {8, "coredeviceerror_comm_error", "coredeviceerror_comm_error_detail"},
        {19, "deroverror_error_bt_already_connected", std::nullopt},
        {21, in(U::kDeviceErrorTable, "deroverror_error_pci_error"), std::nullopt},
        {22, std::nullopt, std::nullopt},
        {0xFFFFFFFFu, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        auto e = U::errorForDEROVErrorType(row.type);
        EXPECT_EQ(e->code(), 788483);
        EXPECT_EQ(e->source(), Value("ZAZezovaErrorType"));
        EXPECT_EQ(e->message(), row.message);
        EXPECT_EQ(e->detail(), row.detail);
        EXPECT_FALSE(e->title());
    }
}

// Transaction results: 0 and 2 messages, the others errors 888483, each titled; past 18 an empty message.
TEST_F(ReaderMessageTables, MessageForTransactionResult_EveryKind_MessageOrError) {
    // Three tables are filled because the results draw on different ones: 2 is answered from the
    // transaction-result table, 13 from the device-error table and 1 from the core-message table.
    writeTable(U::kTransactionResultTable, {"derovtransactionresult_declined", "derovtransactionresult_declined_detail"});
    writeTable(U::kDeviceErrorTable, {"derovtransactionresult_conditions_of_use_not_satisfied"});
    writeTable(U::kCoreMessageTable, {"coremessage_transaction_terminated"});

    auto declined = U::messageForTransactionResult(2);
    // The return type is the message base, so the cast tells the kinds apart: null means a plain
    // message, non-null an error that also carries a code.
    EXPECT_FALSE(std::dynamic_pointer_cast<TVXMeaningfulError>(declined));
    EXPECT_EQ(declined->source(), Value("ZAZezovaTransactionResult"));
    EXPECT_EQ(declined->title(), "DECLINED");
    EXPECT_EQ(declined->message(), in(U::kTransactionResultTable, "derovtransactionresult_declined"));
    EXPECT_EQ(declined->detail(), in(U::kTransactionResultTable, "derovtransactionresult_declined_detail"));

    auto approved = U::messageForTransactionResult(0);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVXMeaningfulError>(approved));
    EXPECT_EQ(approved->title(), "APPROVED");
    EXPECT_FALSE(approved->detail());

    auto conditions = std::dynamic_pointer_cast<TVXMeaningfulError>(U::messageForTransactionResult(13));
    // ASSERT stops the test here on a failed cast; EXPECT would go on and dereference a null
    // pointer below.
    ASSERT_TRUE(conditions);
    EXPECT_EQ(conditions->code(), 888483);
    // The key begins with derovtransactionresult_ yet is found in the device-error table, so the
    // prefix of a key does not tell which table holds it.
    EXPECT_EQ(conditions->message(), in(U::kDeviceErrorTable, "derovtransactionresult_conditions_of_use_not_satisfied"));
    EXPECT_FALSE(conditions->detail());
    EXPECT_EQ(conditions->title(), "CONDITIONS_OF_USE_NOT_SATISFIED");

    auto terminated = std::dynamic_pointer_cast<TVXMeaningfulError>(U::messageForTransactionResult(1));
    ASSERT_TRUE(terminated);
    EXPECT_EQ(terminated->message(), in(U::kCoreMessageTable, "coremessage_transaction_terminated"));
    EXPECT_EQ(terminated->title(), "TERMINATED");

    auto timeout = std::dynamic_pointer_cast<TVXMeaningfulError>(U::messageForTransactionResult(18));
    ASSERT_TRUE(timeout);
    // Neither timeout key was written to a table, so message and detail show the bare keys for 18,
    // the last result in range.
    EXPECT_EQ(timeout->message(), "derovtransactionresult_timeout");
    EXPECT_EQ(timeout->detail(), "derovtransactionresult_timeout_detail");
    EXPECT_EQ(timeout->title(), "TIMEOUT");

    // Only 0 and 2 are messages; every other result up to 18 is an error.
    for (unsigned r = 0; r <= 18; ++r) {
        SCOPED_TRACE(r);
        const bool isError = static_cast<bool>(std::dynamic_pointer_cast<TVXMeaningfulError>(U::messageForTransactionResult(r)));
        EXPECT_EQ(isError, r != 0 && r != 2);
        EXPECT_TRUE(U::messageForTransactionResult(r)->title());
    }

    // The first number past the range still gives a record with its source set, so callers get an
    // object and not null.
    auto beyond = U::messageForTransactionResult(19);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVXMeaningfulError>(beyond));
    EXPECT_EQ(beyond->source(), Value("ZAZezovaTransactionResult"));
    expectNoTexts(*beyond);
}

// Display texts: the key is the lower-case display-text name; past 33 a message without text.
TEST_F(ReaderMessageTables, MessageForDisplayText_ByName_KeyInTransactionResultTable) {
    writeTable(U::kTransactionResultTable, {"derovdisplaytextresult_approved_please_sign"});
    auto sign = U::messageForDisplayText(19);
    EXPECT_EQ(sign->source(), Value("ZAZezovaDisplayText"));
    EXPECT_EQ(sign->message(), in(U::kTransactionResultTable, "derovdisplaytextresult_approved_please_sign"));
    EXPECT_FALSE(sign->detail());
    // These keys are in no table, so the returned texts are the key names; 0 and 33 are the two
    // ends of the range.
    EXPECT_EQ(U::messageForDisplayText(0)->message(), "derovdisplaytextresult_approved");
    EXPECT_EQ(U::messageForDisplayText(15)->message(), "derovdisplaytextresult_processing");
    EXPECT_EQ(U::messageForDisplayText(33)->message(), "derovdisplaytextresult_no_emv_apps");
    auto beyond = U::messageForDisplayText(34);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVXMeaningfulError>(beyond));
    EXPECT_EQ(beyond->source(), Value("ZAZezovaDisplayText"));
    expectNoTexts(*beyond);
}

// Gateway-SDK errors: 998483 "CoreError" with key and key + "_detail" for 0..49; other numbers no texts.
TEST_F(ReaderMessageTables, ErrorForCoreErrorType_InAndOutOfRange_ErrorRecords) {
    writeTable(U::kDeviceErrorTable, {"deroverror_error_timeout", "deroverror_error_timeout_detail"});
    auto timeout = U::errorForCoreErrorType(5);
    EXPECT_EQ(timeout->code(), 998483);
    EXPECT_EQ(timeout->source(), Value("CoreError"));
    EXPECT_EQ(timeout->message(), in(U::kDeviceErrorTable, "deroverror_error_timeout"));
    EXPECT_EQ(timeout->detail(), in(U::kDeviceErrorTable, "deroverror_error_timeout_detail"));
    EXPECT_EQ(U::errorForCoreErrorType(0)->message(), "deroverror_error_invalid_input");
    EXPECT_EQ(U::errorForCoreErrorType(49)->detail(), "deroverror_error_declined_detail");
    // 50 is the first number past the range, and -1 needs a lower bound as well, since this number
    // is signed. Code and source stay the same as in range; only the texts are absent.
    for (int n : {50, 53, 60, -1}) {
        SCOPED_TRACE(n);
        auto e = U::errorForCoreErrorType(n);
        EXPECT_EQ(e->code(), 998483);
        EXPECT_EQ(e->source(), Value("CoreError"));
        expectNoTexts(*e);
    }
}

// PIN entry results: the time-out is an error 998483, cancel a message with a detail, past 5 a message without text.
TEST_F(ReaderMessageTables, MessageForPINEntryResult_EveryKind_AsTabled) {
    // No table is written in this test, so the texts are bare keys. They show that time-out and
    // cancel reuse the transaction-result keys, while bypass has a key of its own.
    auto timeout = std::dynamic_pointer_cast<TVXMeaningfulError>(U::messageForPINEntryResult(2));
    ASSERT_TRUE(timeout);
    // The code is the one gateway errors use, so only the source tells the two apart.
    EXPECT_EQ(timeout->code(), 998483);
    EXPECT_EQ(timeout->source(), Value("ZAZezovaPinEntryResult"));
    EXPECT_EQ(timeout->message(), "derovtransactionresult_timeout");
    EXPECT_EQ(timeout->detail(), "derovtransactionresult_timeout_detail");

    auto cancelled = U::messageForPINEntryResult(1);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVXMeaningfulError>(cancelled));
    EXPECT_EQ(cancelled->message(), "derovtransactionresult_canceled");
    EXPECT_EQ(cancelled->detail(), "derovtransactionresult_canceled_detail");

    EXPECT_EQ(U::messageForPINEntryResult(3)->message(), "derovpinentryresult_bypass");
    EXPECT_FALSE(U::messageForPINEntryResult(5)->detail());
    auto beyond = U::messageForPINEntryResult(6);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVXMeaningfulError>(beyond));
    EXPECT_EQ(beyond->source(), Value("ZAZezovaPinEntryResult"));
    expectNoTexts(*beyond);
}

// Check-card modes carry their name itself as the message; past 8 no text.
TEST_F(ReaderMessageTables, MessageForCheckCardMode_Names_FixedTexts) {
    // The position in the list is the mode number, so the order matters: index 5 is
    // SWIPE_OR_INSERT_OR_TAP, the number the card interface below must map to.
    const std::vector<std::string> names{"SWIPE",        "INSERT",        "TAP",
                                         "SWIPE_OR_INSERT", "SWIPE_OR_TAP", "SWIPE_OR_INSERT_OR_TAP",
                                         "INSERT_OR_TAP", "MANUAL_PAN_ENTRY", "QR_CODE"};
    for (unsigned mode = 0; mode < names.size(); ++mode) {
        auto m = U::messageForCheckCardMode(mode);
        EXPECT_EQ(m->source(), Value("ZAZezovaCheckCardMode"));
        EXPECT_EQ(m->message(), names[mode]);
        EXPECT_FALSE(m->detail());
    }
    expectNoTexts(*U::messageForCheckCardMode(9));
    // A card interface is sent as the check-card mode of the same number.
    EXPECT_EQ(U::getCheckCardModeFromCardInterface(TVXCardReaderInterface::SwipeOrInsertOrTap), 5u);
}

// The inactivity time-out: 11001, message from the transaction-result table, detail from the SDK's error table.
TEST_F(ReaderMessageTables, InactivityTimeoutError_TwoTables_SourceIsMessage) {
    // Each table gets just one of the two keys, so a look-up in the wrong table would return the
    // bare key and fail.
    writeTable(U::kTransactionResultTable, {"commonerrormessage_inactivitytimeout"});
    writeTable("common_error_messages", {"commonerrormessage_inactivitytimeout_detail"});
    auto e = U::inactivityTimeoutError();
    EXPECT_EQ(e->code(), 11001);
    EXPECT_EQ(e->message(), in(U::kTransactionResultTable, "commonerrormessage_inactivitytimeout"));
    EXPECT_EQ(e->detail(), in("common_error_messages", "commonerrormessage_inactivitytimeout_detail"));
    // The source is the looked-up message text and not a fixed name, so it changes with the string
    // table.
    EXPECT_EQ(e->source(), Value(*e->message()));
}

// An error stays itself; a message becomes a new error titled with its text, code 0, no domain.
TEST_F(ReaderMessageTables, ErrorFromMessage_ErrorOrMessage_ErrorRecord) {
    auto error = U::errorForDEROVErrorType(3);
    // Comparing shared pointers compares addresses, so this demands the same object back, not an
    // equal copy.
    EXPECT_EQ(U::errorFromMessage(error), error);

    auto message = std::make_shared<TVXMeaningfulMessage>(Value("ZAZezovaTransactionResult"), "Declined", "By issuer");
    auto made = U::errorFromMessage(message);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->source(), message->source());
    EXPECT_EQ(made->message(), "Declined");
    EXPECT_EQ(made->detail(), "By issuer");
    EXPECT_EQ(made->title(), "Declined");
    EXPECT_EQ(made->code(), 0);
    EXPECT_FALSE(made->domain());

    // A null message still yields an error object, so the result can be used without a null check.
    auto none = U::errorFromMessage(nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code(), 0);
    expectNoTexts(*none);
}

// Every key the tables name has a text of its own in the SDK's delivered bundle.
TEST(ReaderStringTables, SdkBundle_EveryKey_HasText) {
    platform::Bundle::setPreferredLanguages(std::vector<std::string>{});
    std::vector<TVXMeaningfulMessage::Text> texts;
    auto collect = [&texts](const std::shared_ptr<TVXMeaningfulMessage>& m) {
        // The message is pushed even when unset, so a number without one fails the ASSERT below; a
        // detail is optional and is pushed only when present.
        texts.push_back(m->message());
        if (m->detail()) texts.push_back(m->detail());
    };
    for (unsigned n = 0; n <= 21; ++n) collect(U::errorForDEROVErrorType(n));
    for (unsigned n = 0; n <= 18; ++n) collect(U::messageForTransactionResult(n));
    for (unsigned n = 0; n <= 33; ++n) collect(U::messageForDisplayText(n));
    for (int n = 0; n <= 49; ++n) collect(U::errorForCoreErrorType(n));
    for (unsigned n = 0; n <= 5; ++n) collect(U::messageForPINEntryResult(n));
    collect(U::inactivityTimeoutError());
    // The terms follow the loops: 22 reader errors with 5 details, 19 results with 11, 34 display
    // texts with none, 50 gateway errors with 50, 6 PIN results with 2, and the time-out's pair,
    // 201 in all. Adding a detail key or widening a range changes its term.
    EXPECT_EQ(texts.size(), 27u + 30 + 34 + 100 + 8 + 2);
    for (const auto& text : texts) {
        ASSERT_TRUE(text);
        SCOPED_TRACE(*text);
        EXPECT_FALSE(text->empty());
        // A key found nowhere would come back as itself: lower case with underscores.
        EXPECT_EQ(text->find('_'), std::string::npos);
    }
    // Pins one real text, since the loop above would also accept a wrong but readable one.
    EXPECT_EQ(U::errorForDEROVErrorType(10)->message(), "Card reader busy");
    platform::Bundle::setPreferredLanguages(std::nullopt);
}
