// The host app's entry to the payment platform: one shared object whose
// operations each do one task against the platform and report through a
// completion handler.
//
// Session and merchant operations (each answers once, except where the
// request sends nothing because its URL does not form):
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
// Transaction listings (each hands the request's three values on unchanged):
//   - `retrieveSubsequentTransactionsFor`: GET "/txns" searching
//     fortxn[equals]=<the transaction's id>;
//   - `retrieveChargebacksFor`: GET "/chargebacks" searching txn[equals]=<id>,
//     the eleven dispute stages but retrieval, and the statuses open, closed
//     and lost.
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
// Keys and passwords never reach the console.
//
// `sharedInstance()` is made on first use and lives until the process ends;
// further instances may be made and share the settings. Main thread: the
// early failures complete on the caller's thread before the call returns,
// every other completion on the main queue.
#pragma once

#include "Mobrel/Utility/MobrelJournal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mobrel {

class MobrelChargeback;
class MobrelResponseDetails;
class MobrelTxn;
class MobrelError;

class MobrelMaster {
public:
    MobrelMaster() = default;
    static MobrelMaster& sharedInstance();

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

    void retrieveSubsequentTransactionsFor(
        const std::string& merchantID, const std::optional<std::string>& sessionKey,
        const std::shared_ptr<MobrelTxn>& originalTransaction,
        std::function<void(Txns, std::shared_ptr<MobrelResponseDetails>, Errors)> completion);
    void retrieveChargebacksFor(const std::shared_ptr<MobrelTxn>& originalTransaction,
                                std::function<void(Chargebacks, std::shared_ptr<MobrelResponseDetails>, Errors)> completion);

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
