/*
 * Plays the reader's side of the configuration commands from an in-memory store that a test fills
 * and inspects. The install step hooks handlers into the payload reader; each store-backed handler
 * passes the request's TLV data to answerRead, answerWrite or answerCapk, which parse it and build
 * the answers. Values are kept as hex strings and turned into bytes when an answer is encoded. The
 * setters, getters and answer methods share one mutex, so each request sees a consistent store,
 * and a host's writes become visible to the test through the getters.
 */
#include "Simulators/SimulatedReaderConfiguration.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

namespace simulators {

using platform::Bytes;
using Answer = SimulatedPayloadReader::Answer;
using Codec = SimulatedPayloadCodec;

namespace {

// Read answers list the Wi-Fi tags in this order, and answerWrite uses the same list to decide
// which tags belong in wifi_.
const char* const kWiFiTags[] = {"DF8209", "DF820A", "DF8214", "DF8212"};

Bytes tlvHex(const std::string& tag, const std::string& valueHex) {
    return Codec::tlv(tag, platform::bytesFromHex(valueHex));
}

Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The left operand is taken by value, so TLV pieces can be chained in one expression without
// changing the caller's bytes.
Bytes operator+(Bytes a, const Bytes& b) { return a += b; }

std::string asciiHex(const std::string& text) { return platform::hexFromBytes(Bytes(text.begin(), text.end())); }

// A missing tag gives an empty string, just as a tag with an empty value does. Lookups compare
// these strings exactly, so keys set by a test must use the same digit case as hexFromBytes.
std::string hexOf(const std::map<std::string, Bytes>& items, const std::string& tag) {
    const auto it = items.find(tag);
    return it == items.end() ? std::string() : platform::hexFromBytes(it->second);
}

// The second field stays 0x00 even for refusals; the outcome is carried by the TLV data, in DE,
// DF54 or DF55.
Answer answer(const std::string& id, Bytes data) { return Answer{id, 0x00, std::move(data), 0, std::nullopt, {}}; }

Bytes status(const std::string& de) { return tlvHex("DE", de); }

}  // namespace

std::shared_ptr<SimulatedReaderConfiguration> SimulatedReaderConfiguration::install(SimulatedPayloadReader& reader) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<SimulatedReaderConfiguration> self(new SimulatedReaderConfiguration());
    // The handlers hold weak pointers, so the caller must keep the returned pointer alive. Once it
    // is gone, the store-backed commands yield an empty answer list, while 8134, 8034 and 8050 go
    // on answering because they need no store.
    std::weak_ptr<SimulatedReaderConfiguration> weak = self;
    // A request that could not be parsed is handled as one with empty data, so the answer methods
    // treat it as lacking every tag.
    auto data = [](const SimulatedPayloadReader::Received& r) { return r.parsed ? r.parsed->data : Bytes{}; };
    reader.always("8270").answerFrom([weak, data](const auto& r) {
        auto s = weak.lock();
        return s ? s->answerRead(data(r)) : std::vector<Answer>{};
    });
    reader.always("8272").answerFrom([weak, data](const auto& r) {
        auto s = weak.lock();
        return s ? s->answerWrite(data(r)) : std::vector<Answer>{};
    });
    // The six commands share one handler body. Each handler owns a copy of its ID, which
    // answerCapk uses to select the operation.
    for (const char* id : {"8280", "8282", "8284", "8286", "8288", "828A"})
        reader.always(id).answerFrom([weak, data, id = std::string(id)](const auto& r) {
            auto s = weak.lock();
            return s ? s->answerCapk(id, data(r)) : std::vector<Answer>{};
        });
    reader.always("8134").answerFrom([data](const auto& r) {
        std::vector<Answer> out{answer("0135", status("00"))};
        if (hexOf(Codec::parseTlv(data(r)), "DF8523") == "01") out.push_back(answer("0136", tlvHex("DF8524", "00")));
        return out;
    });
    reader.always("8034").answer("0035", 0x00, status("00"));
    reader.always("8050").answer("0051", 0x00, status("00"));
    return self;
}

// ---------------------------------------------------------------- encoders

