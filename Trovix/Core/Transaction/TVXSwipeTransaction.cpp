/*
 * Spreads a reader's card-data record over the transaction's fields and lists those fields by key.
 * setEncryptedSwipe stores the record and hands its entries to the by-key setter, which looks for
 * the property in this class's table and in those of its parents; a key found in none of them ends
 * in setValueForUndefinedKey. The key spellings in the table are therefore what ties a record to
 * the fields.
 */
#include "Trovix/Core/Transaction/TVXSwipeTransaction.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

namespace {

// Properties a reader's record never sets: the record itself, the store's key
// of the transaction (a record carrying it would make the store overwrite
// another transaction) and the class name the store rebuilds the row by.
bool isKeptFromReaderRecord(const std::string& key) {
    return key == "encryptedSwipe" || key == "internalID" || key == "instanceClassName";
}

}  // namespace

// An empty record only clears the stored one. Fields set by an earlier record stay as they were,
// and so do those whose keys a new record lacks.
void TVXSwipeTransaction::setEncryptedSwipe(std::optional<platform::Dictionary> record) {
    encryptedSwipe_ = std::move(record);
    if (!encryptedSwipe_) return;
    // The loop runs over a copy, so it stays valid even if a setter reached by key replaces the
    // stored record.
    const platform::Dictionary entries = *encryptedSwipe_;
    for (const auto& [key, value] : entries) {
        if (!isKeptFromReaderRecord(key)) setValueForKey(value, key);
    }
}

// Cannot loop: the second lookup uses the spelling with a capital H, which does not match here, so
// if that key were unknown too the value would just be dropped.
void TVXSwipeTransaction::setValueForUndefinedKey(const platform::Value& value, const std::string& key) {
    if (key == "cardholderName") setValueForKey(value, "cardHolderName");
}

const platform::ClassDescription& TVXSwipeTransaction::describedClass() {
    using S = TVXSwipeTransaction;
    // Setting "encryptedSwipe" by key runs the full setEncryptedSwipe, which applies the entries
    // as well; a caller that wants only the record stored has to use restoreEncryptedSwipe.
    static const platform::ClassDescription table =
        platform::PropertyTable<S>("TVXSwipeTransaction", NSObjectHelper::kSDKLibrary,
                                   &TVXCardTransaction::describedClass())
            .property("encryptedSwipe", &S::encryptedSwipe, &S::setEncryptedSwipe)
            .property("ksn", &S::ksn, &S::setKsn)
            .property("trackEncoding", &S::trackEncoding, &S::setTrackEncoding)
            .property("data", &S::data, &S::setData)
            .property("firstSubsidiaryAccountNumber", &S::firstSubsidiaryAccountNumber, &S::setFirstSubsidiaryAccountNumber)
            .property("track1Length", &S::track1Length, &S::setTrack1Length)
            .property("track2Length", &S::track2Length, &S::setTrack2Length)
            .property("finalMessage", &S::finalMessage, &S::setFinalMessage)
            .property("track2Status", &S::track2Status, &S::setTrack2Status)
            .property("encTracks", &S::encTracks, &S::setEncTracks)
            .property("track3Status", &S::track3Status, &S::setTrack3Status)
            .property("PAN", &S::PAN, &S::setPAN)
            .property("partialTrack", &S::partialTrack, &S::setPartialTrack)
            .property("bID", &S::bID, &S::setBID)
            .property("posEntryMode", &S::posEntryMode, &S::setPosEntryMode)
            .property("formatID", &S::formatID, &S::setFormatID)
            .property("serviceCode", &S::serviceCode, &S::setServiceCode)
            .property("productType", &S::productType, &S::setProductType)
            .property("track1Status", &S::track1Status, &S::setTrack1Status)
            .property("secondSubsidiaryAccountNumber", &S::secondSubsidiaryAccountNumber, &S::setSecondSubsidiaryAccountNumber)
            .property("track3Length", &S::track3Length, &S::setTrack3Length)
            .property("encWorkingKey", &S::encWorkingKey, &S::setEncWorkingKey)
            .property("serialNumber", &S::serialNumber, &S::setSerialNumber)
            .property("encTrack1", &S::encTrack1, &S::setEncTrack1)
            .property("encTrack2", &S::encTrack2, &S::setEncTrack2)
            .property("encTrack3", &S::encTrack3, &S::setEncTrack3)
            .property("mac", &S::mac, &S::setMac)
            .property("cardDataMacAlgorithmIdAndMacDOL", &S::cardDataMacAlgorithmIdAndMacDOL, &S::setCardDataMacAlgorithmIdAndMacDOL)
            .factory([] { return std::make_shared<S>(); })
            .build();
    return table;
}

}  // namespace trovix
