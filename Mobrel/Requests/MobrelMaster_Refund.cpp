// Refund eligibility: the checks on a transaction and its chargebacks before
// a refund is sent.
#include "Mobrel/Requests/MobrelMaster.h"

#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelError.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/Requests/MobrelRequest.h"
#include "Mobrel/Requests/MobrelSearchParameter.h"

#include "Platform/Logging/ConsoleOutput.h"

#include <charconv>
#include <string_view>

namespace mobrel {

namespace {

void marker(std::string_view step) { platform::ConsoleOutput::writeLine(step); }

// The shortest text that reads back as the same number, with ".0" when it
// shows neither a decimal point nor an exponent.
std::string amountText(double amount) {
    // Without a format argument to_chars picks the shorter of plain and scientific notation, so
    // 12.5 gives "12.5" but 100000 gives "1e+05". A failed conversion leaves an empty text.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 100.0 comes out as "100" and becomes "100.0". The search for a digit keeps "inf" and "nan"
    // as they are.
    if (text.find_first_of(".eE") == std::string::npos && text.find_first_of("0123456789") != std::string::npos)
        text += ".0";
    return text;
}

template <class Enumeration>
std::string rawText(const std::optional<Enumeration>& value) {
    return value ? std::to_string(value->rawValue()) : std::string("nil");
}

bool isRefund(const MobrelTxn& txn) {
    return txn.type() == MobrelTxnType::refundTransaction || txn.type() == MobrelTxnType::eCheckRefundTransaction;
}

// All the conditions must hold, and a missing imported flag counts as not imported, so such a
// refund still blocks. A pending refund without a batch does not count here, but doCalcRefundedAmt
// can still add it.
bool isPendingRefund(const MobrelTxn& txn) {
    return isRefund(txn) && txn.status() == MobrelTxnStatus::pending && txn.batch() && !txn.imported().value_or(false);
}

}  // namespace

void MobrelMaster::checkTXNRefundEligible(const std::string& sessionKey, const std::shared_ptr<MobrelTxn>& originalTxn,
                                          std::function<void(bool eligible)> completion) {
    // Holds completion by reference, which is enough because it is used only before this call
    // returns. The callbacks below can run later and therefore carry their own copy.
    const auto answer = [&completion](bool eligible) {
        if (completion) completion(eligible);
    };
    journal("Starting checkTXNRefundEligible");
    marker("Step 1");
    if (sessionKey.empty()) {
        marker("Step 2");
        journal("Failed SessionKey is Empty");
        return answer(false);
    }
    // A null transaction gives no type, and no type differs from each of the three allowed ones,
    // so it is refused here. The code below may therefore use originalTxn without a null test.
    const auto& type = originalTxn ? originalTxn->type() : std::nullopt;
    if (type != MobrelTxnType::saleTransaction && type != MobrelTxnType::captureTransaction &&
        type != MobrelTxnType::echeckSaleTransaction) {
        marker("Step 3");
        journal("Failed Transaction Type: " + rawText(type));
        return answer(false);
    }
    const auto& status = originalTxn->status();
    if (status != MobrelTxnStatus::captured && status != MobrelTxnStatus::settled) {
        marker("Step 4");
        journal("Failed Transaction Status: " + rawText(status));
        return answer(false);
    }
    // The listings need both ids; without them nothing is asked.
    if (!originalTxn->id()) {
        journal("Failed Transaction ID is Empty");
        return answer(false);
    }
    // doCheckPendingRefund dereferences both the merchant and its id without a test, so this check
    // has to stay ahead of it.
    if (!originalTxn->merchant() || !originalTxn->merchant()->id()) {
        journal("Failed Merchant ID is Empty");
        return answer(false);
    }
    // The order matters: this query fills checkRefundTxn_, which checkAmounts sums at the end of
    // the chain for a sale or capture. The captured originalTxn keeps the transaction alive until
    // the answers arrive.
    doCheckPendingRefund(sessionKey, originalTxn, [this, sessionKey, originalTxn, completion](bool pending) {
        marker("Step 6");
        if (pending) {
            marker("Step 7");
            journal("Failed: Pending Refunds");
            if (completion) completion(false);
            return;
        }
        marker("Step 8");
        journal("Starting: doCheckActiveChargebacks");
        doCheckActiveChargebacks(sessionKey, originalTxn, [this, originalTxn, completion](bool active) {
            marker("Step 9");
            if (active) {
                marker("Step 10");
                journal("Failed: Active Chargebacks");
                if (completion) completion(false);
                return;
            }
            marker("Step 11");
            checkAmounts(originalTxn, completion);
        });
    });
}

void MobrelMaster::doCheckPendingRefund(const std::string& sessionKey, const std::shared_ptr<MobrelTxn>& forTxn,
                                        std::function<void(bool stop)> completion) {
    journal("Starting: doCheckPendingRefund");
    marker("Step 5");
    marker("Step 5--");
    // An id that retrieveSubsequentTransactionsFor refuses comes back as an error list before the
    // call returns, so the whole check can end in false while checkTXNRefundEligible is still
    // running.
    retrieveSubsequentTransactionsFor(
        *forTxn->merchant()->id(), sessionKey, forTxn, [this, completion = std::move(completion)](Txns txns, auto, Errors errors) {
            marker("Step 5A");
            // Tested before the list, so an answer that holds both errors and transactions still
            // stops the refund.
            if (errors) {
                marker("Step 5B");
                journal("Failed: Errors checking Pending");
                return completion(true);
            }
            marker("Step 5C");
            if (!txns) {
                marker("Step 5G");
                return completion(false);
            }
            marker("Step 5D");
            // Stored before the scan, because checkAmounts later needs the transactions themselves
            // and not just the outcome of the scan.
            checkRefundTxn_ = std::move(*txns);
            for (const auto& txn : checkRefundTxn_) {
                if (txn && isPendingRefund(*txn)) {
                    marker("Step 5E");
                    journal("Failed: Found Pending Refunds");
                    return completion(true);
                }
            }
            marker("Step 5F");
            completion(false);
        });
}

void MobrelMaster::doCheckActiveChargebacks(const std::string&, const std::shared_ptr<MobrelTxn>& forTxn,
                                            std::function<void(bool stop)> completion) {
    marker("Step 8A");
    // The errors of this answer are not looked at: a failed query counts as no chargeback.
    retrieveChargebacksFor(forTxn, [this, completion = std::move(completion)](Chargebacks chargebacks, auto, auto) {
        marker("Step 8B");
        if (!chargebacks) {
            marker("Step 8F");
            return completion(false);
        }
        marker("Step 8C");
        if (chargebacks->empty()) {
            marker("Step 8E");
            return completion(false);
        }
        marker("Step 8D");
        journal("Failed: Found Active Chargebacks");
        completion(true);
    });
}

// The refunded values are in cents: 1250 and 300 add up to 12.5 + 3.0 = 15.5. The batch and
// imported flags play no part, so the sum takes in pending refunds that isPendingRefund let pass.
// An empty list gives 0.
double MobrelMaster::doCalcRefundedAmt() const {
    double refunded = 0.0;
    for (const auto& txn : checkRefundTxn_)
        if (txn && isRefund(*txn) && txn->status() == MobrelTxnStatus::pending && txn->refunded())
            refunded += static_cast<double>(*txn->refunded()) / 100.0;
    return refunded;
}

// Last link of the chain, reached once neither query has stopped it. A sale or capture is measured
// against the refunds in checkRefundTxn_, an eCheck sale against its own refunded value.
void MobrelMaster::checkAmounts(const std::shared_ptr<MobrelTxn>& txn, const std::function<void(bool)>& completion) const {
    const auto answer = [&completion](bool eligible) {
        if (completion) completion(eligible);
    };
    const auto type = txn->type();
    if (type == MobrelTxnType::saleTransaction || type == MobrelTxnType::captureTransaction) {
        marker("Step 12");
        if (!txn->approved()) {
            marker("Step 16");
            journal("Failed: Approved is Empty");
            return answer(false);
        }
        marker("Step 13");
        const double approved = static_cast<double>(*txn->approved()) / 100.0;
        const double refunded = doCalcRefundedAmt();
        // Strictly greater, so equal amounts are refused: 5000 approved cents against refunds of
        // 5000 give 50.0 > 50.0, which is false, while refunds of 4999 still pass.
        if (approved > refunded) {
            marker("Step 15");
            journal("Ok: Refunded " + amountText(refunded) + " < Approved " + amountText(approved));
            return answer(true);
        }
        marker("Step 14");
        journal("Failed: Refunded " + amountText(refunded) + " >= Approved " + amountText(approved));
        return answer(false);
    }
    if (type == MobrelTxnType::echeckSaleTransaction) {
        marker("Step 17");
        if (!txn->approved()) {
            marker("Step 23");
            journal("Failed: Approved is Empty");
            return answer(false);
        }
        marker("Step 18");
        // A missing refunded value counts as nothing refunded and answers yes without comparing
        // amounts.
        if (!txn->refunded()) {
            marker("Step 22");
            return answer(true);
        }
        marker("Step 19");
        const double refunded = static_cast<double>(*txn->refunded()) / 100.0;
        const double approved = static_cast<double>(*txn->approved()) / 100.0;
        if (refunded < approved) {
            marker("Step 20");
            return answer(true);
        }
        marker("Step 21");
        journal("Failed: Refunded " + amountText(refunded) + " >= Approved " + amountText(approved));
        return answer(false);
    }
    // checkTXNRefundEligible lets only the three types handled above through, so from there this
    // is reached only if the shared transaction changed its type while the queries ran. It still
    // answers, so the app is not left waiting.
    marker("Step 24");
    journal("Failed: Not a valid type");
    answer(false);
}

}  // namespace mobrel
