// The stored-card conversions: a CoreSecureCard with its terminal into the
// stored-card message, the read's message, and the gateway's reply with its
// stored card back into the SDK's objects.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/CoreCardEntryMode.h"

namespace trovix {

namespace {

using Field = GDJSONModel::Field;
using Text = CorePropertyObject::Text;

// Unset text becomes an absent field, while empty text is sent as it is. The function text() below
// is the way back.
Field textField(const Text& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

// A reply value that is not text reads as unset and is not converted.
Text text(const Field& v) {
    if (v && v->ifText()) return *v->ifText();
    return std::nullopt;
}

bool isSetAndNotEmpty(const Text& value) { return value && !value->empty(); }

// Returns null when there is no contact data, which leaves the message without a customer. Once
// one of the five tested fields is filled, all six are copied.
std::shared_ptr<GDRLCustomer> customerOf(const CoreSecureCard& card) {
    // The mobile number alone makes no customer.
    if (!isSetAndNotEmpty(card.city()) && !isSetAndNotEmpty(card.email()) && !isSetAndNotEmpty(card.region()) &&
        !isSetAndNotEmpty(card.country()) && !isSetAndNotEmpty(card.ipAddress())) {
        return nullptr;
    }
    auto customer = std::make_shared<GDRLCustomer>();
    customer->setCity(textField(card.city()));
    customer->setEMail(textField(card.email()));
    customer->setRegion(textField(card.region()));
    customer->setCountry(textField(card.country()));
    customer->setIpAddress(textField(card.ipAddress()));
    customer->setMobileNumber(textField(card.mobileNumber()));
    return customer;
}

// Shared by the keyed and the OCR card. The security code is not copied here; the keyed branch of
// tokenMethodOf adds it.
std::shared_ptr<GDRLKeyedSecureCard> keyedCardOf(const CoreOCRSecureCard& card) {
    auto keyed = std::make_shared<GDRLKeyedSecureCard>();
    keyed->setCardHolderName(textField(card.cardHolderName()));
    keyed->setCardType(textField(card.cardType()));
    keyed->setCardNumber(textField(card.cardNumber()));
    keyed->setExpiryDate(textField(card.expiryDate()));
    return keyed;
}

// The card data of the stored card's token method; none for no kind.
std::shared_ptr<GDRLTokenMethod> tokenMethodOf(const CoreTokenMethod* method) {
    if (!method) return nullptr;
    auto token = std::make_shared<GDRLTokenMethod>();
    // The first kind that is set wins, in the order EMV, track, keyed, OCR, and the rest are
    // ignored. An EMV card with neither tags nor a TLV string still gives a token method, but an
    // empty one.
    if (const auto emv = method->emvSecureCard()) {
        // Tags take precedence: the TLV string is looked at only when no tags are set, so one
        // message does not carry both.
        if (const auto tags = emv->emvTags()) {
            GDJSONArray list;
            for (const auto& [hex, value] : *tags) {
                auto tag = std::make_shared<GDRLEmvTag>();
                tag->setHex(platform::Value(hex));
                // The tag's value is handed on in its stored type, while the key is wrapped as
                // text.
                tag->setValue(value);
                list.append(std::move(tag));
            }
            auto record = std::make_shared<GDRLEmv>();
            record->setEmvTags(std::move(list));
            record->setCardType(textField(emv->cardType()));
            record->setKsn(textField(emv->ksn()));
            token->setEmv(std::move(record));
        } else if (const auto tlv = emv->tlvString()) {
            auto record = std::make_shared<GDRLEmvTlv>();
            record->setTlvString(platform::Value(*tlv));
            record->setKsn(textField(emv->ksn()));
            record->setCardType(textField(emv->cardType()));
            token->setEmvTlv(std::move(record));
        }
    } else if (const auto track = method->trackSecureCard()) {
        auto record = std::make_shared<GDRLTrackData>();
        record->setKsn(textField(track->ksn()));
        record->setEncryptedData(textField(track->encryptedData()));
        record->setCardType(textField(track->cardType()));
        record->setCardHolderName(textField(track->cardHolderName()));
        token->setTrack2(std::move(record));
    } else if (const auto keyed = method->keyedSecureCard()) {
        auto record = keyedCardOf(*keyed);
        // Only a keyed card sends the security code, and coreTokenMethodOf does not restore it.
        record->setCvv(textField(keyed->cvv()));
        token->setKeyedSecureCard(std::move(record));
    } else if (const auto details = method->ocrSecureCard()) {
        // An OCR card travels in the same field as a keyed one. On the way back only the card's
        // entry mode tells the two apart.
        token->setKeyedSecureCard(keyedCardOf(*details));
    } else {
        return nullptr;
    }
    return token;
}

// The counterpart of tokenMethodOf, testing the wire records with the same precedence. It does not
// return null: a missing token, or one with no known record, gives a token method with no card
// set.
std::shared_ptr<CoreTokenMethod> coreTokenMethodOf(const GDRLTokenMethod* token, const Text& entryMode) {
    auto method = std::make_shared<CoreTokenMethod>();
    if (!token) return method;
    if (const auto& emv = token->emv()) {
        auto card = std::make_shared<CoreEmvSecureCard>();
        platform::Dictionary tags;
        if (emv->emvTags()) {
            for (const auto& tag : emv->emvTags()->elementsOf<GDRLEmvTag>()) {
                const auto hex = text(tag->hex());
                // A tag needs both a text hex and a value to be kept, because the hex becomes the
                // dictionary key. Others are dropped without an error.
                if (hex && tag->value()) tags.set(*hex, *tag->value());
            }
        }
        // The dictionary is set even when no tag was read, so an EMV record without tags gives an
        // empty dictionary.
        card->setEmvTags(std::move(tags));
        card->setCardType(text(emv->cardType()));
        card->setKsn(text(emv->ksn()));
        method->setEmvSecureCard(std::move(card));
    } else if (const auto& tlv = token->emvTlv()) {
        // A TLV record comes back as the same card type as EMV tags, with the TLV string set in
        // place of the tags. This mirrors the two EMV branches of tokenMethodOf.
        auto card = std::make_shared<CoreEmvSecureCard>();
        card->setCardType(text(tlv->cardType()));
        card->setKsn(text(tlv->ksn()));
        card->setTlvString(text(tlv->tlvString()));
        method->setEmvSecureCard(std::move(card));
    } else if (const auto& track = token->track2()) {
        auto card = std::make_shared<CoreTrackSecureCard>();
        card->setKsn(text(track->ksn()));
        card->setEncryptedData(text(track->encryptedData()));
        card->setCardType(text(track->cardType()));
        card->setCardHolderName(text(track->cardHolderName()));
        method->setTrackSecureCard(std::move(card));
    } else if (const auto& keyed = token->keyedSecureCard()) {
        // The security code is never read back.
        auto fill = [&keyed](CoreOCRSecureCard& card) {
            // The filler takes the OCR card type, from which the keyed card derives, so both
            // branches below share it and read the same four fields.
            card.setCardHolderName(text(keyed->cardHolderName()));
            card.setCardType(text(keyed->cardType()));
            card.setCardNumber(text(keyed->cardNumber()));
            card.setExpiryDate(text(keyed->expiryDate()));
        };
        // The comparison is exact, and an unset entry mode is not equal to "OCR". Any other text,
        // or none, therefore gives a keyed card.
        if (entryMode == "OCR") {
            auto card = std::make_shared<CoreOCRSecureCard>();
            fill(*card);
            method->setOcrSecureCard(std::move(card));
        } else {
            auto card = std::make_shared<CoreKeyedSecureCard>();
            fill(*card);
            method->setKeyedSecureCard(std::move(card));
        }
    }
    return method;
}

}  // namespace

// Builds the full message for storing a card: references, terminal data, contact data, card data
// and custom fields. Parts the card does not have stay absent from the message.
std::shared_ptr<GDRLSecureCard> GDRLParserUtil::parseCoreSecureCard(const CoreSecureCard& card,
                                                                    const CoreTerminal& terminal) {
    auto message = std::make_shared<GDRLSecureCard>();
    message->setCardReference(textField(card.cardReference()));
    message->setMerchantReference(textField(card.merchantReference()));
    message->setPermittedTerminals(textField(card.permittedTerminals()));
    message->setDeviceType(textField(card.deviceType()));
    message->setSecret(terminal.secret());
    message->setTerminalId(textField(terminal.terminalId()));
    // The entry mode goes through the table to its text, and parseSecureCard uses the same table
    // for the reverse.
    message->setCardEntryMode(textField(CoreCardEntryModeTable::textForMode(card.cardEntryMode())));
    message->setCustomer(customerOf(card));
    // The local keeps the token method alive while tokenMethodOf works on the raw pointer.
    const auto method = card.tokenMethod();
    message->setTokenMethod(tokenMethodOf(method.get()));
    if (const auto fields = card.customFields()) {
        GDJSONArray list;
        for (const auto& field : *fields) {
            // A null custom field becomes an entry without name and value, so the count and order
            // of the card's fields are kept.
            auto entry = std::make_shared<GDRLCustomField>();
            if (field) {
                entry->setName(textField(field->name()));
                entry->setValue(textField(field->value()));
            }
            list.append(std::move(entry));
        }
        message->setCustomFields(std::move(list));
    }
    return message;
}

// A read sends just the merchant reference, the terminal id and the secret. The card reference is
// not part of it, so a card that has only that one gives a message without a reference.
std::shared_ptr<GDRLSecureCard> GDRLParserUtil::secureCardReadMessage(const CoreSecureCard& card,
                                                                      const CoreTerminal& terminal) {
    auto message = std::make_shared<GDRLSecureCard>();
    message->setMerchantReference(textField(card.merchantReference()));
    message->setTerminalId(textField(terminal.terminalId()));
    message->setSecret(terminal.secret());
    return message;
}

std::shared_ptr<CoreSecureCardResponse> GDRLParserUtil::parseSecureCardResponseCoreSecureCardResponse(
    const GDRLSecureCardResponse& response) {
    auto out = std::make_shared<CoreSecureCardResponse>();
    out->setSecureCardReference(text(response.secureCardReference()));
    out->setSecureCardDescription(text(response.secureCardDescription()));
    // A reply without a stored card leaves the card unset in the result, so callers must expect
    // that beside the reference and description.
    if (const auto& card = response.secureCard()) out->setCoreSecureCard(parseSecureCard(*card));
    return out;
}

// Reads back what parseCoreSecureCard writes, except the terminal id and the secret, which belong
// to the terminal and have no place in the card, and the security code.
std::shared_ptr<CoreSecureCard> GDRLParserUtil::parseSecureCard(const GDRLSecureCard& card) {
    auto out = std::make_shared<CoreSecureCard>();
    out->setCardReference(text(card.cardReference()));
    out->setMerchantReference(text(card.merchantReference()));
    out->setPermittedTerminals(text(card.permittedTerminals()));
    out->setDeviceType(text(card.deviceType()));
    // The raw text is kept because it is needed twice: for the table lookup, and later to choose
    // between a keyed and an OCR card.
    const Text entryMode = text(card.cardEntryMode());
    out->setCardEntryMode(CoreCardEntryModeTable::modeForText(entryMode));
    // Without a customer the contact fields of the new card are left untouched.
    if (const auto& customer = card.customer()) {
        out->setCity(text(customer->city()));
        out->setEmail(text(customer->eMail()));
        out->setRegion(text(customer->region()));
        out->setCountry(text(customer->country()));
        out->setIpAddress(text(customer->ipAddress()));
        out->setMobileNumber(text(customer->mobileNumber()));
    }
    // This sets a token method even when the reply has none, so a non-null token method does not
    // prove that there is card data.
    out->setTokenMethod(coreTokenMethodOf(card.tokenMethod().get(), entryMode));
    if (const auto& fields = card.customFields()) {
        std::vector<std::shared_ptr<CoreCustomField>> list;
        for (const auto& field : fields->elementsOf<GDRLCustomField>()) {
            auto entry = std::make_shared<CoreCustomField>();
            entry->setName(text(field->name()));
            entry->setValue(text(field->value()));
            list.push_back(std::move(entry));
        }
        // A list that is present but empty is still set, which keeps it distinct from a reply with
        // no custom fields.
        out->setCustomFields(std::move(list));
    }
    return out;
}

}  // namespace trovix
