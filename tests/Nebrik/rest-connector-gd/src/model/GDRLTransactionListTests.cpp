/*
 * Checks the transaction list exchange from request to SDK objects. The request tests set filters,
 * then compare the serialized flags and the hashed text that ownChain extracts. The reply tests
 * load JSON into GDRLTransactionList and pass it on by two routes, GDRLParserUtil and
 * CoreTransactions, which must give the same entries. Wrongly typed values are mixed in to show
 * that they read as absent without losing the entry around them.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionListRequest.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::CoreTransactions;
using trovix::GDRLParserUtil;
using trovix::GDRLTransactionList;
using trovix::GDRLTransactionListRequest;

namespace {

constexpr const char* kDateTime = "2024-05-01T14:03:22";

// Changes the message: date and secret stay set afterwards. It then drops the leading character
// and the 27-character tail, so a hashed text of 29 characters leaves a chain of 1, as for the
// bare request with page 1.
std::string ownChain(GDRLTransactionListRequest& message) {
    message.setDateTime(Value(kDateTime));
    message.setSecret(std::string("s3cret"));
    const std::string full = message.calcHash().value_or("");
    const std::string tail = std::string(":") + kDateTime + ":s3cret";
    return full.substr(1, full.size() - 1 - tail.size());
}

}  // namespace

// The filter state sets the two batch flags: 0 open, 1 closed, 2 both, anything else neither.
TEST(GDRLTransactionListRequest, SetBatchState_States_Flags) {
    const struct {
        int state;
        bool open, closed;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        GDRLTransactionListRequest request;
        request.setBatchState(c.state);
        const platform::Dictionary json = request.serialize();
        // Both keys are written for every state in the table, so states 3 and -1 give two false
        // values, not missing keys.
        EXPECT_EQ(*json.get("isOpenBatch"), Value(c.open));
        EXPECT_EQ(*json.get("isClosedBatch"), Value(c.closed));
    }
}

// count 20 and page 3 chain first and sixth; an empty order id adds nothing; unset fields are not written.
TEST(GDRLTransactionListRequest, CalcHash_CountAndPage_AlphabeticalOrder) {
    GDRLTransactionListRequest request;
    request.setCount(Value(20));
    request.setPage(Value(3));
    request.setOrderId(Value(""));
    request.setStartDate(Value("2024-01-01"));
    request.setEndDate(Value("2024-02-01"));
    request.setBatchState(0);
    // The values follow their key names: count, endDate, isClosedBatch, isOpenBatch, page,
    // startDate. State 0 gives closed false and open true. The empty orderId would stand before
    // page, but adds neither text nor a separator.
    EXPECT_EQ(ownChain(request), "20:2024-02-01:false:true:3:2024-01-01");
    const platform::Dictionary json = request.serialize();
    // Left out of the chain, the empty order id is still written to the JSON.
    EXPECT_EQ(*json.get("orderId"), Value(""));
    EXPECT_EQ(*json.get("count"), Value(20));

    // Without a setBatchState call the flags add nothing to the chain either.
    GDRLTransactionListRequest bare;
    bare.setPage(Value(1));
    EXPECT_EQ(ownChain(bare), "1");
    EXPECT_EQ(bare.serialize().get("count"), nullptr);
}

// A reply without summaries or count: a present, empty list and 0; mistyped values read as absent.
TEST(GDRLTransactionList, Deserialize_MissingOrMistyped_EmptyAndZero) {
    // The three replies cover missing keys, wrong types (an object for the list, a string for the
    // number) and explicit nulls.
    for (const char* json : {R"({})", R"({"transactionSummary": {"a": 1}, "totalCoumt": "7"})",
                             R"({"transactionSummary": null, "totalCoumt": null})"}) {
        SCOPED_TRACE(json);
        GDRLTransactionList list;
        list.initWithJSONString(json);
        EXPECT_TRUE(list.transactionSummary().empty());
        EXPECT_EQ(list.totalCoumt(), 0);
        EXPECT_TRUE(GDRLParserUtil::parseTransactionSummaries(&list.transactionSummary()).empty());
        CoreTransactions transactions;
        transactions.deserialize(list);
        EXPECT_TRUE(transactions.transactionSummary().empty());
    }
    // A null list pointer is accepted and gives an empty result.
    EXPECT_TRUE(GDRLParserUtil::parseTransactionSummaries(nullptr).empty());
}

// A full reply: every summary in order, the converter's entries and the SDK list agree field by field.
TEST(GDRLTransactionList, Deserialize_Reply_EntriesMapped) {
    GDRLTransactionList list;
    // The first entry is complete; the second has a string for its amount object and an array for
    // its card; the third has a number as uniqueRef and a lower-case currency.
    list.initWithJSONString(R"({"totalCoumt": 2, "totalSummary": "2 transactions", "transactionSummary": [
        {"uniqueRef": "U1", "orderId": "O1", "transactionDate": "2019-03-01T10:20:30.123+0000",
         "transactionState": "OPEN", "transactionStatus": "APPROVED", "transactionType": "SALE", "commerceType": "CP",
         "amount": {"amount": 12.5, "currency": "EUR"},
         "keyedCard": {"cardHolderName": "J SMITH", "cardNumber": "4111********1111", "cardType": "VISA",
                       "expiryDate": "1226"}},
        {"uniqueRef": "U2", "transactionDate": "2019-03-01", "amount": "12", "keyedCard": [1]},
        {"uniqueRef": 5, "amount": {"amount": 1, "currency": "eur"}}]})");
    EXPECT_EQ(list.totalCoumt(), 2);
    EXPECT_EQ(*list.totalSummary(), Value("2 transactions"));
    ASSERT_EQ(list.transactionSummary().size(), 3u);
    EXPECT_EQ(list.transactionSummary()[0]->commerceType(), "CP");

    const auto entries = GDRLParserUtil::parseTransactionSummaries(&list.transactionSummary());
    CoreTransactions transactions;
    transactions.deserialize(list);
    // The sizes are asserted first because the loop below indexes entries 0 to 2 directly.
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(transactions.transactionSummary().size(), 3u);
    // Runs the same checks on the results of both routes, so a mapping changed in just one of them
    // fails here.
    for (const auto& set : {entries, transactions.transactionSummary()}) {
        const auto& first = *set[0];
        EXPECT_EQ(first.uniqueRef(), "U1");
        EXPECT_EQ(first.orderId(), "O1");
        // The fraction and the offset are cut: "2019-03-01T10:20:30.123+0000" ends at the seconds.
        // A date without a time, as in the second entry, passes unchanged.
        EXPECT_EQ(first.transactionDate(), "2019-03-01T10:20:30");
        EXPECT_EQ(first.transactionState(), "OPEN");
        EXPECT_EQ(first.transactionStatus(), "APPROVED");
        EXPECT_EQ(first.transactionType(), "SALE");
        EXPECT_EQ(first.amount(), 12.5);
        // "EUR" maps to 18. A missing currency and the lower-case "eur" both give 0, so the match
        // depends on case.
        EXPECT_EQ(first.currency(), 18);
        EXPECT_EQ(first.cardHolderName(), "J SMITH");
        EXPECT_EQ(first.cardNumber(), "4111********1111");
        EXPECT_EQ(first.cardType(), "VISA");

        const auto& second = *set[1];
        EXPECT_EQ(second.transactionDate(), "2019-03-01");
        EXPECT_FALSE(second.amount());
        EXPECT_EQ(second.currency(), 0);
        EXPECT_FALSE(second.cardHolderName());
        EXPECT_FALSE(second.cardNumber());
        EXPECT_FALSE(second.cardType());

        const auto& third = *set[2];
        // The number 5 is not turned into text, yet the amount of the same entry is still read.
        EXPECT_FALSE(third.uniqueRef());
        EXPECT_EQ(third.currency(), 0);
        EXPECT_EQ(third.amount(), 1.0);
    }
}
