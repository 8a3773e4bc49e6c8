/*
 * Runs an HTTPS server on the loopback address that behaves like a payment gateway. For a signed
 * request it rebuilds the colon-separated chain from the body or query, hashes it with the shared
 * secret and compares the digest with the one sent. serve is the path of each request: check it,
 * record it, pick the scripted reply, run the arrival hook, then refuse, issue a key or send the
 * reply in its form. Handlers and the public methods share one State, whose changing parts are
 * guarded by its mutex. stop sets a flag and wakes waiting replies before it ends the listener.
 */
#include "Simulators/SimulatedGateway.h"

#include "Simulators/SimulatedFiller.h"
#include "Simulators/SimulatedLoopbackListener.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace simulators {

namespace {

using nlohmann::json;

// ---- the gateway's chain codec, from the message descriptions

class Chain {
public:
    // A missing, non-string, empty or blank value adds nothing, not even a colon, so the chain
    // shows no gap for it. Other text is added as it stands, with its outer spaces.
    void text(const json* value) {
        if (!value || !value->is_string()) return;
        const std::string& t = value->get_ref<const std::string&>();
        if (t.find_first_not_of(" \t") == std::string::npos) return;
        add(t);
    }
    // Adds the text without the blank test of text(), so callers decide whether the word belongs
    // in the chain.
    void word(const std::string& t) { add(t); }
    // Scales by a power of ten and rounds to a whole number: 8.25 with 5 places becomes 825000.
    // Zero is added as "0", booleans become words whatever the places, and a number sent as a
    // string is skipped.
    void number(const json* value, int places) {
        if (!value) return;
        if (value->is_boolean()) return add(value->get<bool>() ? "true" : "false");
        if (!value->is_number()) return;
        add(std::to_string(static_cast<long long>(std::llround(value->get<double>() * std::pow(10.0, places)))));
    }
    // The inner chain is joined flat, with the same colon and no brackets, so the order of the
    // calls alone tells the fields apart.
    void nested(const std::string& chain) {
        if (!chain.empty()) add(chain);
    }
    const std::string& result() const { return chain_; }

private:
    // The colon goes in front of each value but the first: "a" then "b" gives "a:b".
    void add(const std::string& value) {
        if (!chain_.empty()) chain_ += ":";
        chain_ += value;
    }
    std::string chain_;
};

// Returns a pointer into the object, valid while that object lives unchanged. Null stands for both
// a missing key and a value that is no object, which lets lookups be nested without further tests.
// A JSON null is found and gives a pointer; text() and number() then skip it.
const json* at(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The chain follows the order of these calls, not the order of the keys in the message. Moving a
// line changes the digest of each message that carries an account.
std::string accountChain(const json* account) {
    Chain chain;
    if (account) {
        chain.text(at(*account, "operator"));
        chain.text(at(*account, "terminalCategory"));
        chain.text(at(*account, "terminalId"));
        chain.text(at(*account, "terminalType"));
    }
    return chain.result();
}

// A code in neither list gets 0, the same as JPY. The result is the power of ten for the amount:
// "12.50" gives 1250 for USD and 12500 for KWD.
int minorUnits(const std::string& code) {
    static const std::map<std::string, int> kOdd{{"BHD", 3}, {"KWD", 3}, {"OMR", 3},
                                                 {"ISK", 0}, {"JPY", 0}, {"KRW", 0}};
    static const char* kTwo[] = {"AED", "ANG", "ARS", "AUD", "AWG", "BBD", "BDT", "BMD", "BRL", "BSD", "CAD",
                                 "CHF", "CNY", "COP", "CZK", "DKK", "EUR", "GBP", "HKD", "HUF", "ILS", "INR",
                                 "JMD", "KES", "KYD", "LVL", "MAD", "MXN", "MYR", "NOK", "NZD", "PAB", "PLN",
                                 "QAR", "RON", "RUB", "SAR", "SEK", "SGD", "THB", "TRY", "TTD", "TWD", "UAH",
                                 "USD", "VEF", "XCD", "ZAR"};
    if (auto odd = kOdd.find(code); odd != kOdd.end()) return odd->second;
    for (const char* two : kTwo)
        if (code == two) return 2;
    return 0;
}

// Amount (scaled by the currency's minor units from its text), currency.
std::string amountChain(const json* amount) {
    Chain chain;
    if (!amount) return {};
    const json* value = at(*amount, "amount");
    const json* currency = at(*amount, "currency");
    // The currency is read before the amount is written, because it sets the scale, although it
    // follows the amount in the chain.
    const std::string code = currency && currency->is_string() ? currency->get<std::string>() : "";
    // The amount counts only when it is a string; a JSON number adds nothing here. Rounding
    // matters, since 0.29 times 100 is slightly below 29 in binary and a plain cast would give 28.
    // Text that is no number reads as 0.
    if (value && value->is_string()) {
        const double number = std::strtod(value->get_ref<const std::string&>().c_str(), nullptr);
        chain.word(std::to_string(static_cast<long long>(std::llround(number * std::pow(10.0, minorUnits(code))))));
    }
    chain.text(currency);
    return chain.result();
}

// The keys are taken in this order, and fields that are missing or blank fall out.
std::string customerChain(const json* customer) {
    Chain chain;
    if (customer)
        for (const char* key : {"city", "country", "eMail", "ipAddress", "mobileNumber", "region", "signature"})
            chain.text(at(*customer, key));
    return chain.result();
}

// account, amount, autoReady, customer: what every transaction message ends with.
void transactionTail(Chain& chain, const json& body) {
    // A block that is missing gives an empty chain, which nested() drops, so the blocks after it
    // close up without an extra colon.
    chain.nested(accountChain(at(body, "account")));
    chain.nested(amountChain(at(body, "amount")));
    chain.number(at(body, "autoReady"), 0);
    chain.nested(customerChain(at(body, "customer")));
}


// Looks for the PIN one level down, under dukptPinDetails. Any other content of the PIN object
// leaves the chain empty.
std::string pinChain(const json* pin) {
    Chain chain;
    const json* dukpt = pin ? at(*pin, "dukptPinDetails") : nullptr;
    if (dukpt) {
        chain.text(at(*dukpt, "pin"));
        chain.text(at(*dukpt, "pinKsn"));
    }
    return chain.result();
}

// A tag with just hex "8A" and value "3030" gives "8A:3030".
std::string emvTagChain(const json& tag) {
    Chain chain;
    chain.number(at(tag, "decimal"), 0);
    chain.text(at(tag, "description"));
    chain.text(at(tag, "hex"));
    chain.text(at(tag, "value"));
    return chain.result();
}

// Declared ahead because paymentChain calls it before its definition.
std::string trackChain(const json* track);

// The payment forms are tested one by one, not as alternatives, so a message carrying two of them
// has both in its chain, in the order below.
std::string paymentChain(const json* method) {
    Chain chain;
    if (!method) return {};
    if (const json* emv = at(*method, "emv")) {
        Chain part;
        part.text(at(*emv, "cardType"));
        part.number(at(*emv, "contactless"), 0);
        // Tags enter in the order of the array. Sorting them here would break the match with a
        // client that hashes them as sent.
        if (const json* tags = at(*emv, "emvTags"); tags && tags->is_array())
            for (const json& tag : *tags) part.nested(emvTagChain(tag));
        part.text(at(*emv, "ksn"));
        chain.nested(part.result());
    }
    if (const json* tlv = at(*method, "emvTlv")) {
        Chain part;
        for (const char* key : {"cardType"}) part.text(at(*tlv, key));
        part.number(at(*tlv, "contactless"), 0);
        for (const char* key : {"ksn", "serial", "tlvString"}) part.text(at(*tlv, key));
        chain.nested(part.result());
    }
    // cvv stands before cardHolderName, so this order cannot be replaced by a sort of the key
    // names.
    if (const json* keyed = at(*method, "keyedCard")) {
        Chain part;
        for (const char* key : {"cvv", "cardHolderName", "cardNumber", "cardType", "expiryDate"})
            part.text(at(*keyed, key));
        chain.nested(part.result());
    }
    if (const json* keyedTrack = at(*method, "keyedAsTrack2")) {
        Chain part;
        for (const char* key : {"cardHolderName", "cardType", "encryptedData", "firstDigitOfPan", "ksn"})
            part.text(at(*keyedTrack, key));
        part.nested(pinChain(at(*keyedTrack, "pinDetails")));
        part.text(at(*keyedTrack, "serial"));
        chain.nested(part.result());
    }
    // A kind that is not in the message reaches trackChain as null and comes back empty.
    for (const char* kind : {"track2", "track2Contactless"}) chain.nested(trackChain(at(*method, kind)));
    if (const json* wallet = at(*method, "applePay")) chain.text(at(*wallet, "payload"));
    return chain.result();
}

// The entries sit in an array under "tax". A tax named "VAT" of 8.25 percent with amount "1.03" in
// USD gives "VAT:825000:103:USD".
std::string taxesChain(const json* taxes) {
    Chain chain;
    const json* list = taxes ? at(*taxes, "tax") : nullptr;
    if (list && list->is_array())
        for (const json& tax : *list) {
            Chain part;
            part.text(at(tax, "name"));
            part.number(at(tax, "percentage"), 5);
            // The entry itself is passed as the amount object, since its amount and currency stand
            // directly in it.
            part.nested(amountChain(&tax));
            chain.nested(part.result());
        }
    return chain.result();
}

std::string tipChain(const json* tip) {
    Chain chain;
    if (!tip) return {};
    // A tip percentage takes 4 places where a tax takes 5: 15 becomes 150000.
    chain.number(at(*tip, "percentage"), 4);
    chain.text(at(*tip, "tipType"));
    chain.nested(amountChain(tip));
    return chain.result();
}

// Gives a chain for any object, even an empty one, so a sale has its digest checked whatever
// fields are missing. The account, amount and customer blocks come last.
std::optional<std::string> saleChain(const json& body) {
    Chain chain;
    chain.text(at(body, "cardEntryMode"));
    chain.text(at(body, "deviceType"));
    chain.text(at(body, "orderId"));
    chain.nested(paymentChain(at(body, "paymentMethod")));
    chain.text(at(body, "requestType"));
    chain.nested(taxesChain(at(body, "taxes")));
    chain.nested(tipChain(at(body, "tip")));
    chain.text(at(body, "transactionType"));
    // These fields follow transactionType and are out of alphabetical order; their place is part
    // of what gets hashed.
    chain.text(at(body, "debitAccountType"));
    chain.text(at(body, "merchantReference"));
    chain.text(at(body, "permittedTerminals"));
    const json* fields = at(body, "customFields");
    const json* list = fields ? at(*fields, "customField") : nullptr;
    // Each field adds its name and then its value, in array order. A blank value leaves the name
    // standing alone.
    if (list && list->is_array())
        for (const json& field : *list) {
            chain.text(at(field, "name"));
            chain.text(at(field, "value"));
        }
    transactionTail(chain, body);
    return chain.result();
}

// Shared by both track kinds of a sale and by an unreferenced refund, so a change here alters the
// digest of all three.
std::string trackChain(const json* track) {
    Chain part;
    if (!track) return {};
    part.text(at(*track, "additionalTags"));
    part.text(at(*track, "cardHolderName"));
    part.text(at(*track, "cardType"));
    part.number(at(*track, "contactless"), 0);
    part.text(at(*track, "encryptedData"));
    part.number(at(*track, "fallback"), 0);
    part.text(at(*track, "fallbackReason"));
    part.text(at(*track, "ksn"));
    part.nested(pinChain(at(*track, "pinDetails")));
    part.text(at(*track, "serial"));
    return part.result();
}

// The kind word is not on the wire: it comes from the key the refund stands under.
std::optional<std::string> refundChain(const json& body) {
    // Without a refund method, or with neither of the two known keys below, there is no chain, and
    // check() then lets the request pass without comparing a digest.
    const json* method = at(body, "refundMethod");
    if (!method) return std::nullopt;
    Chain chain;
    // A body with both keys counts as referenced. The kind word comes after the reason and before
    // the common tail.
    if (const json* referenced = at(*method, "referenced")) {
        chain.text(at(*referenced, "uniqueRef"));
        chain.text(at(*referenced, "reason"));
        chain.word("REFERENCED");
    } else if (const json* unreferenced = at(*method, "unreferenced")) {
        Chain card;
        if (const json* details = at(*unreferenced, "cardDetails"))
            for (const char* key : {"cardHolderName", "cardNumber", "cardType", "expiryDate"})
                card.text(at(*details, key));
        chain.nested(card.result());
        chain.text(at(*unreferenced, "cardRef"));
        chain.nested(trackChain(at(*unreferenced, "track2")));
        chain.text(at(*unreferenced, "orderId"));
        chain.text(at(*unreferenced, "reason"));
        chain.word("UNREFERENCED");
    } else {
        return std::nullopt;
    }
    transactionTail(chain, body);
    return chain.result();
}

// The account leads here, unlike in a sale or refund, and the common tail is not added.
std::optional<std::string> updateChain(const json& body) {
    Chain chain;
    chain.nested(accountChain(at(body, "account")));
    chain.text(at(body, "uniqueRef"));
    if (const json* scripts = at(body, "issuerScriptResults")) {
        Chain part;
        part.text(at(*scripts, "cardType"));
        part.number(at(*scripts, "contactless"), 0);
        if (const json* tags = at(*scripts, "emvTags"); tags && tags->is_array())
            for (const json& tag : *tags) part.nested(emvTagChain(tag));
        part.text(at(*scripts, "ksn"));
        chain.nested(part.result());
    }
    if (const json* signature = at(body, "customerSignature")) chain.text(at(*signature, "signature"));
    if (const json* details = at(body, "customerDetails")) {
        chain.text(at(*details, "eMail"));
        chain.text(at(*details, "mobileNumber"));
    }
    // The adjustment has the same layout as a sale's tip, so the same scaling by currency applies.
    chain.nested(tipChain(at(body, "tipAdjustment")));
    return chain.result();
}

// The account comes first here as well; the other three are plain text fields.
std::optional<std::string> reversalChain(const json& body) {
    Chain chain;
    chain.nested(accountChain(at(body, "account")));
    chain.text(at(body, "deviceType"));
    chain.text(at(body, "reason"));
    chain.text(at(body, "uniqueRef"));
    return chain.result();
}

// Gives 64 lower-case hex digits. The comparison in check() is exact, so a digest sent in upper
// case does not match. The buffer of three holds two digits and the closing zero that snprintf
// writes.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// ---- key exchange, settings update and transaction list codecs

// account, apiKey: the key-exchange requests.
std::optional<std::string> standardChain(const json& body) {
    // Also serves settings/get, which has the same two parts.
    Chain chain;
    chain.nested(accountChain(at(body, "account")));
    chain.text(at(body, "apiKey"));
    return chain.result();
}

// One entry of a settings update: tax (name, percentage 5 places, uid),
// then tip (amount 2, percentage 4, tipType, uid).
std::string settingEntryChain(const json& entry) {
    Chain chain;
    if (const json* tax = at(entry, "tax")) {
        Chain part;
        part.text(at(*tax, "name"));
        part.number(at(*tax, "percentage"), 5);
        part.text(at(*tax, "uid"));
        chain.nested(part.result());
    }
    if (const json* tip = at(entry, "tip")) {
        Chain part;
        // Here the tip's amount is a JSON number with a fixed 2 places, so 1.5 gives 150.
        // amountChain would expect text and scale it by the currency.
        part.number(at(*tip, "amount"), 2);
        part.number(at(*tip, "percentage"), 4);
        part.text(at(*tip, "tipType"));
        part.text(at(*tip, "uid"));
        chain.nested(part.result());
    }
    return chain.result();
}

// account, entries to create, uids to delete, entries to update.
std::optional<std::string> terminalUpdateChain(const json& body) {
    Chain chain;
    chain.nested(accountChain(at(body, "account")));
    // Create and update entries share one layout but are separate lists, with the deletions
    // between them in the chain.
    auto entries = [&](const char* key) {
        if (const json* list = at(body, key); list && list->is_array())
            for (const json& entry : *list) chain.nested(settingEntryChain(entry));
    };
    entries("settingCreate");
    // Every string value of an entry is added whatever its key. nlohmann's default object keeps
    // its keys sorted, so the values come in key order, not in the order sent.
    if (const json* list = at(body, "settingDelete"); list && list->is_array())
        for (const json& entry : *list)
            if (entry.is_object())
                for (const auto& item : entry.items()) chain.text(&item.value());
    entries("settingUpdate");
    return chain.result();
}

// Decodes "%3A" to ":". A percent sign without two hex digits after it stays as it is, and so does
// a plus sign, which is not turned into a space.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Steps over the two digits; the loop's own increment passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query's parameters, decoded; a bare name maps to none.
std::map<std::string, std::optional<std::string>> queryParameters(const std::string& query) {
    std::map<std::string, std::optional<std::string>> out;
    std::size_t start = 0;
    // The end position is let in, so an empty query makes one pass with an empty piece. The step
    // past the end then stops the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        // Splitting comes before decoding, so an encoded "%26" inside a value does not cut it in
        // two.
        const std::string piece = query.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (!piece.empty()) {
            // For "a=1&b&c=" the result is a with "1", b with none and c with an empty string. A
            // name given twice keeps its last value, and the first equals sign splits, so a value
            // may contain more of them.
            if (equals == std::string::npos) out[percentDecoded(piece)] = std::nullopt;
            else out[percentDecoded(piece.substr(0, equals))] = percentDecoded(piece.substr(equals + 1));
        }
        start = end + 1;
    }
    return out;
}

// The caller picks the algorithm: SHA-256 for the transaction list, giving 64 digits, and SHA-512
// for the login page, giving 128.
std::string digestHex(const std::string& text, const EVP_MD* algorithm) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, algorithm, nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

// ---- replies

SimulatedGateway::Reply SimulatedGateway::Reply::json(std::string body, int status) {
    // The starting point of most other replies, which then change the form, size or content type.
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

SimulatedGateway::Reply SimulatedGateway::Reply::bytes(std::string body, int status, std::string contentType) {
    Reply reply = json(std::move(body), status);
    reply.contentType = std::move(contentType);
    return reply;
}

// A fixed approval for callers that do not care about the values. The receipt's emvTags form an
// object keyed by tag, while the outer emvTags are an array of hex and value pairs.
SimulatedGateway::Reply SimulatedGateway::Reply::approvedSale() {
    nlohmann::json body = {
        {"code", "A"},
        {"description", "APPROVAL"},
        {"uniqueRef", "GW123456"},
        {"approvalCode", "OK1234"},
        {"amount", "12.50"},
        {"currency", "USD"},
        {"dateTime", "2026-12-17T10:00:00"},
        {"emvTags", nlohmann::json::array({{{"hex", "8A"}, {"value", "3030"}}, {{"hex", "91"}, {"value", "0102030405060708"}}})},
        {"receiptFields",
         {{"cardHolderName", "A CARDHOLDER"},
          {"maskedPan", "4111********1111"},
          {"transactionType", 3},
          {"expiryDate", "1228"},
          {"emvTags", {{"9F06", "A0000000031010"}, {"9F26", "1122334455667788"}}}}}};
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::sale(const std::string& code, const std::string& uniqueRef,
                                                      const std::string& authorizedAmount,
                                                      const std::string& currency) {
    // Any code but "A" is worded as a decline. The 8A value follows it: "3030" is the hex of the
    // text "00" and "3035" that of "05". approvalCode is left out of a decline altogether.
    const bool approved = code == "A";
    nlohmann::json body = {
        {"code", code},
        {"description", approved ? "APPROVAL" : "DECLINED"},
        {"uniqueRef", uniqueRef},
        {"authorizedAmount", authorizedAmount},
        {"currency", currency},
        {"dateTime", "2026-12-17T10:00:00"},
        {"emvTags", nlohmann::json::array({{{"hex", "8A"}, {"value", approved ? "3030" : "3035"}},
                                           {{"hex", "91"}, {"value", "0102030405060708"}}})},
        {"receiptFields",
         {{"cardHolderName", "A CARDHOLDER"}, {"maskedPan", "4761********0010"}, {"transactionType", 3}}}};
    if (approved) body["approvalCode"] = "OK1234";
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::update(const std::string& code, const std::string& description) {
    nlohmann::json body = {{"code", code}, {"description", description}, {"dateTime", "2026-12-17T10:05:00"}};
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::refund(const std::string& code, const std::string& uniqueRef,
                                                        const std::string& amount, const std::string& currency) {
    nlohmann::json body = {{"code", code},
                           {"description", code == "A" ? "APPROVAL" : "DECLINED"},
                           {"uniqueRef", uniqueRef},
                           {"amount", amount},
                           {"currency", currency},
                           {"dateTime", "2026-12-17T10:05:00"}};
    // As with a sale, the approval code is present just for "A".
    if (code == "A") body["approvalCode"] = "RF1234";
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::listPage(const std::vector<std::string>& uniqueRefs,
                                                          const std::string& currency) {
    nlohmann::json entries = nlohmann::json::array();
    int n = 0;
    for (const auto& ref : uniqueRefs) {
        // Counts from 1, and the amount, day and order id derive from it: the third entry has 30.0
        // and ORDER-3. The modulo keeps the day at two digits, so entry 3 falls on day 13 and
        // entry 10 on day 10.
        ++n;
        entries.push_back({{"uniqueRef", ref},
                           {"amount", {{"amount", 10.0 * n}, {"currency", currency}}},
                           {"transactionDate", "2026-12-1" + std::to_string(n % 10) + "T09:00:00.000Z"},
                           {"transactionType", "SALE"},
                           {"transactionStatus", "APPROVED"},
                           {"transactionState", "OPEN"},
                           {"orderId", "ORDER-" + std::to_string(n)},
                           {"keyedCard",
                            {{"cardHolderName", "A CARDHOLDER"},
                             {"cardNumber", "4761********0010"},
                             {"cardType", "VISA"}}}});
    }
    // The total is the number of entries on this page, so the page presents itself as the complete
    // list.
    nlohmann::json body = {{"transactionSummary", entries}, {"totalCount", uniqueRefs.size()}};
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::listOf(const std::vector<Listed>& sales, const std::string& currency) {
    nlohmann::json entries = nlohmann::json::array();
    // Reference, order, amount and status come from the caller. Date, type and state are the same
    // for each entry.
    for (const auto& sale : sales)
        entries.push_back({{"uniqueRef", sale.uniqueRef},
                           {"orderId", sale.orderId},
                           {"amount", {{"amount", sale.amount}, {"currency", currency}}},
                           {"transactionDate", "2026-12-17T10:00:00.000Z"},
                           {"transactionType", "SALE"},
                           {"transactionStatus", sale.status},
                           {"transactionState", "OPEN"}});
    nlohmann::json body = {{"transactionSummary", entries}, {"totalCount", sales.size()}};
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::reversal(const std::string& code, const std::string& uniqueRef) {
    nlohmann::json body = {{"code", code},
                           {"description", code == "A" ? "APPROVAL" : "DECLINED"},
                           {"uniqueRef", uniqueRef},
                           {"dateTime", "2026-12-17T10:06:00"}};
    return json(body.dump());
}

SimulatedGateway::Reply SimulatedGateway::Reply::errorCode(const std::string& code) {
    return json(nlohmann::json({{"code", code}, {"message", "Gateway error " + code}}).dump());
}

// Carries a complete approving body, of which serve() sends 3 bytes before it breaks off, although
// the full length was announced.
SimulatedGateway::Reply SimulatedGateway::Reply::dropped() {
    Reply reply = json("{\"code\": \"A\"}");
    reply.form = Form::Dropped;
    return reply;
}

// The body is sent once as the answer and once more inside a second, hand-written response.
SimulatedGateway::Reply SimulatedGateway::Reply::twice(std::string body) {
    Reply reply = json(std::move(body));
    reply.form = Form::Twice;
    return reply;
}

// Holds just the size, not the body. chunked decides whether the client learns the length
// beforehand.
SimulatedGateway::Reply SimulatedGateway::Reply::huge(std::size_t bytes, bool chunked) {
    Reply reply;
    reply.form = Form::Huge;
    reply.size = bytes;
    reply.chunked = chunked;
    return reply;
}

// The size is spent on header lines; the body stays a short approval.
SimulatedGateway::Reply SimulatedGateway::Reply::headerFlood(std::size_t bytes) {
    Reply reply = json(R"({"code":"A"})");
    reply.form = Form::HeaderFlood;
    reply.size = bytes;
    return reply;
}

// One byte goes out per interval, so the whole answer takes about bytes times interval: 10 bytes
// at 100 ms last about a second.
SimulatedGateway::Reply SimulatedGateway::Reply::drip(std::size_t bytes, std::chrono::milliseconds interval) {
    Reply reply;
    reply.form = Form::Drip;
    reply.size = bytes;
    reply.interval = interval;
    return reply;
}

// Works on a copy, so one reply can be reused with different delays.
SimulatedGateway::Reply SimulatedGateway::Reply::after(std::chrono::milliseconds wait) const {
    Reply later = *this;
    later.delay = wait;
    return later;
}

// Names are compared with their case, and the first of several equal headers wins.
std::optional<std::string> SimulatedGateway::Request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return std::nullopt;
}

// The path comes without the "/terminal/" prefix. Parsing runs with exceptions off: broken JSON
// yields a discarded value, which is no object and so has no chain. No chain also means that no
// digest is asked for.
std::optional<std::string> SimulatedGateway::chainOf(const std::string& path, const std::string& body) {
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    if (path == "payment/sale") return saleChain(parsed);
    if (path == "payment/refund") return refundChain(parsed);
    if (path == "payment/reversal") return reversalChain(parsed);
    if (path == "payment/updateTransaction") return updateChain(parsed);
    if (path == "security/authenticationRequest" || path == "settings/get") return standardChain(parsed);
    if (path == "settings/update") return terminalUpdateChain(parsed);
    return std::nullopt;
}

// ---- the server

struct SimulatedGateway::State {
    Options options;
    // Taken from the options when given, so several servers can present certificates of one
    // authority; otherwise made anew.
    std::shared_ptr<SimulatedCertificateAuthority> authority;
    SimulatedCertificateAuthority::ServerCertificate certificate;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    int port = 0;

    // Guards the fields below and is mutable because check() is const and still has to lock. It is
    // not recursive, so code holding it must not call check() or the public methods that lock.
    mutable std::mutex mutex;
    // Wakes delayed and dripping replies once stopping is set, so that stop() need not wait for
    // their time to run out.
    std::condition_variable stopped;
    bool stopping = false;
    std::map<std::string, std::vector<Reply>> script;
    // Whether a path's front reply has been given out. It stays in the list until the next
    // request, which lets the last reply repeat.
    std::map<std::string, bool> frontUsed;
    std::map<std::string, std::function<void(const Request&)>> arrivalHooks;
    std::vector<Request> requests;
    // Holds temporary keys alone; the key exchange accepts an apiKey from this list.
    std::vector<std::string> issuedKeys;
    // The client ends of the connections that brought requests.
    std::set<std::pair<std::string, int>> connections;
    // Keeps rising when old records are trimmed, so a key name is not issued twice.
    int keyCount = 0;
    // Zero means no limit.
    std::size_t recordLimit = 0;
    // Drops the oldest records beyond the limit (with the lock).
    void trimRecord() {
        // With a limit of 2 and five requests, the first three go. Issued keys are trimmed by the
        // same limit, and a key dropped here is afterwards refused as unknown.
        if (recordLimit == 0) return;
        if (requests.size() > recordLimit)
            requests.erase(requests.begin(), requests.end() - static_cast<std::ptrdiff_t>(recordLimit));
        if (issuedKeys.size() > recordLimit)
            issuedKeys.erase(issuedKeys.begin(), issuedKeys.end() - static_cast<std::ptrdiff_t>(recordLimit));
    }

    void serve(const httplib::Request& in, httplib::Response& out);
    // Sets up a streamed reply of the forms written piece by piece.
    void stream(const Reply& reply, httplib::Response& out);
    // Returns the body of a refusal, or none to go on, and notes in the request whether its digest
    // matched.
    std::optional<std::string> check(Request& request) const;
};

void SimulatedGateway::State::stream(const Reply& reply, httplib::Response& out) {
    // The size is copied because the providers run after this method has returned, when the reply
    // it was given is gone.
    const std::size_t size = reply.size;
    // Takes the lock just to read the flag, so a slow client does not hold up other requests while
    // a piece is written.
    auto serving = [this] {
        std::lock_guard<std::mutex> lock(mutex);
        return !stopping;
    };
    switch (reply.form) {
        case Reply::Form::HeaderFlood: {
            std::size_t written = 0;
            // Each line counts its name, 1000 filler characters and 4 for the colon, space and
            // line end. "X-Filler-0" makes 1014 bytes, so a size of 3000 takes three lines and
            // ends slightly above it.
            for (std::size_t line = 0; written < size; ++line) {
                const std::string name = "X-Filler-" + std::to_string(line);
                out.set_header(name.c_str(), std::string(1000, 'x'));
                written += name.size() + 1004;
            }
            out.set_content(reply.body, reply.contentType.c_str());
            return;
        }
        case Reply::Form::Huge:
            if (reply.chunked) {
                out.set_chunked_content_provider(
                    reply.contentType, [serving, size](size_t offset, httplib::DataSink& sink) {
                        // No length is announced, so the provider has to signal the end itself.
                        // Without this test the piece length, size minus offset, would reach zero
                        // and the answer would not end.
                        if (offset >= size) {
                            sink.done();
                            return true;
                        }
                        const std::string piece = SimulatedFiller::piece(size, offset);
                        return serving() && sink.write(piece.data(), piece.size());
                    });
                return;
            }
            // Here the length is announced and httplib stops asking once it has been delivered, so
            // no end test is needed.
            out.set_content_provider(
                size, reply.contentType, [serving, size](size_t offset, size_t, httplib::DataSink& sink) {
                    const std::string piece = SimulatedFiller::piece(size, offset);
                    // Returning false, on stop or on a failed write, makes httplib give up the
                    // answer midway.
                    return serving() && sink.write(piece.data(), piece.size());
                });
            return;
        case Reply::Form::Drip:
            out.set_content_provider(
                size, reply.contentType,
                [this, size, interval = reply.interval](size_t offset, size_t, httplib::DataSink& sink) {
                    {
                        // Waits one interval before each byte, the first included. The wait
                        // releases the mutex, and the block ends before the write, so the lock is
                        // not held while sending.
                        std::unique_lock<std::mutex> lock(mutex);
                        if (stopped.wait_for(lock, interval, [this] { return stopping; })) return false;
                    }
                    const char byte = SimulatedFiller::at(size, offset);
                    return sink.write(&byte, 1);
                });
            return;
        // serve() sends these three forms itself; they are listed so that the switch names every
        // form.
        case Reply::Form::Whole:
        case Reply::Form::Dropped:
        case Reply::Form::Twice: return;
    }
}

std::optional<std::string> SimulatedGateway::State::check(Request& request) const {
    // A matching token is not the end: the request still goes on to the digest comparison below. A
    // missing header differs from the expected token and is refused.
    if (request.path == "settings/update" && options.updateToken &&
        request.header("authentication-token") != options.updateToken)
        return std::string(R"({"code": "G0004"})");
    if (request.path.rfind("reporting/list/", 0) == 0) {
        // A configured token replaces the digest for lists, and digestMatched then stays unset.
        if (options.reportingToken) {
            if (request.header("authentication-token") != options.reportingToken)
                return std::string(R"({"code": "G0004"})");
            return std::nullopt;
        }
        // A copy that is not const, because operator[] adds names that are missing, with none as
        // their value.
        auto query = queryParameters(request.query.value_or(""));
        // With count 10, page 2, time T and secret S, the hashed text is ":10:2:T:S", whatever the
        // order in the query.
        const std::string input = ":" + listChainOf(request.query.value_or("")) + ":" +
                                  query["dateTime"].value_or("") + ":" + options.secret;
        request.digestMatched = query["digest"] == digestHex(input, EVP_sha256());
        if (!*request.digestMatched) return std::string(R"({"code": "G0002"})");
        return std::nullopt;
    }
    if (request.path == "security/authenticationRequest" || request.path == "settings/get") {
        const nlohmann::json parsed = nlohmann::json::parse(request.body, nullptr, false);
        const nlohmann::json* apiKey = at(parsed, "apiKey");
        // Handlers run on several threads and may be adding keys, so the list is read under the
        // lock. The lock ends with this block.
        std::lock_guard<std::mutex> lock(mutex);
        bool known = false;
        for (const auto& key : issuedKeys)
            if (apiKey && apiKey->is_string() && apiKey->get<std::string>() == key) known = true;
        // An unknown key is refused before the digest is looked at. A known one still needs a
        // matching digest.
        if (!known) return std::string(R"({"code": "G0003"})");
    }
    if (request.path == "payment/refund" && options.refundToken &&
        request.header("authentication-token") != options.refundToken)
        return std::string(R"({"code": "G0004"})");
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    auto chain = chainOf(request.path, request.body);
    // Paths without a chain, and bodies that are no JSON object, pass unchecked with digestMatched
    // unset.
    if (!chain) return std::nullopt;
    const nlohmann::json* hash = at(body, "hash");
    const nlohmann::json* digest = hash ? at(*hash, "digest") : nullptr;
    const nlohmann::json* dateTime = at(body, "dateTime");
    // For chain "a:b", time T and secret S the text is ":a:b:T:S". Unlike inside a chain, an empty
    // part keeps its colon here: with no time it is ":a:b::S".
    const std::string input = ":" + *chain + ":" + (dateTime && dateTime->is_string() ? dateTime->get<std::string>() : "") +
                              ":" + options.secret;
    // A missing digest counts as a mismatch, not as unchecked.
    request.digestMatched = digest && digest->is_string() && digest->get<std::string>() == sha256Hex(input);
    if (!*request.digestMatched) return std::string(R"({"code": "G0002"})");
    return std::nullopt;
}

void SimulatedGateway::State::serve(const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.target = in.target;
    const std::string prefix = "/terminal/";
    // The raw target is cut by hand, so path and query keep their percent encoding.
    // "/terminal/payment/sale?x=1" gives the path "payment/sale" and the query "x=1"; a path
    // without the prefix is kept whole.
    const std::string raw = in.target.substr(0, in.target.find('?'));
    request.path = raw.rfind(prefix, 0) == 0 ? raw.substr(prefix.size()) : raw;
    if (auto q = in.target.find('?'); q != std::string::npos) request.query = in.target.substr(q + 1);
    for (const auto& [name, value] : in.headers) request.headers.emplace_back(name, value);
    request.body = in.body;

    // Runs before the lock is taken, because it locks the mutex itself, and before recording, so
    // the record includes the digest's outcome.
    auto refused = check(request);
    Reply reply;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Refused requests are recorded too.
        requests.push_back(request);
        connections.emplace(in.remote_addr, in.remote_port);
        trimRecord();
        auto found = script.find(request.path);
        if (found != script.end() && !found->second.empty()) {
            // The front reply was used: the next one, when there is one.
            auto& replies = found->second;
            // With replies R1 and R2, the first request gets R1, the second removes it and gets
            // R2, and later ones get R2 again. A refused request also uses up its turn.
            if (frontUsed[request.path] && replies.size() > 1) replies.erase(replies.begin());
            reply = replies.front();
            frontUsed[request.path] = true;
            scripted = true;
        }
    }
    std::function<void(const Request&)> arrival;
    {
        // The hook is copied under the lock and called without it, so it can call requests() or
        // onRequest() without a deadlock. It runs after recording and before any answer, for
        // refused requests as well.
        std::lock_guard<std::mutex> lock(mutex);
        if (auto hook = arrivalHooks.find(request.path); hook != arrivalHooks.end()) arrival = hook->second;
    }
    if (arrival) arrival(request);
    if (refused) {
        // A refusal travels as a normal 200 answer with the error code in its body.
        out.status = 200;
        out.set_content(*refused, "application/json");
        return;
    }
    // A scripted reply on these paths takes precedence, so a failing key exchange can be played.
    if (!scripted && (request.path.rfind("security/temporaryKey/", 0) == 0 ||
                      request.path == "security/authenticationRequest")) {
        std::lock_guard<std::mutex> lock(mutex);
        const bool temporary = request.path != "security/authenticationRequest";
        // Both kinds share one counter: a temporary key, an exchange and another temporary key
        // give TK-1, ARK-2 and TK-3.
        const std::string key = (temporary ? "TK-" : "ARK-") + std::to_string(++keyCount);
        if (temporary) issuedKeys.push_back(key);
        trimRecord();
        out.status = 200;
        out.set_content(nlohmann::json{{"key", key}}.dump(), "application/json");
        return;
    }
    if (!scripted) {
        // A path with no script is answered 404, though it has been recorded.
        out.status = 404;
        return;
    }
    if (reply.delay.count() > 0) {
        // Waits on the condition instead of sleeping, so stop() can cut the delay short; the
        // scripted reply is then not sent.
        std::unique_lock<std::mutex> lock(mutex);
        if (stopped.wait_for(lock, reply.delay, [this] { return stopping; })) return;
    }
    out.status = reply.status;
    if (reply.form == Reply::Form::Whole) {
        out.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    if (reply.form != Reply::Form::Dropped && reply.form != Reply::Form::Twice) {
        stream(reply, out);
        return;
    }
    // Copied for the provider, which runs after this method has returned.
    const std::string body = reply.body;
    const bool twice = reply.form == Reply::Form::Twice;
    out.set_content_provider(body.size(), reply.contentType.c_str(),
                             [body, twice](size_t, size_t, httplib::DataSink& sink) {
                                 if (!twice) {
                                     // Sends at most 3 bytes of the announced length, and false
                                     // then breaks the answer off.
                                     sink.write(body.data(), std::min<size_t>(body.size(), 3));
                                     return false;
                                 }
                                 // The whole reply, then a second one on the same connection.
                                 const std::string again = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                           "Content-Length: " + std::to_string(body.size()) +
                                                           "\r\n\r\n" + body;
                                 sink.write(body.data(), body.size());
                                 sink.write(again.data(), again.size());
                                 return true;
                             });
}

SimulatedGateway::SimulatedGateway(Options options) : state_(std::make_shared<State>()) {
    // The handler keeps this reference. The State is held by the gateway, and the destructor stops
    // the server before letting it go.
    State& state = *state_;
    state.options = std::move(options);
    // The authority has to exist before the certificate it issues, and the certificate before the
    // server.
    state.authority =
        state.options.authority ? state.options.authority : std::make_shared<SimulatedCertificateAuthority>();
    state.certificate = state.authority->issueServerCertificate(state.options.certificateHost);
    state.server = std::make_unique<httplib::SSLServer>(state.certificate.certificate.get(),
                                                       state.certificate.privateKey.get());
    // Thrown before the listener starts, so there is no thread to end.
    if (!state.server->is_valid()) throw std::runtime_error("SimulatedGateway: TLS server not valid");
    auto handler = [&state](const httplib::Request& in, httplib::Response& out) { state.serve(in, out); };
    // One handler takes every GET and POST path; serve() tells them apart.
    state.server->Get(".*", handler);
    state.server->Post(".*", handler);
    // A count of 1 closes the connection after one request, which makes connectionCount() rise
    // with each.
    state.server->set_keep_alive_max_count(state.options.keepAlive ? 100 : 1);
    if (state.options.keepAlive) {
        state.server->set_keep_alive_timeout(1);
        // An answer goes out in several writes; on a connection that stays
        // open they must not wait for the client's delayed acknowledgement.
        state.server->set_tcp_nodelay(true);
    }
    // Comes last, because requests may arrive as soon as the listener runs and need the finished
    // State.
    state.port = startLoopbackListener(*state.server, state.listener, "SimulatedGateway");
}

SimulatedGateway::~SimulatedGateway() { stop(); }

int SimulatedGateway::port() const { return state_->port; }

std::string SimulatedGateway::baseURL() const { return "https://127.0.0.1:" + std::to_string(state_->port); }

// The reference stays valid while this gateway, or another holder of the authority, lives.
const std::string& SimulatedGateway::trustedCertificatePem() const { return state_->authority->certificatePem(); }

// Replies queue up per path in the order added. The path must have the form serve() looks up: no
// "/terminal/" prefix and no query.
void SimulatedGateway::onRequest(std::string path, Reply reply) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script[std::move(path)].push_back(std::move(reply));
}

// A path has one hook; a new one replaces the old.
void SimulatedGateway::onArrival(std::string path, std::function<void(const Request&)> hook) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->arrivalHooks[std::move(path)] = std::move(hook);
}

void SimulatedGateway::setRecordLimit(std::size_t limit) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->recordLimit = limit;
    // A lower limit takes effect at once, not with the next request.
    state_->trimRecord();
}

// Returns a copy, since handler threads may add to the list at any moment.
std::vector<SimulatedGateway::Request> SimulatedGateway::requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

std::vector<std::string> SimulatedGateway::issuedKeys() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->issuedKeys;
}

// Counts distinct pairs of client address and port, so several requests on one kept connection
// count once. The record limit does not reduce it.
std::size_t SimulatedGateway::connectionCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->connections.size();
}

std::string SimulatedGateway::listChainOf(const std::string& query) {
    auto parameters = queryParameters(query);
    Chain chain;
    auto word = [&](const char* name) {
        auto found = parameters.find(name);
        // Skips names that are missing, bare or empty, so they leave no colon.
        if (found != parameters.end() && found->second && !found->second->empty()) chain.word(*found->second);
    };
    // The chain keeps this order whatever the order in the query. dateTime and digest are left
    // out, as check() adds the time itself.
    word("count");
    word("enddate");
    word("closed");
    word("open");
    word("orderId");
    word("page");
    word("startdate");
    return chain.result();
}

bool SimulatedGateway::loginPageDigestMatches(const std::string& url) const {
    const std::size_t mark = url.find('?');
    if (mark == std::string::npos) return false;
    const std::string query = url.substr(mark + 1);
    static const char* kOrder[] = {"terminalId",  "authenticationRequestKey", "redirectionURL",
                                   "dateTime",    "messageDigestAlgorithm",   "digest"};
    // Walks the raw query one parameter at a time and requires each name exactly where the last
    // one ended. start goes no further than the query's end, where compare() finds no match and
    // the result is false.
    std::size_t start = 0;
    for (const char* name : kOrder) {
        if (query.compare(start, std::string(name).size() + 1, std::string(name) + "=") != 0) return false;
        start = query.find('&', start);
        start = start == std::string::npos ? query.size() : start + 1;
    }
    auto parameters = queryParameters(query);
    // The order was checked on the encoded text; the values are compared decoded.
    if (parameters["messageDigestAlgorithm"] != std::optional<std::string>("SHA_512")) return false;
    // The algorithm's name is required above but is not part of the hashed text.
    const std::string input = ":" + parameters["terminalId"].value_or("") + ":" +
                              parameters["authenticationRequestKey"].value_or("") + ":" +
                              parameters["redirectionURL"].value_or("") + ":" + parameters["dateTime"].value_or("") +
                              ":" + state_->options.secret;
    return parameters["digest"] == digestHex(input, EVP_sha512());
}

void SimulatedGateway::stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // The first call does the work. A later one, such as the destructor's after an explicit
        // stop, returns at once, so the listener is stopped a single time.
        if (state_->stopping) return;
        state_->stopping = true;
    }
    // Follows the flag, so the woken replies see it set. The lock is already released, because
    // handlers need it to finish while the listener is being stopped.
    state_->stopped.notify_all();
    stopLoopbackListener(*state_->server, state_->listener);
}

}  // namespace simulators
