// Reads arbitrary text as the gateway's transaction reply, transaction list
// reply and stored-card reply, and converts each into the gateway SDK's
// objects (sale responses for an EMV and a keyed sale, the refund and plain
// responses, the list's entries, the stored card and its response).
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace trovix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    GDRLTransactionResponse reply;
    reply.initWithJSONString(text);
    static const CoreSaleEmv emv;
    static const CoreSaleKeyed keyed;
    const auto sale = GDRLParserUtil::parseTransactionResponseCoreSale(reply, emv);
    CoreSaleResponse::getAsJsonObject(*sale);
    GDRLParserUtil::parseTransactionResponseCoreSale(reply, keyed);
    CoreRefundResponse::getAsJsonObject(*GDRLParserUtil::parseTransactionResponseCoreRefund(reply));
    GDRLParserUtil::parseTransactionResponseCore(reply);

    GDRLTransactionList list;
    list.initWithJSONString(text);
    GDRLParserUtil::parseTransactionSummaries(&list.transactionSummary());
    CoreTransactions transactions;
    transactions.deserialize(list);
    CoreTransactions::getAsJsonObject(transactions);

    GDRLSecureCardResponse cardReply;
    cardReply.initWithJSONString(text);
    const auto cardResponse = GDRLParserUtil::parseSecureCardResponseCoreSecureCardResponse(cardReply);
    CoreSecureCardResponse::getAsJsonObject(*cardResponse);
    if (const auto& card = cardReply.secureCard()) {
        GDJSONModel::jsonText(platform::Value(card->serialize()));
        card->calcHash();
    }
    return 0;
}
