// The names and storage types of the attributes of the store's entity
// "Transaction" (one row per transaction, keyed by `internalID`), one class
// operation per attribute answering its name, and the whole list in name
// order. Constant data; any thread.
//
// Storage types: Text is plain text; CipherText is text kept as the string
// cipher's ciphertext (TVXCipherStringTransformer); CipherDictionary is a
// record kept as an encrypted archive (TVXCipherDictionaryTransformer);
// CipherArchive is the whole transaction as an encrypted archive
// (TVXCipherTransformer); Decimal is an exact decimal number; Date a point in
// time; Integer16 a 16-bit integer; Boolean a flag; Float a 32-bit float.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovix {

class TVXCoreTransactionAttributes {
public:
    enum class Type { Text, CipherText, CipherDictionary, CipherArchive, Decimal, Date, Integer16, Boolean, Float };

    struct Attribute {
        const char* name;
        Type type;
    };

    // Every attribute, in name order.
    static const std::vector<Attribute>& all();
    // The attribute of that name; nothing when the entity has none.
    static std::optional<Attribute> named(std::string_view name);

    static const char* accountNumber() { return "accountNumber"; }
    static const char* address() { return "address"; }
    static const char* approvalCode() { return "approvalCode"; }
    static const char* approvalStatus() { return "approvalStatus"; }
    static const char* approvedAmount() { return "approvedAmount"; }
    static const char* batchStatus() { return "batchStatus"; }
    static const char* cardExpiryMonth() { return "cardExpiryMonth"; }
    static const char* cardExpiryYear() { return "cardExpiryYear"; }
    static const char* cardHolderName() { return "cardHolderName"; }
    static const char* cardNumber() { return "cardNumber"; }
    static const char* cardReader() { return "cardReader"; }
    static const char* cardType() { return "cardType"; }
    static const char* comments() { return "comments"; }
    static const char* couponNumber() { return "couponNumber"; }
    static const char* createdDate() { return "createdDate"; }
    static const char* currency() { return "currency"; }
    static const char* currentStatus() { return "currentStatus"; }
    static const char* customerEmail() { return "customerEmail"; }
    static const char* customerID() { return "customerID"; }
    static const char* customerPhone() { return "customerPhone"; }
    static const char* cvv2() { return "cvv2"; }
    static const char* encTrack1() { return "encTrack1"; }
    static const char* encTrack2() { return "encTrack2"; }
    static const char* encTrack3() { return "encTrack3"; }
    static const char* encryptedSwipe() { return "encryptedSwipe"; }
    static const char* entryMode() { return "entryMode"; }
    static const char* externalID() { return "externalID"; }
    static const char* fee() { return "fee"; }
    static const char* instanceClassName() { return "instanceClassName"; }
    static const char* internalID() { return "internalID"; }
    static const char* isApproved() { return "isApproved"; }
    static const char* keywords() { return "keywords"; }
    static const char* ksn() { return "ksn"; }
    static const char* latitude() { return "latitude"; }
    static const char* locationDescription() { return "locationDescription"; }
    static const char* longitude() { return "longitude"; }
    static const char* maskedPAN() { return "maskedPAN"; }
    static const char* modifiedDate() { return "modifiedDate"; }
    static const char* notes() { return "notes"; }
    static const char* partialTrack() { return "partialTrack"; }
    static const char* paymentID() { return "paymentID"; }
    static const char* paymentMethod() { return "paymentMethod"; }
    static const char* paymentStatus() { return "paymentStatus"; }
    static const char* pendingStatus() { return "pendingStatus"; }
    static const char* postalCode() { return "postalCode"; }
    static const char* reasonForDecline() { return "reasonForDecline"; }
    static const char* refTransactionId() { return "refTransactionId"; }
    static const char* responseText() { return "responseText"; }
    static const char* statusDescription() { return "statusDescription"; }
    static const char* subtotal() { return "subtotal"; }
    static const char* tax() { return "tax"; }
    static const char* taxRatePercentage() { return "taxRatePercentage"; }
    static const char* terminalID() { return "terminalID"; }
    static const char* tip() { return "tip"; }
    static const char* totalAmount() { return "totalAmount"; }
    static const char* track1Length() { return "track1Length"; }
    static const char* track2Length() { return "track2Length"; }
    static const char* transaction() { return "transaction"; }
    static const char* transactionID() { return "transactionID"; }
    static const char* transactionTime() { return "transactionTime"; }
    static const char* transactionType() { return "transactionType"; }
    static const char* uniqueRef() { return "uniqueRef"; }
    static const char* user() { return "user"; }
};

}  // namespace trovix