std::string SimulatedReaderConfiguration::encodeGprs(const Gprs& gprs) {
    // The decimal digits go straight into a hex string, so a length of 12 becomes the byte 12 hex.
    // Two digits reach 99, which limits the operator name to 98 characters and the other fields to
    // 99.
    auto length = [](std::size_t n) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02zu", n);
        return std::string(buf);
    };
    // The operator's length includes the 01 byte: the name "AB" gives 03 01 41 42, and the APN
    // "net" then adds 03 6E 65 74. An empty field is still present as 00.
    std::string out = length(gprs.operatorName.size() + 1) + "01" + asciiHex(gprs.operatorName);
    for (const std::string* field : {&gprs.apn, &gprs.username, &gprs.password})
        out += length(field->size()) + asciiHex(*field);
    return out;
}

std::string SimulatedReaderConfiguration::checksumOf(const Capk& capk) {
    // The modulus comes before the exponent here, although Capk declares them the other way round.
    // Location and size do not enter the digest, so moving a key to another slot keeps its
    // checksum.
    const Bytes input = platform::bytesFromHex(capk.rid + capk.index + capk.modulus + capk.exponent);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha1(), nullptr);
    return platform::hexFromBytes(Bytes(digest, digest + size));
}

// ---------------------------------------------------------------- the store

void SimulatedReaderConfiguration::setFormat(Format format) {
    std::lock_guard lock(mutex_);
    format_ = format;
}

void SimulatedReaderConfiguration::setTerminalSetting(const std::string& tag, const std::string& valueHex) {
    std::lock_guard lock(mutex_);
    // Setting a tag also makes it writable: in the current format answerWrite refuses an ordinary
    // tag that has no entry yet.
    settings_[tag] = valueHex;
}

std::map<std::string, std::string> SimulatedReaderConfiguration::terminalSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SimulatedReaderConfiguration::setGprs(const Gprs& gprs) {
    std::lock_guard lock(mutex_);
    gprsValue_ = encodeGprs(gprs);
}

std::string SimulatedReaderConfiguration::gprsValue() const {
    std::lock_guard lock(mutex_);
    return gprsValue_;
}

void SimulatedReaderConfiguration::setWiFi(const WiFi& wifi) {
    char port[16];
    // The lowest byte goes first, so port 8080 (1F90 hex) becomes 901F0000.
    std::snprintf(port, sizeof port, "%02X%02X%02X%02X", wifi.port & 0xFF, (wifi.port >> 8) & 0xFF,
                  (wifi.port >> 16) & 0xFF, (wifi.port >> 24) & 0xFF);
    std::lock_guard lock(mutex_);
    wifi_ = {{"DF8209", asciiHex(wifi.ssid)}, {"DF820A", asciiHex(wifi.password)}, {"DF8214", asciiHex(wifi.url)},
             {"DF8212", port}};
}

std::map<std::string, std::string> SimulatedReaderConfiguration::wifiTags() const {
    std::lock_guard lock(mutex_);
    return wifi_;
}

void SimulatedReaderConfiguration::setAid(const std::string& pageHex, std::map<std::string, std::string> tags) {
    std::lock_guard lock(mutex_);
    // The whole page is replaced, not merged with its earlier tags.
    aids_[pageHex] = std::move(tags);
}

void SimulatedReaderConfiguration::storeCapk(Capk capk) {
    // A checksum that was supplied is kept unchecked, so a test can store a key with a wrong one.
    if (capk.checksum.empty()) capk.checksum = checksumOf(capk);
    std::lock_guard lock(mutex_);
    // One key per location is the rule that the location lookups rely on. A replaced key moves to
    // the end, which also changes its place in the 8280 list.
    capks_.erase(
        std::remove_if(capks_.begin(), capks_.end(), [&](const Capk& c) { return c.location == capk.location; }),
        capks_.end());
    capks_.push_back(std::move(capk));
}

std::vector<SimulatedReaderConfiguration::Capk> SimulatedReaderConfiguration::capks() const {
    std::lock_guard lock(mutex_);
    return capks_;
}

void SimulatedReaderConfiguration::addReport(Report report) {
    std::lock_guard lock(mutex_);
    // Duplicate indexes are not filtered out; an 828A request returns the first match.
    reports_.push_back(std::move(report));
}

// ---------------------------------------------------------------- settings answers

