#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Services/MethodNotImplementedException.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Dictionary;

// A raw record applied by key sets the known properties and ignores the rest.
TEST(GatewayResponse, SetValuesForKeys_UnknownKeys_KnownOnesSet) {
    TVXGatewayResponse r(platform::Value("raw"));
    r.setValuesForKeysWithDictionary(Dictionary{{"code", "A"},
                                                {"uniqueRef", "U-7"},
                                                {"didPerformReversal", true},
                                                {"terminalId", "T1"},
                                                {"authorizedAmount", 12.5},  // wrong kind: not taken
                                                {"transactionTime", platform::Date(5.0)}});
    EXPECT_EQ(r.code(), "A");
    EXPECT_EQ(r.uniqueRef(), "U-7");
    EXPECT_TRUE(r.didPerformReversal());
    EXPECT_EQ(r.transactionTime(), platform::Date(5.0));
    EXPECT_FALSE(r.authorizedAmount().has_value());
    EXPECT_EQ(r.transactionResponse(), platform::Value("raw"));
}

// The base response answers neither isApproved nor getEmvPayload.
TEST(GatewayResponse, AbstractOperations_Base_RaiseMethodNotImplemented) {
    TVXGatewayResponse r;
    EXPECT_THROW(r.isApproved(), MethodNotImplementedException);
    EXPECT_THROW(r.getEmvPayload(), MethodNotImplementedException);
}

// The property dictionary holds only the properties with a value, by name.
TEST(GatewayResponse, ConvertToDict_NilCardType_NoEntry) {
    TVXGatewayResponse r;
    r.setMaskedPAN("4111XXXXXXXX1111");
    r.setApprovalCode("OK");
    const Dictionary d = NSObjectHelper::convertToDict(r);
    EXPECT_FALSE(d.contains("cardType"));
    EXPECT_EQ(d.textOr("maskedPAN"), "4111XXXXXXXX1111");
    EXPECT_EQ(d.textOr("approvalCode"), "OK");
    EXPECT_FALSE(d.boolean("didPerformReversal").value());
    EXPECT_EQ(d.size(), 3u);
}

// The terminal response's detail is a message record, flattened into its property dictionary.
TEST(TerminalResponse, ConvertToDict_WithDetail_FlattensMessage) {
    TVXTerminalResponse t;
    t.setApproved(true);
    t.setStatus("APPROVED");
    t.setDetail(std::make_shared<TVXMeaningfulMessage>("Reader", "Approved", "Thank you", "APPROVED"));
    const Dictionary d = NSObjectHelper::convertToDict(t);
    EXPECT_EQ(d.textOr("status"), "APPROVED");
    EXPECT_EQ(d.textOr("message"), "Approved");
    EXPECT_EQ(d.textOr("title"), "APPROVED");
    EXPECT_EQ(d.textOr("detail"), "Thank you");  // the message's own detail, not the record
}
