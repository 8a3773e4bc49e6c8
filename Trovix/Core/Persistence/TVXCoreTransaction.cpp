/*
 * Keeps a row's columns in one dictionary keyed by attribute name, apart from the whole
 * transaction and a card-data record that is still enciphered. Access by name looks up the
 * attribute first, and on writing converts the value to the form its type is kept in. The scalar
 * accessors use the same dictionary directly under fixed names, so their setters must store that
 * same form themselves. A transaction is restored from its archive on first read, and the outcome
 * is remembered until the object or the archive is replaced.
 */
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"

#include "Trovix/Core/Persistence/TVXCipherDictionaryTransformer.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"

namespace trovix {

namespace {

using Type = TVXCoreTransactionAttributes::Type;

// The value as the attribute keeps it; nothing when the attribute cannot
// hold a value of that kind.
std::optional<platform::Value> normalised(Type type, const platform::Value& v) {
    switch (type) {
        case Type::Text:
        case Type::CipherText:
            if (v.ifText()) return v;
            return std::nullopt;
        case Type::Decimal:
            // Text, whole numbers and doubles all end as the Decimal's text, so decimalForKey()
            // has one form to parse: the integer 12 is kept as text, not as a number.
            if (auto t = v.ifText()) return platform::Value(platform::Decimal::fromString(*t).toString());
            if (auto s = v.toSigned()) return platform::Value(platform::Decimal(*s).toString());
            if (auto d = v.ifDouble()) return platform::Value(platform::Decimal::fromDouble(*d).toString());
            return std::nullopt;
        case Type::Date:
            if (v.ifDate()) return v;
            return std::nullopt;
        case Type::Integer16:
            if (auto b = v.ifBool()) return platform::Value(static_cast<long long>(*b));
            if (auto s = v.toSigned()) return platform::Value(static_cast<long long>(*s));
            // An unsigned value that gets this far is narrowed to 16 bits, so 65535 is kept as -1.
            if (auto u = v.ifUnsigned()) return platform::Value(static_cast<long long>(static_cast<std::int16_t>(*u)));
            return std::nullopt;
        case Type::Boolean:
            if (v.ifBool()) return v;
            // Any whole number but 0 counts as true, so both 2 and -1 become true.
            if (auto s = v.toSigned()) return platform::Value(*s != 0);
            return std::nullopt;
        case Type::Float:
            // Goes through float, so the stored double carries single precision only: 0.1 is kept
            // as about 0.10000000149.
            if (auto d = v.toDouble()) return platform::Value(static_cast<double>(static_cast<float>(*d)));
            return std::nullopt;
        case Type::CipherDictionary:
            if (v.ifDictionary()) return v;
            return std::nullopt;
        case Type::CipherArchive: return std::nullopt;  // set through setTransaction
    }
    return std::nullopt;
}

}  // namespace

platform::Value TVXCoreTransaction::valueForKey(const std::string& key) const {
    auto attribute = TVXCoreTransactionAttributes::named(key);
    if (!attribute) return {};
    if (attribute->type == Type::CipherArchive) return platform::Value(transaction());
    if (attribute->type == Type::CipherDictionary) {
        auto record = encryptedSwipe();
        return record ? platform::Value(*record) : platform::Value();
    }
    const platform::Value* v = values_.get(key);
    return v ? *v : platform::Value();
}

void TVXCoreTransaction::setValueForKey(const platform::Value& value, const std::string& key) {
    auto attribute = TVXCoreTransactionAttributes::named(key);
    if (!attribute) return;
    // Null drops both the object and its archive; a value that is no TVXTransaction leaves both as
    // they were.
    if (attribute->type == Type::CipherArchive) {
        if (value.isNull()) {
            setTransaction(nullptr);
        } else if (auto t = value.objectAs<TVXTransaction>()) {
            setTransaction(std::move(t));
        }
        return;
    }
    // Without this, clearing the column with null would let encryptedSwipe() fall back to the
    // earlier archive.
    if (attribute->type == Type::CipherDictionary) encryptedSwipeArchive_.reset();
    if (value.isNull()) {
        values_.remove(key);
        return;
    }
    // A value that cannot be converted leaves the entry in values_ as it was.
    if (auto kept = normalised(attribute->type, value)) values_.set(key, std::move(*kept));
}

std::optional<std::string> TVXCoreTransaction::textForKey(const std::string& key) const {
    // Reads without looking up the attribute's type, so a decimal column comes back here as its
    // stored text.
    return values_.text(key).optional();
}

std::optional<platform::Decimal> TVXCoreTransaction::decimalForKey(const std::string& key) const {
    auto attribute = TVXCoreTransactionAttributes::named(key);
    // The type check keeps the content of a plain text column from being parsed as a number.
    if (!attribute || attribute->type != Type::Decimal) return std::nullopt;
    auto text = values_.text(key);
    if (!text) return std::nullopt;
    return platform::Decimal::fromString(text.value());
}

std::optional<platform::Date> TVXCoreTransaction::dateForKey(const std::string& key) const {
    return values_.date(key).optional();
}

std::int64_t TVXCoreTransaction::integerForKey(const std::string& key) const {
    // A missing number reads as 0, which the enumeration getters then return as the enumeration's
    // zero value.
    return values_.signedInteger(key).valueOr(0);
}

namespace {
template <class E>
E enumFrom16(std::int64_t stored) {
    // Read as a 16-bit value, then given as the unsigned enumeration.
    return static_cast<E>(static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(stored))));
}
// Values from 0 to 32767 come back unchanged through enumFrom16(). Above that the sign bit is set:
// 40000 is stored as -25536 and is widened with its sign on reading.
template <class E>
platform::Value enumTo16(E v) {
    return platform::Value(static_cast<long long>(static_cast<std::int16_t>(static_cast<std::uint64_t>(v))));
}
}  // namespace