std::vector<Answer> SimulatedReaderConfiguration::answerRead(const Bytes& data) {
    // The special cases come first and the order matters: AID page, GPRS and Wi-Fi requests are
    // recognised before the general settings lookup. A request without DF0A counts as asking for
    // no tags.
    const auto items = Codec::parseTlv(data);
    const auto dol = items.find("DF0A");
    const std::vector<std::string> tags = dol == items.end() ? std::vector<std::string>{} : Codec::tagList(dol->second);
    std::lock_guard lock(mutex_);
    if (items.count("DF837C")) {
        // An AID page: its settings in E3, a status 01 (not found) in E4 for each asked tag it lacks.
        const auto page = aids_.find(hexOf(items, "DF837C"));
        Bytes found, missing;
        for (const std::string& tag : tags) {
            if (page != aids_.end() && page->second.count(tag)) found += tlvHex(tag, page->second.at(tag));
            else missing += tlvHex(tag, "01");
        }
        // DE is 00 even for an unknown page; every asked tag is then listed in E4. Both templates
        // are sent, empty or not.
        return {answer("0271", status("00") + Codec::tlv("E3", found) + Codec::tlv("E4", missing))};
    }
    // This matches DF8238 asked for alone. Together with other tags it is looked up in settings_
    // instead, where a GPRS value set by setGprs is not found.
    if (tags == std::vector<std::string>{"DF8238"}) {
        if (format_ == Format::Older) return {answer("0271", tlvHex("DF54", "00"))};
        return {answer("0271", status("00") + Codec::tlv("E0", tlvHex("DF8238", gprsValue_)))};
    }
    // The first tag alone decides. The answer then carries every Wi-Fi tag held, whatever else was
    // asked for, and leaves out those not set.
    if (!tags.empty() && tags[0] == "DF8209") {
        Bytes inner;
        for (const char* tag : kWiFiTags)
            if (wifi_.count(tag)) inner += tlvHex(tag, wifi_.at(tag));
        return {answer("0271", status("00") + Codec::tlv("E1", inner))};
    }
    if (format_ == Format::Older) {
        // The older format serves exactly one tag per read; none or several are answered like an
        // unknown tag. E0 then holds the bare value without its tag.
        const auto it = tags.size() == 1 ? settings_.find(tags[0]) : settings_.end();
        if (it == settings_.end()) return {answer("0271", tlvHex("DF54", "01"))};
        return {answer("0271", tlvHex("DF54", "00") + tlvHex("E0", it->second))};
    }
    Bytes values, statuses;
    for (const std::string& tag : tags) {
        if (settings_.count(tag)) values += tlvHex(tag, settings_.at(tag));
        else statuses += tlvHex(tag, "01");
    }
    // One unknown tag holds back all values: of two asked tags with one stored, the answer lists
    // only the missing one. The template follows the number of tags asked for, not the number
    // listed, so that answer still uses E1.
    if (!statuses.empty()) return {answer("0271", status("01") + Codec::tlv(tags.size() == 1 ? "E0" : "E1", statuses))};
    return {answer("0271", status("00") + Codec::tlv(tags.size() == 1 ? "E0" : "E1", values))};
}

std::vector<Answer> SimulatedReaderConfiguration::answerWrite(const Bytes& data) {
    const auto outer = Codec::parseTlv(data);
    // E0 wins if both templates are present. With neither, inner stays empty and the write is
    // answered with DE 01, or DF55 03 in the older format.
    const std::string templateTag = outer.count("E0") ? "E0" : "E1";
    const auto inner =
        outer.count(templateTag) ? Codec::parseTlv(outer.at(templateTag)) : std::map<std::string, Bytes>{};
    std::lock_guard lock(mutex_);
    if (format_ == Format::Older) {
        // Here every tag goes into settings_, including GPRS, Wi-Fi and application tags, so
        // gprsValue, wifiTags and the AID table do not show such a write.
        for (const auto& [tag, value] : inner) settings_[tag] = platform::hexFromBytes(value);
        return {answer("0273", tlvHex("DF55", inner.empty() ? "03" : "00"))};
    }
    Bytes refused;
    // The presence of 9F06 makes the whole template one application, and none of its tags is
    // refused.
    if (inner.count("9F06")) {
        // An application of the AID table, stored under its index (or the next page).
        std::map<std::string, std::string> tags;
        for (const auto& [tag, value] : inner) tags[tag] = platform::hexFromBytes(value);
        // The page is copied out before tags is moved from. Without DF837C the key is 00000001,
        // and a write to an existing page replaces its tags completely.
        const std::string page = tags.count("DF837C") ? tags["DF837C"] : std::string("00000001");
        aids_[page] = std::move(tags);
    } else {
        // Tags are stored one by one as they are accepted, so a write answered with DE 01 may
        // still have changed the store. Wi-Fi tags are accepted even if not set before, unlike
        // ordinary settings.
        for (const auto& [tag, value] : inner) {
            const std::string hex = platform::hexFromBytes(value);
            if (tag == "DF8238") gprsValue_ = hex;
            else if (std::find(std::begin(kWiFiTags), std::end(kWiFiTags), tag) != std::end(kWiFiTags))
                wifi_[tag] = hex;
            else if (settings_.count(tag)) settings_[tag] = hex;
            else refused += tlvHex(tag, "05");  // a tag it does not keep
        }
    }
    if (inner.empty()) return {answer("0273", status("01"))};
    if (!refused.empty()) return {answer("0273", status("01") + Codec::tlv(templateTag, refused))};
    return {answer("0273", status("00"))};
}

