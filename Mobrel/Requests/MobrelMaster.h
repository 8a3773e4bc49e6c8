// The host app's entry to the payment platform: one shared object whose
// operations each do one task against the platform and report through a
// completion handler.
//
// Every operation answers once. One whose request cannot go out (a URL
// that does not form) answers with the request's error (MobrelRequest.h);
// one whose sale or refund went out and got no answer hands on the
// "Outcome unknown" text: the platform may have taken it.
//
// Session and merchant operations:
//   - `validateLoginCredentials`: an empty user name or password fails at
//     once (false, no key) and changes nothing; else the session key setting
//     becomes the empty text and the login is posted to "/sessions"; a
//     session with a "key" gives true and that key, anything else false. The
//     new key is handed to the app, not stored.
//   - `verifySessionKey`: an empty key fails at once; so does a key holding
//     "&", "=", "[" or "]", which would add terms to the search (nothing
//     sent, the setting unchanged). Else the key is stored and the sessions
//     are searched with key[equals]=<encoded key>; any session found gives
//     true.
//   - `getMerchantId`: an empty key fails at once; else the key is stored and
//     the active merchants are loaded with their entity expanded; the first
//     merchant gives true, its id and its name (the "dba" when not empty,
//     else the entity's name, else the "dba" as it is); no merchant, or a
//     first one without an id, gives false.
//
// Transaction operations (MobrelMaster_Transactions.cpp):
//   - `processTransaction`: a keyed card sale. Without sessionKey, ccExp,
//     ccCVV, ccNumber, ccName or amount, with an empty merchantID, a name of
//     no word, or an amount (calcTotAmt, amount x taxPercent) that makes no
//     whole number of cents, it fails at once (false, no id, no texts) and
//     changes nothing. Else the key is stored and a sale is posted to
//     "/txns": the name cleaned around punctuation and split at blanks into
//     "first" and "last" ("middle" empty), the CVV as an integer (left out
//     when it is none), the card brand as the payment method, "routing" "0",
//     "USD", "total" from calcTotAmt and "tax" from amount x taxPercent in
//     cents (each null when not given), tip arguments unused.
//   - `addSignatureToTransaction`: an empty id or signature, or no key, fails
//     at once; else the key is stored (the empty one too) and {"txn": id,
//     "signature": text} is posted to "/txnDatas".
//   - `retrieveTransactionsFor`: one page of transactions with their payment
//     and original transaction expanded (the merchant id is not sent).
//   - `processRefund`: no key or an empty merchantID fails at once, as does
//     an amount of no whole cents; else the key is stored and a refund
//     ("type" 5, "fortxn" the original's id, "total" in cents or null) is
//     posted to "/txns".
//   - `retrieveSubsequentTransactionsFor`, `retrieveChargebacksFor`: the
//     transactions that name the given one as "fortxn", and its disputes;
//     an original without an id gets one error {severity 1, "Transaction
//     has no valid id"} at once; one whose id holds "&", "=", "[" or "]",
//     or that the request would refuse, gets "Invalid resource id" at once.
// Cents: see MobrelCents. The sale, the signature and the refund succeed on
// a first record (with an id, for the sale and the refund) and no errors;
// else they hand on the message of each error record, in order (none
// without an error list). The listings hand on what the request gives.
//
// Refund eligibility (`checkTXNRefundEligible`, MobrelMaster_Refund.cpp): a
// chain of checks that answers one flag, with a journal entry and a bare
// "Step <n>" line on the console at each step: the session key must not be
// empty (it is only tested, never stored or sent: the queries carry the
// credential of the settings); the transaction must be a sale, capture or
// eCheck sale, captured or settled, with its own id and its merchant's id;
// no pending refund among the transactions that followed it (a failed query
// refuses); no open chargeback (a failed chargeback query counts as none);
// and, for a sale or capture, the approved amount above the pending refunds
// summed (for an eCheck sale, above its own refunded amount).
// `checkRefundTxn` keeps the list of the last subsequent-transaction answer
// that held one; overlapping checks share it. An instance must outlive the
// checks it runs (the shared instance always does).
//
// Keys, passwords, card numbers and security codes never reach the console.
//
// `sharedInstance()` is made on first use and lives until the process ends;
// further instances may be made and share the settings. Main thread: the
// early failures complete on the caller's thread before the call returns,
// every other completion on the main queue.
#pragma once

#include "Mobrel/PublicInterface/MobrelCCType.h"
#include "Mobrel/Utility/MobrelJournal.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mobrel {

class MobrelChargeback;
class MobrelError;
class MobrelResponseDetails;
class MobrelTxn;

