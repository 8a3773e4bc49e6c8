// Submits one reader read as a sale to the platform and tells the delegate.
//
// The card record (text keys to values) as it is read:
//   - "total", "tax", "tip": doubles in currency units, each made whole
//     cents as MobrelCents rounds them (absent or not a double: 0); total
//     and tax are sent, the tip is not;
//   - "merchant": the merchant's id text;
//   - "type": an integer, the payment method number (none outside the
//     table; not an integer counts as absent);
//   - "origin": a `MobrelTxnOriginObject` (anything else: no origin);
//   - "payment": texts only, of which "track" and "ksn" are sent, with
//     "encrypted" always "dukpt" (a value that is not a text, or no
//     "payment": none of the three);
//   - the currency is always "USD"; other keys are ignored.
//
// `doCardRDRTransaction` keeps the record, the key and the URL (never used:
// requests go to the host of the settings) and returns at once; a step on
// the main queue then takes the record and key of that call, stores the key
// as the session key setting and posts the sale to "/txns". A first
// transaction with an id and no errors reaches the delegate's
// `didCompleteRDRTransaction` with the result object and 3; anything else
// its `didFailRDRTransaction` with 4 and the error texts: the message of
// each error record in order, "Invalid amount" (an amount of no whole
// cents; nothing sent), "Card record has no merchant" (nothing sent), or
// "Request returned no transaction" (no usable transaction and no error
// list). A failure also writes "\n\n Failure >>>>>", the texts and
// "\n\n ******* >>>>>" to the console. Without a delegate the outcome is
// dropped. No card data or key is ever printed.
//
// One shared instance for the process. Any thread may call; the stored
// fields are locked; the delegate is read on the main thread when the
// outcome is delivered.
#pragma once

#include "Mobrel/PublicInterface/MobrelRDRTransMgrDelegate.h"

#include "Platform/Records/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mobrel {

class MobrelError;
class MobrelTxn;

class MobrelRDRTransMgr {
public:
    static MobrelRDRTransMgr& sharedInstance();

    std::shared_ptr<MobrelRDRTransMgrDelegate> delegate() const;
    void setDelegate(std::shared_ptr<MobrelRDRTransMgrDelegate> delegate);

    void doCardRDRTransaction(const platform::Dictionary& withGatewayDict, const std::string& withSessionKey,
                              const std::string& withURL);

    MobrelRDRTransMgr(const MobrelRDRTransMgr&) = delete;
    MobrelRDRTransMgr& operator=(const MobrelRDRTransMgr&) = delete;

private:
    MobrelRDRTransMgr() = default;

    void doFGTransaction(const platform::Dictionary& gatewayDict, const std::string& sessionKey);
    void doCompleteTransactionRequest(bool transSuccess, const std::shared_ptr<MobrelTxn>& txnData,
                                      const std::vector<std::string>& errors);

    mutable std::mutex mutex_;
    std::shared_ptr<MobrelRDRTransMgrDelegate> delegate_;
    platform::Dictionary gatewayDict_;
    std::string sessionKey_;
    std::string hostURL_;
};

}  // namespace mobrel