// ---------------------------------------------------------------- CAPK and report answers

std::vector<Answer> SimulatedReaderConfiguration::answerCapk(const std::string& commandId, const Bytes& data) {
    const auto items = Codec::parseTlv(data);
    std::lock_guard lock(mutex_);
    // The iterator points into capks_, so it holds only under the lock taken above and until the
    // vector is changed.
    auto byLocation = [&](const std::string& location) {
        return std::find_if(capks_.begin(), capks_.end(), [&](const Capk& c) { return c.location == location; });
    };
    if (commandId == "8280") {
        Bytes list;
        // Keys are listed in stored order, and an empty store still answers DE 00, with an empty
        // FF8241.
        for (const Capk& c : capks_)
            list +=
                Codec::tlv("FF8242", tlvHex("DF824A", c.location) + tlvHex("DF824B", c.rid) + tlvHex("9F22", c.index));
        return {answer("0281", status("00") + Codec::tlv("FF8241", list))};
    }
    if (commandId == "8282") {
        const auto it = byLocation(hexOf(items, "DF824A"));
        if (it == capks_.end()) return {answer("0283", status("01"))};
        return {answer("0283", status("00") + Codec::tlv("FF8242", tlvHex("DF824A", it->location) +
                                                                       tlvHex("DF824B", it->rid) +
                                                                       tlvHex("9F22", it->index) +
                                                                       tlvHex("DF824D", it->exponent) +
                                                                       tlvHex("DF824E", it->modulus) +
                                                                       tlvHex("DF824F", it->checksum) +
                                                                       tlvHex("DF8250", it->size)))};
    }
    if (commandId == "8284") {
        const std::string rid = hexOf(items, "DF824B"), index = hexOf(items, "9F22");
        const auto it = std::find_if(capks_.begin(), capks_.end(),
                                     [&](const Capk& c) { return c.rid == rid && c.index == index; });
        if (it == capks_.end()) return {answer("0285", status("01"))};
        return {answer("0285", status("00") + tlvHex("DF824A", it->location))};
    }
    if (commandId == "8286") {
        // The values are assigned by position and are all strings, so they must follow the order
        // of Capk's members: exponent (DF824D) before modulus (DF824E). The compiler would not
        // notice a swap.
        Capk key{hexOf(items, "DF824A"), hexOf(items, "DF824B"), hexOf(items, "9F22"), hexOf(items, "DF824D"),
                 hexOf(items, "DF824E"), hexOf(items, "DF824F"), hexOf(items, "DF8250")};
        // Both checks run before the store is touched, so a refused update leaves the old key in
        // place. A missing checksum is an empty string and never matches, and a blank key needs a
        // correct checksum too.
        if (key.location.empty() || checksumOf(key) != key.checksum) return {answer("0287", status("01"))};
        const auto it = byLocation(key.location);
        // The old entry goes first in either case: a real key takes its place at the end of the
        // list, a blank one leaves the location free.
        if (it != capks_.end()) capks_.erase(it);
        if (key.rid != "0000000000") capks_.push_back(std::move(key));  // the blank key frees the slot
        return {answer("0287", status("00"))};
    }
    if (commandId == "8288") {
        Bytes list;
        for (const Report& r : reports_) list += Codec::tlv("FF8240", tlvHex("DF24", r.index) + tlvHex("9F06", r.aid));
        // This answer carries no DE status, so with no reports stored its data is empty.
        return {answer("0289", list)};
    }
    // Only 828A gets this far, since install registers no other command beyond those handled
    // above. A command added to its list needs a branch before this point.
    const std::string index = hexOf(items, "DF24");
    const auto it = std::find_if(reports_.begin(), reports_.end(), [&](const Report& r) { return r.index == index; });
    if (it == reports_.end()) return {answer("028B", status("01"))};
    // The stored bytes are sent unchanged with no DE in front, so the report must already be
    // complete TLV.
    return {answer("028B", it->data)};
}

}  // namespace simulators
