// The sale conversion: a CoreSale of one of its kinds and the terminal into
// the gateway's sale message, with the tax and tip amounts computed and
// added into the sale amount, and the order-id rule.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrackContactless.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"

#include <uuid/uuid.h>

namespace trovix {

namespace {

using Field = GDJSONModel::Field;

// Only an unset text is left out of the message. An empty one is sent as empty text, so callers
// that must not send it check isSetAndNotEmpty first.
Field textField(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

Field numberField(const std::optional<double>& number) {
    if (!number) return std::nullopt;
    return platform::Value(*number);
}

bool isSetAndNotEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The tax of the request, its amount computed on the request amount;
// returns the tax amount.
double addRequestTax(GDRLSale& message, const CoreTax& tax, const CoreSale& sale, CoreCurrency currency,
                     const Field& currencyCode) {
    auto line = std::make_shared<GDRLTax>();
    line->setName(textField(tax.name()));
    line->setPercentage(numberField(tax.percentage()));
    line->setCurrency(currencyCode);
    // The tax is computed on the sale's own amount and not on the message's running total, so
    // nothing already added to the message is taxed.
    const double taxAmount = CoreUtil::singleton().calcTax(tax.percentage(), sale.amount(), currency);
    line->setAmount(platform::Value(taxAmount));
    // The line's amount and currency must be in place before this call, because addTax reads the
    // amount to raise the message's total and the line is moved away here.
    GDRLParserUtil::addTax(message, std::move(line));
    return taxAmount;
}

// The tip of the request on the tip base (the amount plus the tax).
void addRequestTip(GDRLSale& message, const CoreTip& tip, double base, CoreCurrency currency,
                   const Field& currencyCode) {
    // The tip's percentage and amount may both be set. Each is calculated on the same base, and
    // the amount is handled last so that its result is the one kept on the line.
    auto line = std::make_shared<GDRLTip>();
    const CoreUtil& util = CoreUtil::singleton();
    const auto tipType = tip.tipType();
    if (const auto percentage = tip.percentage()) {
        line->setPercentage(platform::Value(*percentage));
        line->setAmount(numberField(util.calcTip(percentage, base, tipType, currency)));
    }
    // A value of a type other than "FIXED_AMOUNT" is taken as a percentage
    // of the base; it replaces the amount of the percentage, which stays.
    if (const auto amount = tip.amount()) line->setAmount(numberField(util.calcTip(amount, base, tipType, currency)));
    line->setTipType(textField(tipType));
    line->setCurrency(currencyCode);
    // addTip adds the line's final amount to the message's total, so it must come after both
    // calculations.
    GDRLParserUtil::addTip(message, std::move(line));
}

void runPaymentBuilder(const CoreSale& sale, GDRLSale& message) {
    // The first matching kind wins and exactly one builder runs, so a new kind derived from one of
    // these must be tested before its base. A sale of none of these kinds gets no payment data
    // here.
    if (const auto* track = dynamic_cast<const CoreSaleTrack*>(&sale)) {
        GDRLParserUtil::doTrackData(*track, message);
    } else if (const auto* emv = dynamic_cast<const CoreSaleEmv*>(&sale)) {
        GDRLParserUtil::doEmv(*emv, message);
    } else if (const auto* keyed = dynamic_cast<const CoreSaleKeyed*>(&sale)) {
        GDRLParserUtil::doKeyed(*keyed, message);
    } else if (const auto* wallet = dynamic_cast<const CoreSaleAppleWallet*>(&sale)) {
        GDRLParserUtil::doApplePay(*wallet, message);
    }
}

void copyStoredCardFields(const CoreSecureCard& card, GDRLSale& message) {
    const auto reference = card.merchantReference();
    // An empty merchant reference is not sent, whereas the permitted terminals are copied even
    // when empty.
    if (isSetAndNotEmpty(reference)) message.setMerchantReference(platform::Value(*reference));
    message.setPermittedTerminals(textField(card.permittedTerminals()));
    if (const auto fields = card.customFields()) {
        GDJSONArray list;
        for (const auto& field : *fields) {
            // A null custom field still produces an entry, with no name and no value, so the list
            // keeps its length and order.
            auto entry = std::make_shared<GDRLCustomField>();
            if (field) {
                entry->setName(textField(field->name()));
                entry->setValue(textField(field->value()));
            }
            list.append(std::move(entry));
        }
        message.setCustomFields(std::move(list));
    }
}

std::shared_ptr<GDRLCustomer> customerOf(const CoreSale& sale) {
    const auto signature = sale.signature();
    const auto card = sale.coreSecureCard();
    // A signature or a stored card is enough to create the customer, even if no field of it is
    // filled in below.
    if (!signature && !card) return nullptr;
    auto customer = std::make_shared<GDRLCustomer>();
    if (signature) {
        signature->signatureText();
        // The signature is copied into the customer before clearSignature runs on the signature
        // object. Reversing the order would read it after the clearing.
        const auto text = signature->signature();
        if (isSetAndNotEmpty(text)) customer->setSignature(platform::Value(*text));
        signature->clearSignature();
    }
    if (card) {
        // The mobile number alone does not bring the contact fields over.
        const bool hasContact = isSetAndNotEmpty(card->city()) || isSetAndNotEmpty(card->email()) ||
                                isSetAndNotEmpty(card->region()) || isSetAndNotEmpty(card->country()) ||
                                isSetAndNotEmpty(card->ipAddress());
        if (hasContact) {
            // One filled contact field brings all six over. With only a city set, the other five
            // are still copied as they are, and unset ones stay absent.
            customer->setCity(textField(card->city()));
            customer->setEMail(textField(card->email()));
            customer->setRegion(textField(card->region()));
            customer->setCountry(textField(card->country()));
            customer->setIpAddress(textField(card->ipAddress()));
            customer->setMobileNumber(textField(card->mobileNumber()));
        }
    }
    return customer;
}

}  // namespace

// The steps build on each other: the amount goes in first because addTax and addTip raise it in
// place, the tax comes before the tip because the tip is based on the taxed amount, and the
// payment data precedes the entry-mode rule at the end.
std::shared_ptr<GDRLSale> GDRLParserUtil::parseCoreSale(const CoreSale& sale, const CoreTerminal& terminal) {
    auto message = std::make_shared<GDRLSale>();
    const CoreCurrency currency = terminal.currency();
    const Field currencyCode = textField(CoreCurrencyTable::letterCodeForCurrency(currency));
    const auto amount = sale.amount();

    auto total = std::make_shared<GDRLAmount>();
    total->setCurrency(currencyCode);
    // An unset amount stays unset for now; adding a tax line or a tip later counts it as 0.
    total->setAmount(numberField(amount));
    message->setAmount(std::move(total));
    message->setReceiptDetailsRequired(platform::Value(true));

    const auto orderId = sale.orderId();
    // Only an unset order id is replaced by a generated one. An empty id is passed on unchanged.
    message->setOrderId(platform::Value(orderId ? *orderId : generateOrderId()));
    if (sale.transactionType() == 2) message->setTransactionType(platform::Value("OFFLINE_DECLINE"));
    message->setDebitAccountType(textField(sale.debitAccountType()));

    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalId(textField(terminal.terminalId()));
    account->setTerminalType(textField(terminal.terminalType()));
    if (sale.terminalCategory() == 1) account->setTerminalCategory(platform::Value("UNATTENDED_TERMINAL"));
    if (sale.saleRequestType() == 1) message->setRequestType(platform::Value("SALE"));
    message->setAccount(std::move(account));
    message->setSecret(terminal.secret());

    if (const auto autoReady = sale.autoReady()) message->setAutoReady(platform::Value(*autoReady));
    if (const auto dateTime = sale.dateTime()) message->setDateTime(platform::Value(*dateTime));

    // The tip's base includes the tax: a floating-point sum, not rounded
    // again.
    double tipBase = amount.value_or(0.0);
    // With an amount of 100 and a computed tax of 23, the message's total becomes 123 and the tip
    // is based on 123. A tip of 12.30 then brings the total to 135.30.
    if (const auto tax = sale.tax()) tipBase += addRequestTax(*message, *tax, sale, currency, currencyCode);
    if (const auto tip = sale.tip()) addRequestTip(*message, *tip, tipBase, currency, currencyCode);

    runPaymentBuilder(sale, *message);

    // The entry mode goes out only with a stored card.
    if (const auto card = sale.coreSecureCard()) {
        copyStoredCardFields(*card, *message);
    } else {
        // This follows the payment builder on purpose of order: an entry mode already on the
        // message is removed here, and would survive if the builder ran later.
        message->setCardEntryMode(std::nullopt);
    }
    message->setCustomer(customerOf(sale));
    return message;
}

// Works on the message's amount as it stands and raises it by the tax. Call it once per message:
// the taxes are replaced by the new list, while the total keeps what an earlier call added.
void GDRLParserUtil::addTax(GDRLSale& sale, std::shared_ptr<GDRLTax> tax) {
    if (!sale.amount()) sale.setAmount(std::make_shared<GDRLAmount>());
    GDRLAmount& amount = *sale.amount();
    double total = amount.amount() ? amount.amount()->toDouble().value_or(0.0) : 0.0;
    auto taxes = std::make_shared<Taxes>();
    taxes->deserialize(platform::Value(std::move(tax)));
    const auto lines = taxes->tax().elementsOf<GDRLTax>();
    for (const auto& line : lines) {
        // The line takes the currency of the message's amount, overriding the one it came with, so
        // that the figures summed here share one currency.
        line->setCurrency(amount.currency());
        if (line->amount()) total += line->amount()->toDouble().value_or(0.0);
    }
    sale.setTaxes(std::move(taxes));
    // Without a tax line the amount is not written back, so an unset amount stays unset and does
    // not turn into 0.
    if (!lines.empty()) amount.setAmount(platform::Value(total));
}

// Unlike addTax, this writes the total back even without a tip, so an unset amount becomes 0. The
// tip keeps its own currency.
void GDRLParserUtil::addTip(GDRLSale& sale, std::shared_ptr<GDRLTip> tip) {
    if (!sale.amount()) sale.setAmount(std::make_shared<GDRLAmount>());
    GDRLAmount& amount = *sale.amount();
    double total = amount.amount() ? amount.amount()->toDouble().value_or(0.0) : 0.0;
    // The tip's amount has to be read before the next line moves the tip into the message.
    if (tip && tip->amount()) total += tip->amount()->toDouble().value_or(0.0);
    sale.setTip(std::move(tip));
    amount.setAmount(platform::Value(total));
}

std::string GDRLParserUtil::generateOrderId() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    // A UUID in text form has 36 characters, plus one for the terminating null.
    char text[37];
    uuid_unparse_upper(uuid, text);
    // The first hyphen of a UUID comes after eight characters, so these six are upper-case hex
    // digits. They carry 24 random bits, which gives 16,777,216 possible ids.
    return std::string(text, 6);
}

}  // namespace trovix