class MobrelMaster {
public:
    MobrelMaster() = default;
    static MobrelMaster& sharedInstance();

    // "<MobrelMaster: 0x…>": the class name and the instance's address in
    // hex, which heads each journal entry the instance writes.
    std::string description() const;

    const MobrelJournal& mobrelJournal() const { return mobrelJournal_; }

    void validateLoginCredentials(const std::string& userName, const std::string& password,
                                  std::function<void(bool success, std::optional<std::string> sessionKey)> completion);
    void verifySessionKey(const std::string& sessionKey, std::function<void(bool known)> completion);
    void getMerchantId(const std::string& sessionKey,
                       std::function<void(bool success, std::optional<std::string> merchantId,
                                          std::optional<std::string> merchantName)>
                           completion);

    using Txns = std::optional<std::vector<std::shared_ptr<MobrelTxn>>>;
    using Chargebacks = std::optional<std::vector<std::shared_ptr<MobrelChargeback>>>;
    using Errors = std::optional<std::vector<MobrelError>>;
    using ErrorTexts = std::optional<std::vector<std::string>>;
    template <class Model>
    using Listing = std::function<void(std::optional<std::vector<std::shared_ptr<Model>>>,
                                       std::shared_ptr<MobrelResponseDetails>, std::optional<std::vector<MobrelError>>)>;

    void processTransaction(const std::string& merchantID, const std::optional<std::string>& sessionKey,
                            std::optional<double> amount, std::optional<double> taxPercent,
                            std::optional<std::int64_t> tipPercent, std::optional<double> tipAmt,
                            std::optional<double> calcTotAmt, const std::optional<std::string>& ccName,
                            const std::optional<std::string>& ccNumber, std::optional<MobrelCCType> ccCardType,
                            const std::optional<std::string>& ccCVV, const std::optional<std::string>& ccExp,
                            const std::optional<std::string>& zip,
                            std::function<void(bool success, std::optional<std::string> transactionID, ErrorTexts errors)>
                                completion);
    void addSignatureToTransaction(const std::optional<std::string>& transactionID,
                                   const std::optional<std::string>& signatureBase64Enc,
                                   const std::optional<std::string>& sessionKey,
                                   std::function<void(bool success, ErrorTexts errors)> completion);
    void retrieveTransactionsFor(const std::string& merchantID, std::int64_t onPage, std::int64_t recordsPerPage,
                                 Listing<MobrelTxn> completion);
    void processRefund(const std::string& merchantID, const std::optional<std::string>& sessionKey,
                       std::optional<double> refundAmount, const std::shared_ptr<MobrelTxn>& originalTransaction,
                       std::function<void(bool success, std::shared_ptr<MobrelTxn> refund, ErrorTexts errors)> completion);
    void retrieveSubsequentTransactionsFor(const std::string& merchantID, const std::optional<std::string>& sessionKey,
                                           const std::shared_ptr<MobrelTxn>& originalTransaction,
                                           Listing<MobrelTxn> completion);
    void retrieveChargebacksFor(const std::shared_ptr<MobrelTxn>& originalTransaction,
                                Listing<MobrelChargeback> completion);

    // The message of each error record, in order, skipping those without
    // one; nothing without a list.
    static ErrorTexts errorTexts(const std::optional<std::vector<MobrelError>>& errors);

    void checkTXNRefundEligible(const std::string& sessionKey, const std::shared_ptr<MobrelTxn>& originalTxn,
                                std::function<void(bool eligible)> completion);
    const std::vector<std::shared_ptr<MobrelTxn>>& checkRefundTxn() const { return checkRefundTxn_; }

private:
    // Stop (true) when a pending refund exists or the query reported errors.
    void doCheckPendingRefund(const std::string& sessionKey, const std::shared_ptr<MobrelTxn>& forTxn,
                              std::function<void(bool stop)> completion);
    // Stop (true) when an open chargeback exists.
    void doCheckActiveChargebacks(const std::string& sessionKey, const std::shared_ptr<MobrelTxn>& forTxn,
                                  std::function<void(bool stop)> completion);
    // The pending refunds of `checkRefundTxn`, in currency units.
    double doCalcRefundedAmt() const;
    void checkAmounts(const std::shared_ptr<MobrelTxn>& txn, const std::function<void(bool)>& completion) const;
    void journal(std::string_view message) const { mobrelJournal_.logToConsole(*this, message); }

    std::vector<std::shared_ptr<MobrelTxn>> checkRefundTxn_;
    const MobrelJournal& mobrelJournal_ = MobrelJournal::sharedInstance();
};

}  // namespace mobrel