std::int16_t TVXCoreTransaction::approvalStatusValue() const {
    // Keeps the low 16 bits of the stored number, so 65537 reads as 1.
    return static_cast<std::int16_t>(integerForKey("approvalStatus"));
}
void TVXCoreTransaction::setApprovalStatusValue(std::int16_t v) {
    // Written as long long, the form normalised() gives a 16-bit column, since this path does not
    // pass through it.
    values_.set("approvalStatus", static_cast<long long>(v));
}
TVXTransactionStatus TVXCoreTransaction::batchStatusValue() const {
    return enumFrom16<TVXTransactionStatus>(integerForKey("batchStatus"));
}
void TVXCoreTransaction::setBatchStatusValue(TVXTransactionStatus v) { values_.set("batchStatus", enumTo16(v)); }
TVXTransactionStatus TVXCoreTransaction::currentStatusValue() const {
    return enumFrom16<TVXTransactionStatus>(integerForKey("currentStatus"));
}
void TVXCoreTransaction::setCurrentStatusValue(TVXTransactionStatus v) { values_.set("currentStatus", enumTo16(v)); }
TVXTransactionStatus TVXCoreTransaction::pendingStatusValue() const {
    return enumFrom16<TVXTransactionStatus>(integerForKey("pendingStatus"));
}
void TVXCoreTransaction::setPendingStatusValue(TVXTransactionStatus v) { values_.set("pendingStatus", enumTo16(v)); }
TVXPaymentMethod TVXCoreTransaction::paymentMethodValue() const {
    return enumFrom16<TVXPaymentMethod>(integerForKey("paymentMethod"));
}
void TVXCoreTransaction::setPaymentMethodValue(TVXPaymentMethod v) { values_.set("paymentMethod", enumTo16(v)); }
TVXPaymentStatus TVXCoreTransaction::paymentStatusValue() const {
    return enumFrom16<TVXPaymentStatus>(integerForKey("paymentStatus"));
}
void TVXCoreTransaction::setPaymentStatusValue(TVXPaymentStatus v) { values_.set("paymentStatus", enumTo16(v)); }
TVXTransactionType TVXCoreTransaction::transactionTypeValue() const {
    return enumFrom16<TVXTransactionType>(integerForKey("transactionType"));
}
void TVXCoreTransaction::setTransactionTypeValue(TVXTransactionType v) { values_.set("transactionType", enumTo16(v)); }
bool TVXCoreTransaction::isApprovedValue() const { return values_.boolean("isApproved").valueOr(false); }
void TVXCoreTransaction::setIsApprovedValue(bool v) { values_.set("isApproved", v); }
float TVXCoreTransaction::latitudeValue() const {
    return static_cast<float>(values_.number("latitude").valueOr(0.0));
}
// Widening a float to double is exact, so the getter's cast back gives the same float.
void TVXCoreTransaction::setLatitudeValue(float v) { values_.set("latitude", static_cast<double>(v)); }
float TVXCoreTransaction::longitudeValue() const {
    return static_cast<float>(values_.number("longitude").valueOr(0.0));
}
void TVXCoreTransaction::setLongitudeValue(float v) { values_.set("longitude", static_cast<double>(v)); }

std::shared_ptr<TVXTransaction> TVXCoreTransaction::transaction() const {
    // This const read changes the mutable fields when it restores, so even two threads that only
    // read the same row need outside locking.
    if (!transaction_ && transactionArchive_ && !restoreTried_) {
        // Tried once: an archive that cannot be restored is not read again.
        restoreTried_ = true;
        auto restored = TVXCipherTransformer::reverseTransformedValue(*transactionArchive_, &restoreError_);
        transaction_ = std::dynamic_pointer_cast<TVXTransaction>(restored);
        // An archive of another archived class can be rebuilt without an error and still fail the
        // cast above; this supplies the missing reason.
        if (!transaction_ && restoreError_.empty()) restoreError_ = "archive holds no transaction";
        if (transaction_) restoreError_.clear();
    }
    return transaction_;
}

void TVXCoreTransaction::setTransaction(std::shared_ptr<TVXTransaction> transaction) {
    transaction_ = std::move(transaction);
    // Object and archive must not describe different transactions, so each of the two setters
    // drops what the other one set, and the last call wins.
    transactionArchive_.reset();
    restoreTried_ = false;
    restoreError_.clear();
}

void TVXCoreTransaction::setTransactionArchive(std::optional<platform::Bytes> archive) {
    // A held object would be returned by transaction() ahead of the new archive.
    transaction_.reset();
    transactionArchive_ = std::move(archive);
    // Gives the new archive its own attempt even if the one before it could not be restored.
    restoreTried_ = false;
    restoreError_.clear();
}

std::optional<platform::Dictionary> TVXCoreTransaction::encryptedSwipe() const {
    // A plain record set on the row takes precedence over the archive.
    if (auto record = values_.dictionary("encryptedSwipe")) return record.value();
    if (!encryptedSwipeArchive_) return std::nullopt;
    // Deciphered anew on each call and not kept in values_, so values() does not show the record.
    // The error text is not asked for, so a failure looks the same as no record.
    return TVXCipherDictionaryTransformer::reverseTransformedValue(*encryptedSwipeArchive_);
}

void TVXCoreTransaction::setEncryptedSwipeArchive(std::optional<platform::Bytes> archive) {
    // A plain record left here would hide the new archive from encryptedSwipe().
    values_.remove("encryptedSwipe");
    encryptedSwipeArchive_ = std::move(archive);
}

}  // namespace trovix
