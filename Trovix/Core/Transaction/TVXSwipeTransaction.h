// A card transaction read from a magnetic stripe (and the base of the EMV
// transaction): it keeps the reader's card-data record and one text field per
// entry of it, under the record's own key names (the key serial number
// `ksn`, the encrypted tracks `encTrack1` to `encTrack3` as upper-case hex,
// the masked number and the rest).
//
// Setting the record stores it and then sets every entry whose key names a
// property of the transaction, at any level, by key, except the store key
// `internalID` and the class name: "maskedPAN" thus fills the brand from the
// BIN, "cardholderName" is taken as `cardHolderName`, and entries that name
// no property (an expiry date, a random number) are dropped. Main thread.
#pragma once

#include "Trovix/Core/Transaction/TVXCardTransaction.h"

namespace trovix {

class TVXSwipeTransaction : public TVXCardTransaction {
public:
    TVXSwipeTransaction() = default;
    explicit TVXSwipeTransaction(TVXTransactionType type) : TVXCardTransaction(type) {}

    // The reader's card-data record; holds the card number, never logged.
    const std::optional<platform::Dictionary>& encryptedSwipe() const { return encryptedSwipe_; }
    // Stores the record, then applies its entries by key. Entries named
    // "encryptedSwipe", "internalID" or "instanceClassName" are not applied:
    // a record never replaces itself, the transaction's store key or its
    // class name.
    void setEncryptedSwipe(std::optional<platform::Dictionary> record);
    // Stores the record without applying its entries: for the store, which
    // restores the fields the record once set on their own.
    void restoreEncryptedSwipe(std::optional<platform::Dictionary> record) { encryptedSwipe_ = std::move(record); }
    // "cardholderName" (lower-case h) is set as cardHolderName; every other
    // unknown key is ignored.
    void setValueForUndefinedKey(const platform::Value& value, const std::string& key) override;

    const Text& ksn() const { return ksn_; }
    void setKsn(Text v) { ksn_ = std::move(v); }
    const Text& trackEncoding() const { return trackEncoding_; }
    void setTrackEncoding(Text v) { trackEncoding_ = std::move(v); }
    const Text& data() const { return data_; }
    void setData(Text v) { data_ = std::move(v); }
    const Text& firstSubsidiaryAccountNumber() const { return firstSubsidiaryAccountNumber_; }
    void setFirstSubsidiaryAccountNumber(Text v) { firstSubsidiaryAccountNumber_ = std::move(v); }
    const Text& track1Length() const { return track1Length_; }
    void setTrack1Length(Text v) { track1Length_ = std::move(v); }
    const Text& track2Length() const { return track2Length_; }
    void setTrack2Length(Text v) { track2Length_ = std::move(v); }
    const Text& finalMessage() const { return finalMessage_; }
    void setFinalMessage(Text v) { finalMessage_ = std::move(v); }
    const Text& track2Status() const { return track2Status_; }
    void setTrack2Status(Text v) { track2Status_ = std::move(v); }
    const Text& encTracks() const { return encTracks_; }
    void setEncTracks(Text v) { encTracks_ = std::move(v); }
    const Text& track3Status() const { return track3Status_; }
    void setTrack3Status(Text v) { track3Status_ = std::move(v); }
    const Text& PAN() const { return PAN_; }
    void setPAN(Text v) { PAN_ = std::move(v); }
    const Text& partialTrack() const { return partialTrack_; }
    void setPartialTrack(Text v) { partialTrack_ = std::move(v); }
    const Text& bID() const { return bID_; }
    void setBID(Text v) { bID_ = std::move(v); }
    const Text& posEntryMode() const { return posEntryMode_; }
    void setPosEntryMode(Text v) { posEntryMode_ = std::move(v); }
    const Text& formatID() const { return formatID_; }
    void setFormatID(Text v) { formatID_ = std::move(v); }
    const Text& serviceCode() const { return serviceCode_; }
    void setServiceCode(Text v) { serviceCode_ = std::move(v); }
    const Text& productType() const { return productType_; }
    void setProductType(Text v) { productType_ = std::move(v); }
    const Text& track1Status() const { return track1Status_; }
    void setTrack1Status(Text v) { track1Status_ = std::move(v); }
    const Text& secondSubsidiaryAccountNumber() const { return secondSubsidiaryAccountNumber_; }
    void setSecondSubsidiaryAccountNumber(Text v) { secondSubsidiaryAccountNumber_ = std::move(v); }
    const Text& track3Length() const { return track3Length_; }
    void setTrack3Length(Text v) { track3Length_ = std::move(v); }
    const Text& encWorkingKey() const { return encWorkingKey_; }
    void setEncWorkingKey(Text v) { encWorkingKey_ = std::move(v); }
    const Text& serialNumber() const { return serialNumber_; }
    void setSerialNumber(Text v) { serialNumber_ = std::move(v); }
    const Text& encTrack1() const { return encTrack1_; }
    void setEncTrack1(Text v) { encTrack1_ = std::move(v); }
    const Text& encTrack2() const { return encTrack2_; }
    void setEncTrack2(Text v) { encTrack2_ = std::move(v); }
    const Text& encTrack3() const { return encTrack3_; }
    void setEncTrack3(Text v) { encTrack3_ = std::move(v); }
    const Text& mac() const { return mac_; }
    void setMac(Text v) { mac_ = std::move(v); }
    const Text& cardDataMacAlgorithmIdAndMacDOL() const { return cardDataMacAlgorithmIdAndMacDOL_; }
    void setCardDataMacAlgorithmIdAndMacDOL(Text v) { cardDataMacAlgorithmIdAndMacDOL_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::optional<platform::Dictionary> encryptedSwipe_;
    Text ksn_;
    Text trackEncoding_;
    Text data_;
    Text firstSubsidiaryAccountNumber_;
    Text track1Length_;
    Text track2Length_;
    Text finalMessage_;
    Text track2Status_;
    Text encTracks_;
    Text track3Status_;
    Text PAN_;
    Text partialTrack_;
    Text bID_;
    Text posEntryMode_;
    Text formatID_;
    Text serviceCode_;
    Text productType_;
    Text track1Status_;
    Text secondSubsidiaryAccountNumber_;
    Text track3Length_;
    Text encWorkingKey_;
    Text serialNumber_;
    Text encTrack1_;
    Text encTrack2_;
    Text encTrack3_;
    Text mac_;
    Text cardDataMacAlgorithmIdAndMacDOL_;
};

}  // namespace trovix
