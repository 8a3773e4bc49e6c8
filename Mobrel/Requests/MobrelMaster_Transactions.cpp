// The transaction operations of MobrelMaster: keyed sale, signature,
// listings, refund and chargebacks.
#include "Mobrel/Requests/MobrelMaster.h"

#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/DataObjects/MobrelTxnData.h"
#include "Mobrel/Requests/MobrelRequest.h"
#include "Mobrel/Requests/MobrelSearchParameter.h"
#include "Mobrel/Utility/MobrelCents.h"
#include "Mobrel/Utility/MobrelGlobals.h"

#include "Platform/Text/IcuSupport.h"

#include <unicode/regex.h>

#include <charconv>

namespace mobrel {
namespace {

using Function = MobrelSearchParameter::MobrelSearchFunction;

// The value of one "in" search term: names parted by commas, without blanks. The two literals join
// into one text, so the first must keep its closing comma.
constexpr const char* kChargebackCycles =
    "first,arbitration,reversal,representment,preArbitration,arbitrationLost,arbitrationSplit,arbitrationWon,"
    "issuerAcceptPreArbitration,issuerDeclinedPreArbitration,responseToIssuerPreArbitration";

std::shared_ptr<MobrelMerchant> merchantWithID(const std::string& id) {
    auto merchant = std::make_shared<MobrelMerchant>();
    merchant->setId(id);
    return merchant;
}

// White space around other punctuation shrinks to the mark and at most one
// white-space character after it.
std::string cleanedName(const std::string& name) {
    // ICU reports errors through status, and a call that receives a failed status does nothing.
    // Each step is therefore tested, and a failure hands back the name unchanged, so a sale does
    // not fail over the clean-up.
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to its input, so the input must outlive it.
    const icu::UnicodeString input = platform::icusupport::unicode(name);
    icu::RegexMatcher matcher(icu::UnicodeString(u"\\s*(\\p{Po}\\s?)\\s*"), input, 0, status);
    if (U_FAILURE(status)) return name;
    // "$1" puts back the mark with the one white-space character caught after it, if there was
    // one: "Smith ,  John" becomes "Smith, John", while "Smith,John" stays as it is. Hyphens
    // belong to another Unicode class and are not touched.
    const icu::UnicodeString cleaned = matcher.replaceAll(icu::UnicodeString(u"$1"), status);
    if (U_FAILURE(status)) return name;
    return platform::icusupport::utf8(cleaned);
}

std::vector<std::string> blankSeparatedPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // A run of blanks gives empty stretches, which are dropped: "Ann  Lee" gives "Ann" and "Lee".
    // Once no blank is left, end is the text's size, so start moves beyond it and the loop ends.
    // Only the blank itself splits; a tab stays inside a piece.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// An optional sign, then digits only, within the 64-bit range.
std::optional<std::int64_t> integerText(const std::string& text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // from_chars takes a minus but no plus, so the sign is stripped and only a minus put back:
    // "+42" is read as "42". A second sign, as in "+-5", has already failed the digit test.
    const std::string number = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits alone can still overflow: 9223372036854775808, one above the largest value, gives an
    // error and so no result.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// What is wrong with the original's id as one search term, if anything: no
// id ("Transaction has no valid id"), or one that would not name one
// transaction ("Invalid resource id", as the request refuses it).
std::optional<std::vector<MobrelError>> refusedID(const std::optional<std::string>& id) {
    // The result fits a listing's error argument as it is. nullopt tells the caller that the id is
    // present and can go into a search term.
    if (!id) return std::vector{MobrelError::requestError(std::nullopt, 1, "Transaction has no valid id")};
    if (!MobrelRequest<MobrelTxn>::isSafeID(*id) || id->find_first_of("&=[]") != std::string::npos)
        return std::vector{MobrelError::invalidResourceID()};
    return std::nullopt;
}

}  // namespace

MobrelMaster::ErrorTexts MobrelMaster::errorTexts(const std::optional<std::vector<MobrelError>>& errors) {
    // nullopt stands for no error list at all; an empty result means that a list came but held no
    // message.
    if (!errors) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& error : *errors)
        if (error.message()) texts.push_back(*error.message());
    return texts;
}

void MobrelMaster::processTransaction(
    const std::string& merchantID, const std::optional<std::string>& sessionKey, std::optional<double> amount,
    std::optional<double> taxPercent, std::optional<std::int64_t> /*tipPercent*/, std::optional<double> /*tipAmt*/,
    std::optional<double> calcTotAmt, const std::optional<std::string>& ccName, const std::optional<std::string>& ccNumber,
    std::optional<MobrelCCType> ccCardType, const std::optional<std::string>& ccCVV,
    const std::optional<std::string>& ccExp, const std::optional<std::string>& zip,
    std::function<void(bool success, std::optional<std::string> transactionID, ErrorTexts errors)> completion) {
    // Captures completion by reference, so it may only be used before completion is moved into the
    // request's handler below.
    const auto fail = [&] {
        if (completion) completion(false, std::nullopt, std::nullopt);
    };
    // The refusals all come before setSessionKey, so a refused sale leaves the shared settings as
    // they were.
    if (!sessionKey || !ccExp || !ccCVV || !ccNumber || !ccName || !amount || merchantID.empty()) return fail();
    const auto pieces = blankSeparatedPieces(cleanedName(*ccName));
    if (pieces.empty()) return fail();
    std::optional<std::int64_t> total, tax;
    // The assignment inside the condition runs only when the app gave a value: a missing one stays
    // null, and one that cannot be turned into cents stops the sale. taxPercent is a plain factor:
    // amount 20 with 0.07 gives 1.40, sent as 140. The amount itself is not sent; it only feeds
    // the tax.
    if (calcTotAmt && !(total = MobrelCents::fromAmount(*calcTotAmt))) return fail();
    if (taxPercent && !(tax = MobrelCents::fromProduct(*amount, *taxPercent))) return fail();

    // The key is not passed to the request; configureURLSession reads it from these shared
    // settings when it builds the headers, so it has to be stored before create. It stays in place
    // for later requests.
    MobrelGlobals::sharedInstance().setSessionKey(sessionKey);
    auto txn = std::make_shared<MobrelTxn>();
    txn->setMerchant(merchantWithID(merchantID));
    txn->setFirst(pieces.front());
    txn->setMiddle(std::string());
    std::string last;
    // The pieces after the first all go into the last name: "Anna Maria van Dyk" gives first
    // "Anna" and last "Maria van Dyk". A single word leaves last empty.
    for (std::size_t i = 1; i < pieces.size(); ++i) last += (i > 1 ? " " : "") + pieces[i];
    txn->setLast(last);

    auto payment = std::make_shared<MobrelPayment>();
    payment->setCvv(integerText(*ccCVV));
    payment->setNumber(*ccNumber);
    // The raw number is carried over from one enumeration to the other, so the numbering of
    // MobrelCCType and MobrelPaymentMethod has to stay in step.
    if (ccCardType) payment->setMethod(MobrelPaymentMethod::fromRawValue(ccCardType->rawValue()));
    payment->setRouting("0");
    txn->setPayment(payment);
    if (zip) txn->setZip(*zip);
    txn->setExpiration(*ccExp);
    txn->setCurrency("USD");
    txn->setType(MobrelTxnType::saleTransaction);
    txn->setOrigin(MobrelTxnOrigin::creditCardTerminal);
    txn->setTotal(total);
    txn->setTax(tax);
    txn->setAllowPartial(false);
    txn->setInactive(false);
    txn->setFrozen(false);
    txn->setSignature(true);

    MobrelRequest<MobrelTxn>::init(txn)->create(txn, [completion = std::move(completion)](auto txns, auto, auto errors) {
        if (!completion) return;
        // The emptiness test has to come before front(). A record with an id is no success when
        // errors came with it; the app then gets the messages and no id.
        if (txns && !txns->empty() && txns->front()->id() && (!errors || errors->empty()))
            completion(true, txns->front()->id(), std::nullopt);
        else
            completion(false, std::nullopt, errorTexts(errors));
    });
}

void MobrelMaster::addSignatureToTransaction(const std::optional<std::string>& transactionID,
                                             const std::optional<std::string>& signatureBase64Enc,
                                             const std::optional<std::string>& sessionKey,
                                             std::function<void(bool success, ErrorTexts errors)> completion) {
    if (!transactionID || transactionID->empty() || !signatureBase64Enc || signatureBase64Enc->empty() || !sessionKey) {
        if (completion) completion(false, std::nullopt);
        return;
    }
    MobrelGlobals::sharedInstance().setSessionKey(sessionKey);
    auto data = std::make_shared<MobrelTxnData>();
    data->setSignature(*signatureBase64Enc);
    auto txn = std::make_shared<MobrelTxn>();
    txn->setId(*transactionID);
    // The nested transaction carries only its id, which makes the new record point at the existing
    // sale.
    data->setTxn(txn);
    MobrelRequest<MobrelTxnData>::init(data)->create(data, [completion = std::move(completion)](auto records, auto,
                                                                                                   auto errors) {
        if (!completion) return;
        if (records && !records->empty() && (!errors || errors->empty()))
            completion(true, std::nullopt);
        else
            completion(false, errorTexts(errors));
    });
}

// No key is stored here or in the other listings; they run with the credential already in the
// settings.
void MobrelMaster::retrieveTransactionsFor(const std::string& merchantID, std::int64_t onPage,
                                           std::int64_t recordsPerPage, Listing<MobrelTxn> completion) {
    auto txn = std::make_shared<MobrelTxn>();
    txn->setMerchant(merchantWithID(merchantID));
    auto request = MobrelRequest<MobrelTxn>::init(txn);
    request->setPageNumber(onPage);
    request->setPageLimit(recordsPerPage);
    request->addPropertyExpansion({"payment"});
    request->addPropertyExpansion({"fortxn"});
    request->load(std::move(completion));
}

void MobrelMaster::processRefund(
    const std::string& merchantID, const std::optional<std::string>& sessionKey, std::optional<double> refundAmount,
    const std::shared_ptr<MobrelTxn>& originalTransaction,
    std::function<void(bool success, std::shared_ptr<MobrelTxn> refund, ErrorTexts errors)> completion) {
    std::optional<std::int64_t> total;
    // The conversion stands last in the condition, so it runs only once key and merchant id are
    // present; a missing amount goes on with total null. checkTXNRefundEligible is not called on
    // this path.
    if (!sessionKey || merchantID.empty() || (refundAmount && !(total = MobrelCents::fromAmount(*refundAmount)))) {
        if (completion) completion(false, nullptr, std::nullopt);
        return;
    }
    MobrelGlobals::sharedInstance().setSessionKey(sessionKey);
    auto txn = std::make_shared<MobrelTxn>();
    txn->setMerchant(merchantWithID(merchantID));
    txn->setType(MobrelTxnType::refundTransaction);
    txn->setFortxn(originalTransaction);
    txn->setTotal(total);
    MobrelRequest<MobrelTxn>::init(txn)->create(txn, [completion = std::move(completion)](auto txns, auto, auto errors) {
        if (!completion) return;
        if (txns && !txns->empty() && txns->front()->id() && (!errors || errors->empty()))
            completion(true, txns->front(), std::nullopt);
        else
            completion(false, nullptr, errorTexts(errors));
    });
}

void MobrelMaster::retrieveSubsequentTransactionsFor(const std::string& merchantID,
                                                     const std::optional<std::string>& /*sessionKey*/,
                                                     const std::shared_ptr<MobrelTxn>& originalTransaction,
                                                     Listing<MobrelTxn> completion) {
    // A null original and one without an id both end as nullopt, so refusedID answers them alike.
    const auto id = originalTransaction ? originalTransaction->id() : std::nullopt;
    if (auto refused = refusedID(id)) {
        if (completion) completion(std::nullopt, nullptr, std::move(refused));
        return;
    }
    auto txn = std::make_shared<MobrelTxn>();
    txn->setMerchant(merchantWithID(merchantID));
    txn->setFortxn(originalTransaction);
    auto request = MobrelRequest<MobrelTxn>::init(txn);
    // Dereferencing id is allowed because refusedID has already turned away a missing one.
    request->addSearchParameter(MobrelSearchParameter("fortxn", Function::equals, *id));
    request->load(std::move(completion));
}

void MobrelMaster::retrieveChargebacksFor(const std::shared_ptr<MobrelTxn>& originalTransaction,
                                          Listing<MobrelChargeback> completion) {
    const auto id = originalTransaction ? originalTransaction->id() : std::nullopt;
    if (auto refused = refusedID(id)) {
        if (completion) completion(std::nullopt, nullptr, std::move(refused));
        return;
    }
    auto request = MobrelRequest<MobrelChargeback>::init(std::make_shared<MobrelChargeback>());
    request->addSearchParameter(MobrelSearchParameter("txn", Function::equals, *id));
    request->addSearchParameter(MobrelSearchParameter("cycle", Function::in, kChargebackCycles));
    // doCheckActiveChargebacks looks only at whether this search returned a record, so a change to
    // the cycles or statuses listed here also changes which transactions count as refundable.
    request->addSearchParameter(MobrelSearchParameter("status", Function::in, "open,closed,lost"));
    request->load(std::move(completion));
}

}  // namespace mobrel
