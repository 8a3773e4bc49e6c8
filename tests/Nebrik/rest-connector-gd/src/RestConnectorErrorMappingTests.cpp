/*
 * Feeds reply and error-code pairs through RestConnector::processException and compares the
 * resulting record with a table. The input is either a parsed JSON reply, judged by its code and
 * message, or no reply at all, in which case the code of the incoming error decides. A flag marks
 * the settings request, which has its own numbers and one fixed text. Each row is independent,
 * since the helper builds a new error every time, so rows can be added or moved freely.
 */
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

#include <gtest/gtest.h>

using platform::Dictionary;
using platform::Value;
using trovix::GDJSONModel;
using trovix::RestConnector;
using trovix::RestConnectorError;

namespace {

// Starts from an error that carries just the code, as a failed exchange would, and lets
// processException replace it in place. The returned error is therefore the mapped record, not the
// one created here.
RestConnector::Error mapped(const char* replyJson, int code, bool settings = false) {
    RestConnector::Error error = RestConnectorError::withCode(code, {});
    // Stays empty when there is no reply text. That differs from a reply of "{}": the empty object
    // gives number 0, or 11 for settings, while an absent reply is mapped by the code, so that
    // -1001 gives 5.
    std::optional<Value> reply;
    if (replyJson) reply = GDJSONModel::parseJsonText(replyJson);
    RestConnector::processException(reply, error, settings);
    return error;
}

// Every row of the code table, the message table and the error-code table.
TEST(RestConnectorErrorMapping, ProcessException_EveryRow_RecordNumberAndText) {
    // One row is the input (reply, code, settings flag) followed by the expected number and text.
    struct Case {
        // Null stands for no reply at all, not for an empty one.
        const char* reply;
        // Rows with a reply all pass 31, so their differing results can come only from the reply
        // or the settings flag; the rows without a reply vary it.
        int code;
        // The same reply maps differently under this flag: G0003 gives 31 and "Invalid API key"
        // without it, but 10 and "Incorrect settings" with it.
        bool settings;
        // Compared with error() of the record, not with its code().
        int number;
        // Most gateway codes come in two rows, one without a message, which expects the built-in
        // text, and one with "m", which expects the gateway's own text. PST02, PSE01, EII02 and
        // EDF01 are different: they keep the built-in text even though "m" was sent.
        const char* message;
    };
    // Two rows show how code and message share the decision. {"code":"ZZZ","message":"Invalid
    // refund amount"} has a code outside the table, so the message decides and gives 22.
    // {"code":"G0004","message":7} has a known code, so the number is 1, and as the message is not
    // text the built-in wording is used. Matching by message normally keeps the gateway's wording,
    // but the "Emv Tag Processing Failed" row and the tax and tip amount rows expect a replacement
    // text.
    const Case cases[] = {
        // gateway codes, without and with a message
        {R"({"code":"G0001"})", 31, false, 29, "Country unknown"},
        {R"({"code":"G0001","message":"m"})", 31, false, 29, "m"},
        {R"({"code":"G0002"})", 31, false, 30, "Request was unsuccessful"},
        {R"({"code":"G0002","message":"m"})", 31, false, 30, "m"},
        {R"({"code":"G0003"})", 31, false, 31, "Invalid API key"},
        {R"({"code":"G0003","message":"m"})", 31, false, 31, "m"},
        {R"({"code":"G0004"})", 31, false, 1, "Invalid authentication token"},
        {R"({"code":"G0004","message":"m"})", 31, false, 1, "m"},
        {R"({"code":"G0005"})", 31, false, 33, "Invalid user access"},
        {R"({"code":"G0005","message":"m"})", 31, false, 33, "m"},
        {R"({"code":"P0001"})", 31, false, 34, "Method not supported"},
        {R"({"code":"P0001","message":"m"})", 31, false, 34, "m"},
        {R"({"code":"P0002"})", 31, false, 35, "Validation limit hit"},
        {R"({"code":"P0002","message":"m"})", 31, false, 35, "m"},
        {R"({"code":"PST01"})", 31, false, 36, "Swipe without fallback is not allowed"},
        {R"({"code":"PST01","message":"m"})", 31, false, 36, "m"},
        {R"({"code":"PST02"})", 31, false, 38, "Invalid track data. Decryption on the server has failed"},
        {R"({"code":"PST02","message":"m"})", 31, false, 38, "Invalid track data. Decryption on the server has failed"},
        {R"({"code":"PSE01"})", 31, false, 37, "Invalid EMV tags. Decryption on the server has failed"},
        {R"({"code":"PSE01","message":"m"})", 31, false, 37, "Invalid EMV tags. Decryption on the server has failed"},
        {R"({"code":"PSA03"})", 31, false, 39, "Invalid apple pay payload"},
        {R"({"code":"PSA03","message":"m"})", 31, false, 39, "m"},
        {R"({"code":"PSA04"})", 31, false, 53, "Invalid android pay payload"},
        {R"({"code":"PSA04","message":"m"})", 31, false, 53, "m"},
        {R"({"code":"EIA01"})", 31, false, 40, "Invalid amount"},
        {R"({"code":"EIA01","message":"m"})", 31, false, 40, "m"},
        {R"({"code":"EIA02"})", 31, false, 41, "Invalid currency"},
        {R"({"code":"EIA02","message":"m"})", 31, false, 41, "m"},
        {R"({"code":"EII01"})", 31, false, 52, "Invalid integration"},
        {R"({"code":"EII01","message":"m"})", 31, false, 52, "m"},
        {R"({"code":"INVARGUMENT"})", 31, false, 43, "Invalid argument. Request was unsuccessful"},
        {R"({"code":"INVARGUMENT","message":"m"})", 31, false, 43, "m"},
        {R"({"code":"EII02","message":"m"})", 31, false, 58,
         "Decryption on the server has failed. The KSN range does not exist."},
        {R"({"code":"EDF01","message":"m"})", 31, false, 59,
         "Decryption on the server has failed. Device not found in sefrax."},
        {R"({"code":"EDA01"})", 31, false, 60,
         "Decryption on the server has failed. Device is not activated in sefrax."},
        // by message (an unknown, empty or non-text code goes on to the message)
        {R"({"code":"X","message":"Authentication token is invalid"})", 31, false, 1, "Authentication token is invalid"},
        {R"({"message":"error_authentication_token"})", 31, false, 1, "error_authentication_token"},
        {R"({"message":"Currency not supported by terminal"})", 31, false, 2, "Currency not supported by terminal"},
        {R"({"message":"Order Already Processed"})", 31, false, 14, "Order Already Processed"},
        {R"({"message":"Invalid account"})", 31, false, 9, "Invalid account"},
        {R"({"message":"Emv Tag Processing Failed"})", 31, false, 17,
         "Invalid EMV tags. Decryption on the server has failed"},
        {R"({"message":"CAN'T refund transaction"})", 31, false, 18, "CAN'T refund transaction"},
        {R"({"message":"Terminal does not allow CHP"})", 31, false, 21, "Terminal does not allow CHP"},
        {R"({"message":"Validation limit reached"})", 31, false, 24, "Validation limit reached"},
        {R"({"message":"Unreferenced refund should be enabled"})", 31, false, 23,
         "Unreferenced refund should be enabled"},
        {R"({"code":"ZZZ","message":"Invalid refund amount"})", 31, false, 22, "Invalid refund amount"},
        {R"({"code":"","message":"Invalid refund amount"})", 31, false, 22, "Invalid refund amount"},
        {R"({"code":5,"message":"Invalid refund amount"})", 31, false, 22, "Invalid refund amount"},
        {R"({"message":"bad: Invalid 'sale.arg0.taxes[0].amount' here"})", 31, false, 25,
         "Tax amount must be greater than 0"},
        {R"({"message":"bad: Invalid 'sale.arg0.tip.amount' here"})", 31, false, 26,
         "Tip amount must be greater than 0"},
        {R"({"message":"User does not have the associated privilege"})", 31, false, 28,
         "User does not have the associated privilege"},
        {R"({"message":"Invalid Merchant Reference"})", 31, false, 44, "Invalid Merchant Reference"},
        {R"({"message":"Something else"})", 31, false, 42, "Something else"},
        {R"({"message":""})", 31, false, 0, "Unknown error has occurred"},
        {R"({"message":null})", 31, false, 0, "Unknown error has occurred"},
        {R"({"code":"G0004","message":7})", 31, false, 1, "Invalid authentication token"},
        {R"({})", 31, false, 0, "Unknown error has occurred"},
        {R"({"error":"error"})", 31, false, 0, "Unknown error has occurred"},
        // the settings request
        {R"({"code":"INVARGUMENT"})", 31, true, 9, "Incorrect settings"},
        {R"({"code":"error"})", 31, true, 9, "Incorrect settings"},
        {R"({"code":"G0003"})", 31, true, 10, "Incorrect settings"},
        {R"({"error":"error"})", 31, true, 4, "Incorrect settings"},
        {R"({})", 31, true, 11, "Incorrect settings"},
        // by the error's code
        {nullptr, -1001, false, 5, "Timeout has occurred while waiting for the response"},
        {nullptr, -1003, false, 6, "Server couldn't be reach"},
        {nullptr, -1004, false, 6, "Server couldn't be reach"},
        {nullptr, -1005, false, 6, "Server couldn't be reach"},
        {nullptr, -1009, false, 6, "Server couldn't be reach"},
        {nullptr, -1011, false, 6, "Server couldn't be reach"},
        {nullptr, -1017, false, 6, "Server couldn't be reach"},
        {nullptr, 3840, false, 16, "Network couldn't be reach"},
        {nullptr, -1202, false, 16, "Network couldn't be reach"},
        {nullptr, -1200, false, 16, "Network couldn't be reach"},
        {nullptr, 500, false, 4, "Server error"},
        {nullptr, 10, false, 0, "Unknown error has occurred"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its input. The "(none)" is needed because a std::string must
        // not be built from a null pointer.
        SCOPED_TRACE(std::string(c.reply ? c.reply : "(none)") + " " + std::to_string(c.code));
        auto error = mapped(c.reply, c.code, c.settings);
        // An assertion that stops the test, because the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "GandrelMobile");
        // The record's own code is 1 in every row whatever code went in; the reason for the
        // failure is carried by error() instead.
        EXPECT_EQ(error->code(), 1);
        EXPECT_EQ(error->error(), c.number);
        EXPECT_EQ(error->message(), c.message);
        // Sent with no whole reply back: the time-out, the connection lost (a reply cut short), an answer that
        // is not HTTP and one past the client's caps alone.
        EXPECT_EQ(error->outcomeUnknown(), c.code == -1001 || c.code == -1005 || c.code == -1011 || c.code == -1017);
        // The key must be absent, not false, when the outcome is known. For example, -1003 and
        // -1005 both give number 6 and the same text, but only -1005 carries the key, so a caller
        // cannot tell the two apart by number or message.
        EXPECT_EQ(error->userInfo().contains("outcomeUnknown"), error->outcomeUnknown());
    }
}

}  // namespace
