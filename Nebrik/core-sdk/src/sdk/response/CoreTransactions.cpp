/*
 * Turns the gateway's wire list into summary entries and exports those entries as dictionaries.
 * deserialize maps each wire summary through summaryFromWireSummary, which reads the nested amount
 * and card records and normalises the date with parseDate. getAsJsonObject later reads the stored
 * entries, turning the currency number back into its letter code.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionList.h"
#include "Platform/Text/DateFormatter.h"
#include "Platform/Text/IsoDateText.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

namespace {

constexpr const char* kDatePattern = "yyyy-MM-dd'T'HH:mm:ss";
// The characters a date in kDatePattern takes: 10 for the day, 1 for the T and 8 for the time. The
// quotes in the pattern do not count, and the two constants must change together.
constexpr std::size_t kDateLength = 19;

// Byte length of the first `count` characters of a UTF-8 text, or nothing
// when the text has fewer characters.
std::optional<std::size_t> prefixOfCharacters(const std::string& text, std::size_t count) {
    // Counts characters by their first bytes. For "é1" (bytes C3 A9 31) and a count of 1, C3 is
    // counted, A9 is skipped, and the loop returns 2 at 31, so the cut never splits a character.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte
        if (characters == count) return i;
        ++characters;
    }
    // A text of exactly `count` characters has no further first byte to stop at, so its whole
    // length is the answer.
    if (characters == count) return text.size();
    return std::nullopt;
}

// Reads a text from a record that may itself be absent; a missing record gives nothing, just as a
// missing text does, so callers need no check of their own.
CorePropertyObject::Text textOf(const std::optional<platform::Dictionary>& record, const char* key) {
    if (!record) return std::nullopt;
    return record->text(key).optional();
}

}  // namespace

platform::Dictionary CoreTransactions::getAsJsonObject(const CoreTransactions& transactions) {
    platform::Dictionary json;
    json.set("transactionSummary",
             exportEntries(transactions.transactionSummary(), [](const CoreTransactionSummary& summary) {
                 platform::Dictionary entry;
                 entry.setIfPresent("currency", CoreCurrencyTable::letterCodeForCurrency(summary.currency()));
                 entry.setIfPresent("amount", summary.amount());
                 entry.setIfPresent("uniqueRef", summary.uniqueRef());
                 entry.setIfPresent("transactionDate", summary.transactionDate());
                 entry.setIfPresent("transactionType", summary.transactionType());
                 entry.setIfPresent("transactionStatus", summary.transactionStatus());
                 entry.setIfPresent("orderId", summary.orderId());
                 entry.setIfPresent("cardNumber", summary.cardNumber());
                 entry.setIfPresent("cardHolderName", summary.cardHolderName());
                 entry.setIfPresent("cardType", summary.cardType());
                 entry.setIfPresent("transactionState", summary.transactionState());
                 return entry;
             }));
    return json;
}

// The new list is built aside and stored with one setter call, so a reader sees the old list or
// the complete new one. Empty wire pointers are skipped, which can make the result shorter than
// the wire list.
void CoreTransactions::deserialize(const GDRLTransactionList& list) {
    Summaries summaries;
    for (const auto& wire : list.transactionSummary()) {
        if (wire) summaries.push_back(summaryFromWireSummary(*wire));
    }
    setTransactionSummary(std::move(summaries));
}

std::shared_ptr<CoreTransactionSummary> CoreTransactions::summaryFromWireSummary(const GDRLTransactionSummary& wire) {
    auto summary = std::make_shared<CoreTransactionSummary>();
    const auto& amount = wire.amount();
    summary->setCurrency(CoreCurrencyTable::currencyForCode(textOf(amount, "currency")));
    // Without an amount record the amount stays absent rather than becoming 0, whereas the
    // currency is a plain number and falls back to 0.
    summary->setAmount(amount ? amount->number("amount").optional() : std::nullopt);
    summary->setUniqueRef(wire.uniqueRef());
    summary->setTransactionType(wire.transactionType());
    summary->setTransactionStatus(wire.transactionStatus());
    summary->setOrderId(wire.orderId());
    summary->setTransactionState(wire.transactionState());
    summary->setTransactionDate(parseDate(wire.transactionDate()));
    const auto& card = wire.keyedCard();
    summary->setCardNumber(textOf(card, "cardNumber"));
    summary->setCardHolderName(textOf(card, "cardHolderName"));
    summary->setCardType(textOf(card, "cardType"));
    return summary;
}

CorePropertyObject::Text CoreTransactions::parseDate(const Text& date) {
    if (!date) return std::nullopt;
    const auto prefix = prefixOfCharacters(*date, kDateLength);
    // Too short for the pattern, so the text is kept as it came: "2024-01-05" has 10 characters
    // and is returned whole.
    if (!prefix) return date;
    // A view into `date`, which outlives it; no copy is made until a result is returned.
    const std::string_view head = std::string_view(*date).substr(0, *prefix);
    // A plain in-range date and time reads and writes back as itself; only
    // other texts need the formatter's judgement.
    if (const auto fields = platform::IsoDateText::read(head); fields && fields->separator == 'T') {
        // Returns the cut text, not the input: "2024-01-05T10:20:30.123Z" becomes
        // "2024-01-05T10:20:30".
        return std::string(head);
    }
    // One formatter per thread: building an ICU formatter costs far more than a read.
    thread_local platform::DateFormatter formatter = [] {
        platform::DateFormatter made;
        // The POSIX locale keeps the user's regional and calendar settings from changing how the
        // digits are read or written.
        made.setLocale(platform::Locale::posixLocale());
        // Reading and writing share this zone, so the time does not shift, and UTC has no
        // daylight-saving gap in which a local time would not exist.
        made.setTimeZone(platform::TimeZone::utc());
        made.setDateFormat(kDatePattern);
        return made;
    }();
    const auto parsed = formatter.dateFromString(head);
    // A text that is long enough but not a date gives nothing, unlike a short one, which passes
    // through.
    if (!parsed) return std::nullopt;
    return formatter.stringFromDate(*parsed);
}

const platform::ClassDescription& CoreTransactions::describedClass() {
    using C = CoreTransactions;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTransactions", NSObjectHelper::kSDKLibrary, nullptr)
            .property("transactionSummary", &C::transactionSummary, &C::setTransactionSummary,
                      "CoreTransactionSummary")
            .build();
    return table;
}

}  // namespace trovix
