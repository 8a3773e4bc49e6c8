/*
 * Keeps the attribute table of the stored entity as one constant list and finds a single name in
 * it by binary search. The lookup reads the same list that callers can walk in full, so the two
 * cannot disagree. The search works only while the rows are sorted by name. The list is not sorted
 * at run time, so each edit has to keep that order by hand.
 */
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"

#include <algorithm>

namespace trovix {

const std::vector<TVXCoreTransactionAttributes::Attribute>& TVXCoreTransactionAttributes::all() {
    using T = Type;
    // Built on the first call and then kept, so the returned reference stays valid between calls.
    // Rows stand in byte order, where capitals come before small letters: encTrack3 precedes
    // encryptedSwipe because 'T' sorts before 'r'. A misplaced row could make named() miss it or
    // its neighbours.
    static const std::vector<Attribute> attributes = {
        {"accountNumber", T::Text},
        {"address", T::CipherText},
        {"approvalCode", T::Text},
        {"approvalStatus", T::Integer16},
        {"approvedAmount", T::Decimal},
        {"batchStatus", T::Integer16},
        {"cardExpiryMonth", T::CipherText},
        {"cardExpiryYear", T::CipherText},
        {"cardHolderName", T::CipherText},
        {"cardNumber", T::CipherText},
        {"cardReader", T::Text},
        {"cardType", T::Text},
        {"comments", T::Text},
        {"couponNumber", T::Text},
        {"createdDate", T::Date},
        {"currency", T::Text},
        {"currentStatus", T::Integer16},
        {"customerEmail", T::CipherText},
        {"customerID", T::Text},
        {"customerPhone", T::CipherText},
        {"cvv2", T::Text},
        {"encTrack1", T::Text},
        {"encTrack2", T::Text},
        {"encTrack3", T::Text},
        {"encryptedSwipe", T::CipherDictionary},
        {"entryMode", T::Text},
        {"externalID", T::Text},
        {"fee", T::Decimal},
        {"instanceClassName", T::Text},
        {"internalID", T::Text},
        {"isApproved", T::Boolean},
        {"keywords", T::Text},
        {"ksn", T::Text},
        {"latitude", T::Float},
        {"locationDescription", T::Text},
        {"longitude", T::Float},
        {"maskedPAN", T::CipherText},
        {"modifiedDate", T::Date},
        {"notes", T::Text},
        {"partialTrack", T::Text},
        {"paymentID", T::Text},
        {"paymentMethod", T::Integer16},
        {"paymentStatus", T::Integer16},
        {"pendingStatus", T::Integer16},
        {"postalCode", T::CipherText},
        {"reasonForDecline", T::Text},
        {"refTransactionId", T::Text},
        {"responseText", T::Text},
        {"statusDescription", T::Text},
        {"subtotal", T::Decimal},
        {"tax", T::Decimal},
        {"taxRatePercentage", T::Decimal},
        {"terminalID", T::Text},
        {"tip", T::Decimal},
        {"totalAmount", T::Decimal},
        {"track1Length", T::Text},
        {"track2Length", T::Text},
        {"transaction", T::CipherArchive},
        {"transactionID", T::Text},
        {"transactionTime", T::Date},
        {"transactionType", T::Integer16},
        {"uniqueRef", T::Text},
        {"user", T::Text},
    };
    return attributes;
}

std::optional<TVXCoreTransactionAttributes::Attribute> TVXCoreTransactionAttributes::named(std::string_view name) {
    const auto& list = all();
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const Attribute& a, std::string_view n) { return std::string_view(a.name) < n; });
    // The search also stops at a neighbour when the name is missing: "cash" lands on "comments",
    // and "zip" runs past "user" to the end. Both must answer nothing.
    if (it == list.end() || it->name != name) return std::nullopt;
    return *it;
}

}  // namespace trovix
