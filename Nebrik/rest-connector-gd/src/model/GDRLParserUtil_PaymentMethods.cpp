// The payment builders: the card part of a sale message from the sale
// request of each kind, with the entry mode, the device type, the AVS
// record of a keyed sale and the terminal type of a wallet sale.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/rest-connector-gd/src/model/CoreCardEntryMode.h"

namespace trovix {

namespace {

using Field = GDJSONModel::Field;

// Keeps unset and empty apart: no text gives an unset field, while the empty text gives a field
// that holds "".
Field textField(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

Field entryMode(CoreCardEntryMode mode) { return textField(CoreCardEntryModeTable::textForMode(mode)); }

// When the request has no device type the setter is not called, so a value already on the sale
// stays.
void copyDeviceType(const CoreSale& request, GDRLSale& sale) {
    if (const auto deviceType = request.deviceType()) sale.setDeviceType(platform::Value(*deviceType));
}

// The tap flag of a chip read: absent for input method 0, else whether it
// is 3 (a tap).
Field contactlessOf(const CoreSale& request) {
    // An unset field and false are different answers: 0 gives unset, 3 gives true, and another
    // number such as 1 gives false.
    const int inputMethod = request.transactionInputMethod();
    if (inputMethod == 0) return std::nullopt;
    return platform::Value(inputMethod == 3);
}

// The method is attached while still empty and filled afterwards through the returned pointer, so
// the builders rely on the sale keeping this same object. Nothing is merged from an earlier
// method.
std::shared_ptr<GDRLPaymentMethod> newPaymentMethod(GDRLSale& sale) {
    auto method = std::make_shared<GDRLPaymentMethod>();
    sale.setPaymentMethod(method);
    return method;
}

}  // namespace

void GDRLParserUtil::doTrackData(const CoreSaleTrack& request, GDRLSale& sale) {
    auto method = newPaymentMethod(sale);
    auto track = std::make_shared<GDRLTrackData>();
    track->setKsn(textField(request.ksn()));
    track->setEncryptedData(textField(request.encryptedTrackData()));
    track->setCardType(textField(request.cardType()));
    // The PIN block alone decides whether PIN details are made: a PIN key serial number without a
    // block is dropped, and a block without one goes out with that number unset.
    if (const auto pinBlock = request.encryptedPinBlock()) {
        auto dukpt = std::make_shared<GDRLDukptPinDetails>();
        dukpt->setPin(platform::Value(*pinBlock));
        dukpt->setPinKsn(textField(request.pinBlockKsn()));
        auto pin = std::make_shared<GDRLPinDetails>();
        pin->setDukptPinDetails(std::move(dukpt));
        track->setPinDetails(std::move(pin));
    }
    track->setCardHolderName(textField(request.cardHolderName()));
    const auto fallback = request.fallback();
    if (fallback) track->setFallback(platform::Value(*fallback));
    copyDeviceType(request, sale);
    if (const auto serial = request.serial()) track->setSerial(platform::Value(*serial));
    // `fallback` is an optional, so both unset and false fail the comparison and a reason is set
    // only beside a true flag. The reason's number is not carried: 1 and 2 give the same text.
    if (request.fallbackReason() != 0 && fallback == true) {
        track->setFallbackReason(platform::Value("EMPTY_CANDIDATE_LIST"));
    }
    // The move empties `track`, so its fields must all be set above this line.
    method->setTrack2(std::move(track));
    // A fallback swipe and a contactless stripe read are swipes too; the
    // additional tags of the latter are not carried.
    sale.setCardEntryMode(entryMode(CoreCardEntryMode::SWIPED));
}

// When the request holds both tags and TLV text, the tags win and the text is not read. With
// neither, the payment method stays empty, yet the device type and entry mode are still set.
void GDRLParserUtil::doEmv(const CoreSaleEmv& request, GDRLSale& sale) {
    auto method = newPaymentMethod(sale);
    if (const auto tags = request.emvTags()) {
        auto emv = std::make_shared<GDRLEmv>();
        // The dictionary walks its keys in one fixed order (by tag), which
        // the JSON array and the chain then share.
        GDJSONArray list;
        for (const auto& [hex, value] : *tags) {
            auto tag = std::make_shared<GDRLEmvTag>();
            tag->setHex(platform::Value(hex));
            // The tag's value is passed on as the dictionary holds it, whereas the key is wrapped
            // as a text.
            tag->setValue(value);
            list.append(std::move(tag));
        }
        emv->setEmvTags(std::move(list));
        emv->setCardType(textField(request.cardType()));
        emv->setKsn(textField(request.ksn()));
        emv->setContactless(contactlessOf(request));
        method->setEmv(std::move(emv));
    } else if (const auto tlv = request.tlvString()) {
        auto emvTlv = std::make_shared<GDRLEmvTlv>();
        emvTlv->setTlvString(platform::Value(*tlv));
        emvTlv->setKsn(textField(request.ksn()));
        emvTlv->setCardType(textField(request.cardType()));
        // The serial number travels with the TLV form only; the tag form above does not read it.
        if (const auto serial = request.serial()) emvTlv->setSerial(platform::Value(*serial));
        emvTlv->setContactless(contactlessOf(request));
        method->setEmvTlv(std::move(emvTlv));
    }
    copyDeviceType(request, sale);
    sale.setCardEntryMode(entryMode(CoreCardEntryMode::ICC));
}

void GDRLParserUtil::doKeyed(const CoreSaleKeyed& request, GDRLSale& sale) {
    auto method = newPaymentMethod(sale);
    const auto encryptedData = request.encryptedData();
    const auto ksn = request.ksn();
    // Presence is tested, not content: two empty texts still choose the encrypted form, while
    // encrypted data without a key serial number is ignored and the clear card is built instead.
    if (encryptedData && ksn) {
        auto keyed = std::make_shared<GDRLKeyedAsTrackData>();
        keyed->setCardHolderName(textField(request.cardHolderName()));
        keyed->setCardType(textField(request.cardType()));
        keyed->setEncryptedData(platform::Value(*encryptedData));
        keyed->setKsn(platform::Value(*ksn));
        keyed->setSerial(textField(request.serial()));
        method->setKeyedAsTrack2(std::move(keyed));
        // Copied in this branch alone; a sale with a clear card keeps the device type it had.
        copyDeviceType(request, sale);
    } else {
        auto keyed = std::make_shared<GDRLKeyedCard>();
        keyed->setCardHolderName(textField(request.cardHolderName()));
        keyed->setCardType(textField(request.cardType()));
        // Number, expiry date and security code are read in this branch only, so they do not
        // travel beside encrypted data.
        keyed->setCardNumber(textField(request.cardNumber()));
        keyed->setExpiryDate(textField(request.expiryDate()));
        keyed->setCvv(textField(request.cardCvv()));
        method->setKeyedCard(std::move(keyed));
    }
    // Kept on the message object; the sale message neither writes nor
    // chains it (see GDRLSale).
    sale.setAvs(returnAVS(request));
    sale.setCardEntryMode(entryMode(CoreCardEntryMode::KEYED));
}

void GDRLParserUtil::doApplePay(const CoreSaleAppleWallet& request, GDRLSale& sale) {
    // An account already on the sale is kept and only its terminal type is replaced. Without one,
    // a new account is needed because the next line dereferences it.
    if (!sale.account()) sale.setAccount(std::make_shared<GDRLAccount>());
    sale.account()->setTerminalType(platform::Value("INTERNET"));
    auto method = newPaymentMethod(sale);
    auto wallet = std::make_shared<GDRLAppleWallet>();
    wallet->setPayload(textField(request.payload()));
    method->setApplePay(std::move(wallet));
}

std::shared_ptr<GDRLAvs> GDRLParserUtil::returnAVS(const CoreSaleKeyed& request) {
    const auto address = request.avsAddress1();
    const auto postCode = request.avsPostCode();
    // doKeyed stores this null as well, so a request without address data also removes a record
    // set on the sale earlier.
    if (isNullOrEmpty(address) && isNullOrEmpty(postCode)) return nullptr;
    auto avs = std::make_shared<GDRLAvs>();
    // Each part is tested again because one of them may still be empty: address "" with post code
    // "D02" gives a record holding the post code alone.
    if (!isNullOrEmpty(address)) avs->setAddress1(platform::Value(*address));
    if (!isNullOrEmpty(postCode)) avs->setPostCode(platform::Value(*postCode));
    return avs;
}

// The null test stands first, so empty() is reached only when there is a text.
bool GDRLParserUtil::isNullOrEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace trovix
