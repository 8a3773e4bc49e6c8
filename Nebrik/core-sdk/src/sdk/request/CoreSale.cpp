/*
 * Supplies the constructors, the tip shortcut and the property table of the sale that the
 * card-specific sales build on. The table pairs each property name with its getter and setter, so
 * generic code can reach the fields through the same accessors as direct callers. Subclasses pass
 * this table as the parent of their own, so a sale property has to be registered once, here.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// Writes the member directly rather than through the setter; the remaining fields keep the zero,
// false or null start given by their initialisers.
CoreSale::CoreSale(Number amount) : amount_(amount) {}

// The order id is taken by value and then moved, so a caller passing a temporary pays for no extra
// copy.
CoreSale::CoreSale(Number amount, Text orderId) : amount_(amount), orderId_(std::move(orderId)) {}

// The earlier tip object is replaced, not edited, so code still holding it sees its old values.
// With 2.5 the sale gets a tip of amount 2.5, while `amount` and `tipAmount` stay as they were.
void CoreSale::addTipWithAmount(Number amount) {
    auto tip = std::make_shared<CoreTip>();
    tip->setAmount(amount);
    tip->setTipType(std::string("FIXED_AMOUNT"));
    // The tip is stored only once both fields are filled, so a reader of the sale on another
    // thread can't find it half set.
    setTip(std::move(tip));
}

const platform::ClassDescription& CoreSale::describedClass() {
    using C = CoreSale;
    // Built on the first call and kept until the program ends, which lets callers and subclass
    // tables hold its address. The fourth argument, where given, names the class of an
    // object-valued property; plain values go without it.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSale", NSObjectHelper::kSDKLibrary, nullptr)
            .property("amount", &C::amount, &C::setAmount)
            .property("orderId", &C::orderId, &C::setOrderId)
            .property("autoReady", &C::autoReady, &C::setAutoReady)
            .property("tax", &C::tax, &C::setTax, "CoreTax")
            .property("tip", &C::tip, &C::setTip, "CoreTip")
            .property("tipAmount", &C::tipAmount, &C::setTipAmount)
            .property("signature", &C::signature, &C::setSignature, "CoreSignature")
            .property("cardType", &C::cardType, &C::setCardType)
            .property("fallback", &C::fallback, &C::setFallback)
            .property("cardHolderName", &C::cardHolderName, &C::setCardHolderName)
            .property("transactionType", &C::transactionType, &C::setTransactionType)
            .property("deviceType", &C::deviceType, &C::setDeviceType)
            .property("encryptedPinBlock", &C::encryptedPinBlock, &C::setEncryptedPinBlock)
            .property("pinBlockKsn", &C::pinBlockKsn, &C::setPinBlockKsn)
            .property("debitAccountType", &C::debitAccountType, &C::setDebitAccountType)
            .property("transactionInputMethod", &C::transactionInputMethod, &C::setTransactionInputMethod)
            .property("signatureCollection", &C::signatureCollection, &C::setSignatureCollection)
            .property("coreSecureCard", &C::coreSecureCard, &C::setCoreSecureCard, "CoreSecureCard")
            .property("terminalCategory", &C::terminalCategory, &C::setTerminalCategory)
            .property("saleRequestType", &C::saleRequestType, &C::setSaleRequestType)
            .property("isDelayedAuthEnabled", &C::isDelayedAuthEnabled, &C::setIsDelayedAuthEnabled)
            .property("isSignatureRequired", &C::isSignatureRequired, &C::setIsSignatureRequired)
            .property("serial", &C::serial, &C::setSerial)
            .property("fallbackReason", &C::fallbackReason, &C::setFallbackReason)
            .property("deviceFirmwareVersion", &C::deviceFirmwareVersion, &C::setDeviceFirmwareVersion)
            .property("emvType", &C::emvType, &C::setEmvType)
            .property("dateTime", &C::dateTime, &C::setDateTime)
            .build();
    return table;
}

}  // namespace trovix
