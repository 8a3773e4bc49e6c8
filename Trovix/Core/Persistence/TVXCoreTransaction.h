// One row of the store's entity "Transaction" as read from or written to the
// store: the searchable columns copied from a transaction (in plain form; the
// store enciphers and deciphers the protected ones) and, in `transaction`,
// the whole transaction object, restored from its encrypted archive on first
// read.
//
// Values are set and read by attribute name (TVXCoreTransactionAttributes);
// a value set for a name that is no attribute, or of a kind the attribute
// cannot hold, is ignored, and reading such a name gives null. Column kinds:
// texts as text, decimals as their exact text, dates as dates, 16-bit
// integers and flags as numbers, floats as doubles, the card-data record as a
// dictionary, `transaction` as the object.
//
// A row is a snapshot owned by its caller; changing it changes nothing in
// the store. Not locked: one thread at a time.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Records/Decimal.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionID.h"
#include "Trovix/Core/Utilities/TVXPaymentMethods.h"
#include "Trovix/Core/Utilities/TVXPaymentStatuses.h"
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"
#include "Trovix/Core/Utilities/TVXTransactionTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXTransaction;

class TVXCoreTransaction : public platform::Object {
public:
    static const char* entityName() { return "Transaction"; }

    const TVXCoreTransactionID& objectID() const { return objectID_; }
    void setObjectID(TVXCoreTransactionID id) { objectID_ = id; }

    // By attribute name. Setting null clears the attribute.
    platform::Value valueForKey(const std::string& key) const;
    void setValueForKey(const platform::Value& value, const std::string& key);

    // Typed reads of the common attributes.
    std::optional<std::string> textForKey(const std::string& key) const;
    std::optional<platform::Decimal> decimalForKey(const std::string& key) const;
    std::optional<platform::Date> dateForKey(const std::string& key) const;

    std::optional<std::string> internalID() const { return textForKey("internalID"); }
    std::optional<std::string> cardReader() const { return textForKey("cardReader"); }
    std::optional<std::string> instanceClassName() const { return textForKey("instanceClassName"); }
    std::optional<platform::Date> createdDate() const { return dateForKey("createdDate"); }
    std::optional<platform::Date> modifiedDate() const { return dateForKey("modifiedDate"); }

    // Scalar views of the number attributes (0 / NO / 0.0 when unset).
    std::int16_t approvalStatusValue() const;
    void setApprovalStatusValue(std::int16_t v);
    TVXTransactionStatus batchStatusValue() const;
    void setBatchStatusValue(TVXTransactionStatus v);
    TVXTransactionStatus currentStatusValue() const;
    void setCurrentStatusValue(TVXTransactionStatus v);
    TVXTransactionStatus pendingStatusValue() const;
    void setPendingStatusValue(TVXTransactionStatus v);
    TVXPaymentMethod paymentMethodValue() const;
    void setPaymentMethodValue(TVXPaymentMethod v);
    TVXPaymentStatus paymentStatusValue() const;
    void setPaymentStatusValue(TVXPaymentStatus v);
    TVXTransactionType transactionTypeValue() const;
    void setTransactionTypeValue(TVXTransactionType v);
    bool isApprovedValue() const;
    void setIsApprovedValue(bool v);
    float latitudeValue() const;
    void setLatitudeValue(float v);
    float longitudeValue() const;
    void setLongitudeValue(float v);

    // The whole transaction: the object set, or the one restored from the
    // stored archive (nullptr when there is none or it cannot be restored).
    std::shared_ptr<TVXTransaction> transaction() const;
    void setTransaction(std::shared_ptr<TVXTransaction> transaction);
    // Why the stored archive could not be restored; empty when it was, or
    // when no restore has been tried.
    const std::string& restoreError() const { return restoreError_; }
    // The encrypted archive of the transaction: set by the mapper (to be
    // written) or by the store (read lazily by transaction()).
    void setTransactionArchive(std::optional<platform::Bytes> archive);
    const std::optional<platform::Bytes>& transactionArchive() const { return transactionArchive_; }

    // The card-data record: the one set, or the one deciphered from the
    // stored archive; nothing when none or it cannot be deciphered.
    std::optional<platform::Dictionary> encryptedSwipe() const;
    void setEncryptedSwipeArchive(std::optional<platform::Bytes> archive);

    // The attribute values set on the row, by name (`transaction` and a
    // still-enciphered card-data record not among them).
    const platform::Dictionary& values() const { return values_; }

private:
    std::int64_t integerForKey(const std::string& key) const;

    TVXCoreTransactionID objectID_;
    platform::Dictionary values_;
    mutable std::shared_ptr<TVXTransaction> transaction_;
    std::optional<platform::Bytes> transactionArchive_;
    mutable bool restoreTried_ = false;
    mutable std::string restoreError_;
    std::optional<platform::Bytes> encryptedSwipeArchive_;
};

}  // namespace trovix
