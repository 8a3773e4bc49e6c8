/*
 * Turns one card record into a platform sale and reports the outcome to the delegate. The public
 * call stores its arguments and posts a step to the main queue; that step checks the amounts and
 * the merchant, sets the session key, builds the transaction and hands it to the generic request.
 * Refusals made before sending and the answer to a sent request end in the same completion
 * routine, which picks the delegate method.
 */
#include "Mobrel/Requests/MobrelRDRTransMgr.h"

#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/PublicInterface/MobrelTxnOriginObject.h"
#include "Mobrel/Requests/MobrelMaster.h"
#include "Mobrel/Requests/MobrelRequest.h"
#include "Mobrel/Requests/MobrelTransResponseBuilder.h"
#include "Mobrel/Utility/MobrelCents.h"
#include "Mobrel/Utility/MobrelGlobals.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/ConsoleOutput.h"

namespace mobrel {
namespace {

// A double in currency units as whole cents; absent or of another kind: 0.
std::optional<std::int64_t> cents(const platform::Dictionary& record, const std::string& key) {
    const platform::Value* value = record.get(key);
    const double* amount = value ? value->ifDouble() : nullptr;
    // Zero and nothing differ here: a missing amount becomes 0 and the sale goes on, while
    // nothing, which only fromAmount can give, stops it.
    return amount ? MobrelCents::fromAmount(*amount) : std::optional<std::int64_t>(0);
}

std::optional<std::int64_t> integer(const platform::Dictionary& record, const std::string& key) {
    const platform::Value* value = record.get(key);
    if (!value) return std::nullopt;
    if (const auto* number = value->ifSigned()) return *number;
    if (value->ifUnsigned()) return value->toSigned();
    return std::nullopt;
}

// The payment's texts; nothing when it is absent or holds anything else.
std::optional<platform::Dictionary> paymentTexts(const platform::Dictionary& record) {
    const platform::Value* value = record.get("payment");
    const platform::Dictionary* payment = value ? value->ifDictionary() : nullptr;
    if (!payment) return std::nullopt;
    // One entry that is not a text discards the whole dictionary: with a text "track" and a
    // numeric "ksn", neither is sent. An empty dictionary passes.
    for (const auto& [key, entry] : *payment)
        if (!entry.ifText()) return std::nullopt;
    return *payment;
}

std::string listed(const std::vector<std::string>& texts) {
    std::string line = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) line += (i ? ", \"" : "\"") + texts[i] + "\"";
    return line + "]";
}

}  // namespace

MobrelRDRTransMgr& MobrelRDRTransMgr::sharedInstance() {
    // Never deleted, so the bare this held by queued steps and request callbacks stays valid until
    // the process ends.
    static MobrelRDRTransMgr* instance = new MobrelRDRTransMgr();
    return *instance;
}

std::shared_ptr<MobrelRDRTransMgrDelegate> MobrelRDRTransMgr::delegate() const {
    // The caller gets its own reference and uses it after the lock is released, so a delegate may
    // call setDelegate from its callback without deadlocking.
    std::lock_guard lock(mutex_);
    return delegate_;
}

void MobrelRDRTransMgr::setDelegate(std::shared_ptr<MobrelRDRTransMgrDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void MobrelRDRTransMgr::doCardRDRTransaction(const platform::Dictionary& withGatewayDict,
                                             const std::string& withSessionKey, const std::string& withURL) {
    {
        std::lock_guard lock(mutex_);
        gatewayDict_ = withGatewayDict;
        sessionKey_ = withSessionKey;
        hostURL_ = withURL;
    }
    // The step takes this call's record and key, not whatever a later call stores.
    platform::Scheduler::current()->mainQueue().post(
        [this, record = withGatewayDict, key = withSessionKey] { doFGTransaction(record, key); });
}

void MobrelRDRTransMgr::doFGTransaction(const platform::Dictionary& gatewayDict, const std::string& sessionKey) {
    const auto total = cents(gatewayDict, "total");
    const auto tax = cents(gatewayDict, "tax");
    const auto tip = cents(gatewayDict, "tip");  // made cents like the others, never sent
    // The tip is checked too, so a tip that cannot be made cents stops the sale. Both refusals
    // come before the session key setting is changed.
    if (!total || !tax || !tip) return doCompleteTransactionRequest(false, nullptr, {"Invalid amount"});
    const auto merchant = gatewayDict.text("merchant");
    if (!merchant) return doCompleteTransactionRequest(false, nullptr, {"Card record has no merchant"});

    // Must come before create, because the network layer reads the credential from the settings
    // when the request is made; an API key set there takes precedence.
    MobrelGlobals::sharedInstance().setSessionKey(sessionKey);
    auto txn = std::make_shared<MobrelTxn>();
    auto merchantRecord = std::make_shared<MobrelMerchant>();
    merchantRecord->setId(merchant.value());
    txn->setMerchant(merchantRecord);
    auto payment = std::make_shared<MobrelPayment>();
    if (const auto type = integer(gatewayDict, "type")) payment->setMethod(MobrelPaymentMethod::fromRawValue(*type));
    if (const auto texts = paymentTexts(gatewayDict)) {
        payment->setKsn(texts->text("ksn").optional());
        payment->setTrack(texts->text("track").optional());
        payment->setEncrypted("dukpt");
    }
    txn->setPayment(payment);
    txn->setCurrency("USD");
    txn->setType(MobrelTxnType::saleTransaction);
    if (const auto origin = gatewayDict.object<MobrelTxnOriginObject>("origin")) txn->setOrigin(origin.value()->origin());
    txn->setTotal(total);
    txn->setTax(tax);
    txn->setAllowPartial(false);
    txn->setInactive(false);
    txn->setFrozen(false);
    txn->setSignature(true);

    // The request's answer handler holds a reference to the request, so this temporary lives on
    // until the answer arrives.
    MobrelRequest<MobrelTxn>::init(txn)->create(txn, [this](auto txns, auto, auto errors) {
        // A transaction that comes with errors counts as a failure, even with an id. An empty
        // error list without a usable transaction takes the second branch, so that failure carries
        // no texts.
        if (txns && !txns->empty() && txns->front()->id() && (!errors || errors->empty()))
            doCompleteTransactionRequest(true, txns->front(), {});
        else if (errors)
            doCompleteTransactionRequest(false, nullptr, *MobrelMaster::errorTexts(errors));
        else
            doCompleteTransactionRequest(false, nullptr, {"Request returned no transaction"});
    });
}

void MobrelRDRTransMgr::doCompleteTransactionRequest(bool transSuccess, const std::shared_ptr<MobrelTxn>& txnData,
                                                     const std::vector<std::string>& errors) {
    if (transSuccess && txnData) {
        if (const auto target = delegate())
            target->didCompleteRDRTransaction(MobrelTransResponseBuilder::fromTransaction(*txnData), transactionSuccessful);
        // Returns with or without a delegate, so a success never falls through to the failure
        // output.
        return;
    }
    platform::ConsoleOutput::writeLine("\n\n Failure >>>>>");
    platform::ConsoleOutput::writeLine(listed(errors));
    platform::ConsoleOutput::writeLine("\n\n ******* >>>>>");
    if (const auto target = delegate()) target->didFailRDRTransaction(errors, transactionFailed);
}

}  // namespace mobrel
