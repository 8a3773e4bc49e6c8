/*
 * Follows transaction summaries from the wire list into the SDK's own list and on to the exported
 * dictionary. Helpers build the wire messages; the import tests cover full, missing and mistyped
 * records, and the export test starts from entries set directly. The date rule used for
 * transaction dates is also tested on its own with a table of texts.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"

#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionList.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {

// Only the parts the tests vary are parameters. The other texts are fixed, so each summary made
// here has the same reference, order id, type, status and state.
std::shared_ptr<GDRLTransactionSummary> wireSummary(std::optional<platform::Dictionary> amount,
                                                    std::optional<platform::Dictionary> card,
                                                    std::optional<std::string> date) {
    auto s = std::make_shared<GDRLTransactionSummary>();
    s->setAmount(std::move(amount));
    s->setKeyedCard(std::move(card));
    s->setTransactionDate(std::move(date));
    s->setUniqueRef(std::string("U-1"));
    s->setOrderId(std::string("O-1"));
    s->setTransactionType(std::string("SALE"));
    s->setTransactionStatus(std::string("APPROVED"));
    s->setTransactionState(std::string("READY"));
    return s;
}

// Wire messages are not copied, so the list is built in place.
const GDRLTransactionList& wireList(std::vector<std::shared_ptr<GDRLTransactionSummary>> summaries) {
    // One static list serves all calls. A new call replaces the earlier content, so a returned
    // reference must be used up before the next call; the tests do this by passing it straight to
    // deserialize().
    static GDRLTransactionList list;
    list.setTransactionSummary(std::move(summaries));
    return list;
}

}  // namespace

// Import maps each wire summary in order: currency code, amount, texts, card record, date.
TEST(CoreTransactions, Deserialize_WireSummaries_MapsEveryField) {
    CoreTransactions list;
    list.deserialize(wireList({
        wireSummary(platform::Dictionary{{"amount", 12.5}, {"currency", "EUR"}},
                    platform::Dictionary{{"cardNumber", "4111********1111"}, {"cardHolderName", "A B"},
                                         {"cardType", "VISA"}, {"expiryDate", "1225"}},
                    std::string("2020-05-01T09:00:00.000Z")),
        wireSummary(platform::Dictionary{{"amount", 3}, {"currency", "XXX"}}, std::nullopt, std::string("2020-05-01")),
    }));
    const auto entries = list.transactionSummary();
    // Must stop the test on failure, as the entries are indexed below.
    ASSERT_EQ(entries.size(), 2u);
    const auto& first = *entries[0];
    // The letter code "EUR" is turned into the number 18.
    EXPECT_EQ(first.currency(), 18);
    EXPECT_EQ(first.amount(), 12.5);
    EXPECT_EQ(first.transactionDate(), "2020-05-01T09:00:00");
    EXPECT_EQ(first.cardNumber(), "4111********1111");
    EXPECT_EQ(first.cardHolderName(), "A B");
    EXPECT_EQ(first.cardType(), "VISA");
    EXPECT_EQ(first.uniqueRef(), "U-1");
    EXPECT_EQ(first.orderId(), "O-1");
    EXPECT_EQ(first.transactionType(), "SALE");
    EXPECT_EQ(first.transactionStatus(), "APPROVED");
    EXPECT_EQ(first.transactionState(), "READY");
    const auto& second = *entries[1];
    // A code that is not known, here "XXX", gives 0 and the entry is still kept.
    EXPECT_EQ(second.currency(), 0);
    // A whole number on the wire is accepted as an amount: 3 reads as 3.0.
    EXPECT_EQ(second.amount(), 3.0);
    EXPECT_EQ(second.transactionDate(), "2020-05-01");
    EXPECT_FALSE(second.cardNumber());
    EXPECT_FALSE(second.cardType());
}

// Missing or mistyped records read as absent; an empty wire list empties a filled list.
TEST(CoreTransactions, Deserialize_MissingRecordsAndEmptyList_GiveAbsentAndEmpty) {
    CoreTransactions list;
    list.deserialize(wireList({wireSummary(std::nullopt, std::nullopt, std::nullopt),
                               wireSummary(platform::Dictionary{{"amount", "12.50"}, {"currency", 18}},
                                           platform::Dictionary{{"cardNumber", 4111}}, std::nullopt)}));
    const auto entries = list.transactionSummary();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_FALSE(e->amount());
        EXPECT_EQ(e->currency(), 0);
        EXPECT_FALSE(e->cardNumber());
        EXPECT_FALSE(e->transactionDate());
    }
    // Import replaces the content rather than adding to it, so two entries become none.
    list.deserialize(wireList({}));
    EXPECT_TRUE(list.transactionSummary().empty());
}

// The export: currency as letter code (none for 0), absent fields left out, empty list kept.
TEST(CoreTransactions, GetAsJsonObject_Entries_CurrencyAsLetterCode) {
    CoreTransactions list;
    EXPECT_EQ(CoreTransactions::getAsJsonObject(list),
              (platform::Dictionary{{"transactionSummary", platform::Array{}}}));
    auto usd = std::make_shared<CoreTransactionSummary>();
    usd->setCurrency(51);
    usd->setAmount(9.99);
    usd->setUniqueRef(std::string("U-2"));
    usd->setTransactionState(std::string("SETTLED"));
    // An entry with no fields set still takes its place in the export, as an empty dictionary, so
    // positions match the list.
    auto none = std::make_shared<CoreTransactionSummary>();
    list.setTransactionSummary({usd, none});
    const platform::Array entries = CoreTransactions::getAsJsonObject(list).array("transactionSummary").value();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(*entries[0].ifDictionary(), (platform::Dictionary{{"currency", "USD"},
                                                                {"amount", 9.99},
                                                                {"uniqueRef", "U-2"},
                                                                {"transactionState", "SETTLED"}}));
    EXPECT_TRUE(entries[1].ifDictionary()->empty());
}

// Dates: short texts unchanged, longer ones cut to a valid 19-character date or none.
TEST(CoreTransactions, ParseDate_Texts_FollowTheDateRule) {
    // The text "2019-3-01T10:20:30.000Z" cut to 19 characters is "2019-3-01T10:20:30.", which is
    // no valid date, so the result is absent. A text of exactly 19 characters is checked too: 30
    // February and a space in place of the "T" both fail. The ten characters of "2019-03-01" pass
    // unchecked. An offset such as "+0000" is cut off, not applied. The time 02:30 on 2024-03-31,
    // skipped by Central European clocks, must still pass.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"2020-05-01T09:00:00.000Z", "2020-05-01T09:00:00"},
        {"2019-03-01T10:20:30.123+0000", "2019-03-01T10:20:30"},
        {"2019-03-01T10:20:30", "2019-03-01T10:20:30"},
        {"2024-03-31T02:30:00", "2024-03-31T02:30:00"},
        {"2024-02-29T23:59:59.5Z", "2024-02-29T23:59:59"},
        {"9999-12-31T23:59:59", "9999-12-31T23:59:59"},
        {"1500-02-29T10:00:00", "1500-02-29T10:00:00"},  // a leap day of the Julian years
        {"2019-3-01T10:20:30.000Z", std::nullopt},
        {"2019-03-01", "2019-03-01"},
        {"", ""},
        {"short text", "short text"},
        {"2019-02-30T10:20:30", std::nullopt},
        {"2019-03-01 10:20:30", std::nullopt},
        {"not a date but long enough", std::nullopt},
        {"2019-03-01T25:00:00", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        // An absent input has no text to show, so a marker stands for it in the failure message.
        SCOPED_TRACE(in.value_or("(absent)"));
        EXPECT_EQ(CoreTransactions::parseDate(in), out);
    }
}
