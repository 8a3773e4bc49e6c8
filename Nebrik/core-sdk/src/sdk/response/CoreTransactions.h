// A transaction list of the gateway SDK: the entries of one page, in the
// gateway's order. The REST connector builds it from the gateway's wire list
// with deserialize; the gateway edition reads its export.
//
// Built on the gateway worker, then only read; `transactionSummary` is
// read and written under the object's lock.
#pragma once

#include "Nebrik/core-sdk/src/sdk/response/CoreTransactionSummary.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <vector>

namespace trovix {

class GDRLTransactionList;
class GDRLTransactionSummary;

class CoreTransactions : public CorePropertyObject {
public:
    using Summaries = std::vector<std::shared_ptr<CoreTransactionSummary>>;

    CoreTransactions() = default;

    // {"transactionSummary": one dictionary per entry}: "currency" (the
    // letter code; left out for an unknown currency), "amount", "uniqueRef",
    // "transactionDate", "transactionType", "transactionStatus", "orderId",
    // "cardNumber", "cardHolderName", "cardType", "transactionState"; absent
    // values leave their keys out.
    static platform::Dictionary getAsJsonObject(const CoreTransactions& transactions);

    // Replaces `transactionSummary` by one new entry per wire summary, in
    // order: currency and amount from the summary's amount record ("currency"
    // letter code, 0 when unknown or absent; "amount" number), the texts of
    // the same names, the card texts from its keyedCard record, and the
    // transaction date through parseDate. An empty wire list empties the
    // list.
    void deserialize(const GDRLTransactionList& list);
    // The entry deserialize makes of one wire summary; the wire model's list
    // converter applies the same mapping.
    static std::shared_ptr<CoreTransactionSummary> summaryFromWireSummary(const GDRLTransactionSummary& wire);

    // A text shorter than 19 characters comes back unchanged; otherwise its
    // first 19 characters are read as "yyyy-MM-dd'T'HH:mm:ss" and written
    // again in that pattern (fractions of seconds and zone suffixes go), or
    // nothing when they do not read as such a date. Read and written in UTC
    // with the POSIX locale, so a valid date comes back as it was sent.
    static Text parseDate(const Text& date);

    CORE_PROPERTY(Summaries, transactionSummary, setTransactionSummary)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Summaries transactionSummary_{};
};

}  // namespace trovix
