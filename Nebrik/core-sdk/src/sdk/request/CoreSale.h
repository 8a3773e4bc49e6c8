// A sale request of the gateway SDK. The gateway edition creates one of the
// subclasses (one per way the card was read), fills it and hands it to the
// gateway terminal, which queues it; the REST connector reads it on the
// gateway worker and builds the wire message. Amounts are binary doubles in
// major units of the terminal's currency; `amount` is read and written under
// the sale's own lock like every other property.
//
// Coded fields: `transactionType` 2 marks an offline decline (any other value
// a normal sale); `transactionInputMethod` is a CoreCardEntryMode number set
// by the gateway terminal from the request's class; `terminalCategory` 1
// marks an unattended terminal; `saleRequestType` 1 a plain sale request;
// `dateTime` is "yyyy-MM-dd'T'HH:mm:ss". `tipAmount`, `isSignatureRequired`
// and `emvType` are carried but not read.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"

namespace trovix {

class CoreSale : public CorePropertyObject {
public:
    CoreSale() = default;
    // init:
    explicit CoreSale(Number amount);
    // init:withOrderID:
    CoreSale(Number amount, Text orderId);

    // Replaces `tip` by a new tip of type "FIXED_AMOUNT" with that amount (and
    // no percentage).
    void addTipWithAmount(Number amount);

    CORE_PROPERTY(Number, amount, setAmount)
    CORE_PROPERTY(Text, orderId, setOrderId)
    CORE_PROPERTY(BooleanNumber, autoReady, setAutoReady)
    CORE_PROPERTY(std::shared_ptr<CoreTax>, tax, setTax)
    CORE_PROPERTY(std::shared_ptr<CoreTip>, tip, setTip)
    CORE_PROPERTY(Number, tipAmount, setTipAmount)
    CORE_PROPERTY(std::shared_ptr<CoreSignature>, signature, setSignature)
    CORE_PROPERTY(Text, cardType, setCardType)
    CORE_PROPERTY(BooleanNumber, fallback, setFallback)
    CORE_PROPERTY(Text, cardHolderName, setCardHolderName)
    CORE_PROPERTY(int, transactionType, setTransactionType)
    CORE_PROPERTY(Text, deviceType, setDeviceType)
    CORE_PROPERTY(Text, encryptedPinBlock, setEncryptedPinBlock)
    CORE_PROPERTY(Text, pinBlockKsn, setPinBlockKsn)
    CORE_PROPERTY(Text, debitAccountType, setDebitAccountType)
    CORE_PROPERTY(int, transactionInputMethod, setTransactionInputMethod)
    CORE_PROPERTY(int, signatureCollection, setSignatureCollection)
    CORE_PROPERTY(std::shared_ptr<CoreSecureCard>, coreSecureCard, setCoreSecureCard)
    CORE_PROPERTY(int, terminalCategory, setTerminalCategory)
    CORE_PROPERTY(int, saleRequestType, setSaleRequestType)
    CORE_PROPERTY(bool, isDelayedAuthEnabled, setIsDelayedAuthEnabled)
    CORE_PROPERTY(bool, isSignatureRequired, setIsSignatureRequired)
    CORE_PROPERTY(Text, serial, setSerial)
    CORE_PROPERTY(int, fallbackReason, setFallbackReason)
    CORE_PROPERTY(Text, deviceFirmwareVersion, setDeviceFirmwareVersion)
    CORE_PROPERTY(int, emvType, setEmvType)
    CORE_PROPERTY(Text, dateTime, setDateTime)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Number amount_{};
    Text orderId_{};
    BooleanNumber autoReady_{};
    std::shared_ptr<CoreTax> tax_{};
    std::shared_ptr<CoreTip> tip_{};
    Number tipAmount_{};
    std::shared_ptr<CoreSignature> signature_{};
    Text cardType_{};
    BooleanNumber fallback_{};
    Text cardHolderName_{};
    int transactionType_{};
    Text deviceType_{};
    Text encryptedPinBlock_{};
    Text pinBlockKsn_{};
    Text debitAccountType_{};
    int transactionInputMethod_{};
    int signatureCollection_{};
    std::shared_ptr<CoreSecureCard> coreSecureCard_{};
    int terminalCategory_{};
    int saleRequestType_{};
    bool isDelayedAuthEnabled_{};
    bool isSignatureRequired_{};
    Text serial_{};
    int fallbackReason_{};
    Text deviceFirmwareVersion_{};
    int emvType_{};
    Text dateTime_{};
};

}  // namespace trovix
