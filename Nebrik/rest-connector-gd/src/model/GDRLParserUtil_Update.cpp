// The transaction update conversion: a CoreUpdate, its terminal and its
// event data into the gateway's update message.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"

namespace trovix {

namespace {

using Field = GDJSONModel::Field;

// Turns optional text into a message field. Only an absent value becomes an absent field; an empty
// string is kept as an empty string, unlike in nonEmpty.
Field textField(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

Field numberField(const std::optional<double>& number) {
    if (!number) return std::nullopt;
    return platform::Value(*number);
}

// Treats an empty string like a missing one, so "" gives an absent field and not a field holding
// "".
Field nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return platform::Value(*text);
}

// Looks up one key of the event data. The result is a copy of the entry, or an absent field when
// get finds none, so callers can test it like the other fields.
Field dataValue(const platform::Dictionary& data, const char* key) {
    const platform::Value* value = data.get(key);
    if (!value) return std::nullopt;
    return *value;
}

}  // namespace

// Builds the message from three sources: the update gives signature, reference, contacts and tip,
// the terminal gives account, secret and currency, and the event data gives the script result.
// Signature, script results and tip are set only when their source has them, whereas account and
// customer details are always set, even if their fields are absent.
std::shared_ptr<TransactionUpdate> GDRLParserUtil::parseCoreUpdate(const CoreUpdate& update,
                                                                   const CoreTerminal& terminal,
                                                                   const platform::Dictionary& data) {
    auto message = std::make_shared<TransactionUpdate>();
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalType(textField(terminal.terminalType()));
    account->setTerminalId(textField(terminal.terminalId()));
    message->setAccount(std::move(account));

    if (const auto capture = update.signature()) {
        capture->signatureText();
        auto record = std::make_shared<GDRLCustomerSignature>();
        record->setSignature(nonEmpty(capture->signature()));
        // Clearing must stay after setSignature, which takes its copy from the capture. The record
        // is attached even when the signature was empty, with its signature field absent.
        capture->clearSignature();
        message->setCustomerSignature(std::move(record));
    }

    message->setUniqueRef(textField(update.uniqueRef()));

    auto contacts = std::make_shared<GDRLCustomerDetails>();
    contacts->setEMail(nonEmpty(update.email()));
    contacts->setMobileNumber(nonEmpty(update.mobile()));
    message->setCustomerDetails(std::move(contacts));

    message->setSecret(terminal.secret());

    // The script result decides whether there is an EMV part at all: without it, "decimal",
    // "description" and "ksn" are ignored. With it, the result becomes the value of a single tag,
    // and a missing decimal or description just leaves that field absent.
    if (const auto scriptResult = dataValue(data, "scriptResult")) {
        auto tag = std::make_shared<GDRLEmvTag>();
        tag->setDecimal(dataValue(data, "decimal"));
        tag->setDescription(dataValue(data, "description"));
        tag->setValue(scriptResult);
        GDJSONArray tags;
        tags.append(std::move(tag));
        auto results = std::make_shared<GDRLEmv>();
        results->setEmvTags(std::move(tags));
        if (const auto ksn = dataValue(data, "ksn")) results->setKsn(ksn);
        message->setIssuerScriptResults(std::move(results));
    }

    if (const auto tip = update.tipAdjustment()) {
        auto adjustment = std::make_shared<GDRLTip>();
        adjustment->setPercentage(numberField(tip->percentage()));
        adjustment->setTipType(textField(tip->tipType()));
        adjustment->setAmount(numberField(tip->amount()));
        // The currency comes from the terminal, as the letter code the currency table gives for
        // it; the tip supplies only percentage, type and amount.
        adjustment->setCurrency(textField(CoreCurrencyTable::letterCodeForCurrency(terminal.currency())));
        adjustment->setType(platform::Value("tip"));
        message->setTipAdjustment(std::move(adjustment));
    }
    return message;
}

}  // namespace trovix
