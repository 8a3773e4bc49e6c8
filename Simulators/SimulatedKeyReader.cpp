/*
 * Answers the key-loading and data commands of a simulated payload reader. attach registers one
 * chooser for each command; the chooser calls answer, which hands the key-loading steps to
 * answerStep and builds the other replies from TLV items. The three temporary keys, each
 * deciphered under kek_, must be accepted before the bundle with the master key and its ksn,
 * because the bundle is deciphered and checked with them. The data commands use kek_ and a
 * constant ksn, so they need no such sequence. Cues, loaded keys and refusals are shared under
 * mutex_.
 */
#include "Simulators/SimulatedKeyReader.h"

#include "Simulators/SimulatedCipher.h"
#include "Simulators/SimulatedPayloadCodec.h"

#include <openssl/evp.h>

namespace simulators {

using platform::Bytes;

namespace {

// A range past the end gives an empty result, not a shortened one; answerStep relies on this to
// turn bad lengths into refusals.
Bytes part(const Bytes& b, std::size_t at, std::size_t length) {
    if (at + length > b.size()) return {};
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
}

// Fills up to whole 16-byte blocks: 17 bytes become 32, 16 stay 16, and empty input becomes one
// block of zeros, since aes rejects empty data.
Bytes zeroPadded(Bytes b) {
    b.resize((b.size() + 15) / 16 * 16 + (b.empty() ? 16 : 0), 0);
    return b;
}

SimulatedPayloadReader::Answer reply(const std::string& id, Bytes data) {
    SimulatedPayloadReader::Answer a;
    a.commandId = id;
    a.data = std::move(data);
    return a;
}

void append(Bytes& out, const std::string& tag, const Bytes& value) {
    const Bytes item = SimulatedPayloadCodec::tlv(tag, value);
    out.insert(out.end(), item.begin(), item.end());
}

// attach registers what is listed here and answer looks it up again, so a new entry needs no other
// wiring. An empty key name selects the bundle branch of answerStep.
const std::map<std::string, std::pair<const char*, const char*>>& steps() {
    // command -> (answer, the temporary key it carries; none for the bundle)
    static const std::map<std::string, std::pair<const char*, const char*>> table = {
        {"8C32", {"0C33", "TSK"}}, {"8C36", {"0C37", "TKEK"}}, {"8C3A", {"0C3B", "TCMACK"}}, {"8C3E", {"0C3F", ""}}};
    return table;
}

const std::map<std::string, std::string>& results() {
    static const std::map<std::string, std::string> table = {
        {"8306", "0307"}, {"8046", "0047"}, {"8044", "0045"}, {"8036", "0037"},
        {"8040", "0041"}, {"8034", "0035"}, {"8050", "0051"}};
    return table;
}

}  // namespace

// The key length picks the AES variant. Any other key length, empty data or a partial block gives
// an empty result, which callers treat as failure. CBC starts from an all-zero IV.
Bytes SimulatedKeyReader::aes(bool encrypt, bool cbc, const Bytes& key, const Bytes& data) {
    const EVP_CIPHER* cipher = nullptr;
    if (key.size() == 16) cipher = cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (key.size() == 24) cipher = cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    if (key.size() == 32) cipher = cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    if (!cipher || data.empty() || data.size() % 16 != 0) return {};
    const unsigned char iv[16] = {};
    return runCipher(cipher, encrypt, key, cbc ? iv : nullptr, data);
}

Bytes SimulatedKeyReader::cmac(const Bytes& key, const Bytes& data) {
    Bytes out(16);
    std::size_t n = 0;
    if (!EVP_Q_mac(nullptr, "CMAC", nullptr, "AES-128-CBC", nullptr, key.data(), key.size(), data.data(), data.size(),
                   out.data(), out.size(), &n))
        return {};
    return out;
}

// The first three bytes of a zero block enciphered under the key; empty when the key has no AES
// length, so it cannot equal a three-byte value.
Bytes SimulatedKeyReader::checkValue(const Bytes& key) {
    const Bytes block = aes(true, false, key, Bytes(16, 0));
    return block.empty() ? Bytes{} : Bytes(block.begin(), block.begin() + 3);
}

std::shared_ptr<SimulatedKeyReader> SimulatedKeyReader::attach(const std::shared_ptr<SimulatedPayloadReader>& reader,
                                                                const Bytes& kek) {
    std::shared_ptr<SimulatedKeyReader> self(new SimulatedKeyReader());
    self->reader_ = reader;
    self->kek_ = kek;
    // The chooser holds a weak reference, so the reader does not keep this object alive. The
    // caller must hold the returned pointer; once it is gone, these commands get an empty list of
    // answers.
    std::weak_ptr<SimulatedKeyReader> weak = self;
    auto chooser = [weak](const Received& r) {
        auto s = weak.lock();
        return s ? s->answer(r) : std::vector<Answer>{};
    };
    for (const auto& [id, unused] : steps()) reader->always(id).answerFrom(chooser);
    for (const auto& [id, unused] : results()) reader->always(id).answerFrom(chooser);
    // These two are in neither table: answer handles each by its id, so both places must change
    // together.
    for (const char* id : {"8236", "810E"}) reader->always(id).answerFrom(chooser);
    return self;
}

// A cue stays in force for every later command with this id until another replaces it.
void SimulatedKeyReader::cue(const std::string& commandId, Cue cue) {
    std::lock_guard lock(mutex_);
    cues_[commandId] = std::move(cue);
}

// Empty until a bundle passes all checks in answerStep; a bundle refused later leaves the earlier
// key in place.
std::optional<Bytes> SimulatedKeyReader::masterKey() const {
    std::lock_guard lock(mutex_);
    return masterKey_;
}

std::optional<Bytes> SimulatedKeyReader::ksn() const {
    std::lock_guard lock(mutex_);
    return ksn_;
}

std::vector<std::string> SimulatedKeyReader::refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
}

std::vector<std::pair<std::string, std::string>> SimulatedKeyReader::cardCommands() const {
    std::vector<std::pair<std::string, std::string>> out;
    auto reader = reader_.lock();
    if (!reader) return out;
    for (const auto& r : reader->received())
        if (r.parsed && (r.parsed->commandId == "8250" || r.parsed->commandId == "8252" ||
                         r.parsed->commandId == "8254" || r.parsed->commandId == "8234"))
            out.emplace_back(r.parsed->commandId, platform::hexFromBytes(r.parsed->data));
    return out;
}

// DE (cued or "00"), DF827F, DF822D with DF827C, then the command's own items.
Bytes SimulatedKeyReader::resultTlv(const std::string& id, const Bytes& extra) {
    Cue c;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cues_.find(id); it != cues_.end()) c = it->second;
    }
    Bytes out;
    // No cued status means "00", while a cued empty string leaves DE out altogether.
    const std::string status = c.statusHex.value_or("00");
    if (!status.empty()) append(out, "DE", platform::bytesFromHex(status));
    if (c.errorText) append(out, "DF827F", Bytes(c.errorText->begin(), c.errorText->end()));
    if (c.errorStatus) {
        append(out, "DF822D", platform::bytesFromHex(*c.errorStatus));
        // Sent only together with an error status; cued alone it has no effect.
        if (c.additionalInfo) append(out, "DF827C", platform::bytesFromHex(*c.additionalInfo));
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::vector<SimulatedKeyReader::Answer> SimulatedKeyReader::answer(const Received& received) {
    if (!received.parsed) return {};
    const std::string id = received.parsed->commandId;
    const Bytes& data = received.parsed->data;
    if (steps().count(id)) return answerStep(id, data);
    if (auto it = results().find(id); it != results().end()) {
        Bytes extra;
        if (id == "8034") append(extra, "DF827E", platform::bytesFromHex("A1B2C3D4"));
        return {reply(it->second, resultTlv(id, extra))};
    }
    const auto tlv = SimulatedPayloadCodec::parseTlv(data);
    auto value = [&](const char* tag) {
        auto it = tlv.find(tag);
        return it == tlv.end() ? Bytes{} : it->second;
    };
    const Bytes ksn = platform::bytesFromHex(kKsnHex);
    if (id == "8236") {
        // The PIN block: its length, then the digits, padded with F.
        const Bytes digits = value("DF28");
        // One byte per digit: four digits give 04, the four bytes, then eleven bytes of 0F. More
        // than 15 digits are cut off by the resize.
        Bytes block{static_cast<std::uint8_t>(digits.size())};
        block.insert(block.end(), digits.begin(), digits.end());
        block.resize(16, 0x0F);
        Bytes extra;
        append(extra, "CE", part(aes(true, false, kek_, block), 0, 8));
        append(extra, "DF05", ksn);
        append(extra, "DF5C", part(aes(true, false, kek_, Bytes(16, 0x5C)), 0, 16));
        if (tlv.count("CA")) append(extra, "CA", value("CA"));
        Cue c;
        {
            std::lock_guard lock(mutex_);
            if (auto it = cues_.find(id); it != cues_.end()) c = it->second;
        }
        // This must come before the error items are added, so that a cued error still reaches the
        // answer when everything else is removed.
        if (c.statusHex && c.statusHex->empty()) extra.clear();  // no PIN block at all
        if (c.errorStatus) {
            append(extra, "DF822D", platform::bytesFromHex(*c.errorStatus));
            if (c.additionalInfo) append(extra, "DF827C", platform::bytesFromHex(*c.additionalInfo));
        }
        return {reply("0237", extra)};
    }
    if (id == "810E") {
        const Bytes padded = zeroPadded(value("DF1E"));
        Bytes extra;
        append(extra, "DF1F", aes(true, true, kek_, padded));
        append(extra, "DF06", ksn);
        append(extra, "DF0B", part(cmac(kek_, padded), 0, 4));
        if (tlv.count("CA")) append(extra, "CA", value("CA"));
        // Two answers to one command: an empty 010F first, then 0112 with the result.
        return {reply("010F", {}), reply("0112", resultTlv(id, extra))};
    }
    return {};
}

// Checks one key-loading step and answers with a single status byte, 00 or 01. The lock is held
// throughout, so the stored keys and refusals change together. A cued stepStatus replaces just the
// byte sent: the key is still stored or refused on its merits.
std::vector<SimulatedKeyReader::Answer> SimulatedKeyReader::answerStep(const std::string& id, const Bytes& data) {
    const auto& [answerId, keyName] = steps().at(id);
    std::optional<std::uint8_t> forced;
    std::uint8_t status = 0x00;
    std::lock_guard lock(mutex_);
    if (auto it = cues_.find(id); it != cues_.end()) forced = it->second.stepStatus;
    auto refuse = [&](const std::string& why) {
        refusals_.push_back(id + ": " + why);
        status = 0x01;
    };
    if (*keyName) {
        // The data is 19 bytes: 16 of key enciphered under kek_, then its 3-byte check value.
        const Bytes key = aes(false, false, kek_, part(data, 0, 16));
        if (data.size() != 19 || key.empty())
            refuse("not an enciphered key with its check value");
        else if (checkValue(key) != part(data, 16, 3))
            refuse("check value does not match");
        else
            temporaryKeys_[keyName] = key;
    } else {
        // A key not yet loaded comes out empty here; without TSK or TKEK, aes then returns nothing
        // and the bundle is refused.
        const Bytes tsk = temporaryKeys_["TSK"], tkek = temporaryKeys_["TKEK"], tcmack = temporaryKeys_["TCMACK"];
        // The bundle is 68 bytes: 64 enciphered under TSK, then 4 bytes of MAC, which is computed
        // over the deciphered 64.
        const Bytes b = data.size() == 68 ? aes(false, true, tsk, part(data, 0, 64)) : Bytes{};
        if (b.size() != 64) {
            refuse("bundle cannot be deciphered");
        } else if (part(cmac(tcmack, b), 0, 4) != part(data, 64, 4)) {
            refuse("MAC does not match");
        } else {
            const Bytes padded = aes(false, true, tkek, part(b, 2, 32));
            // Layout of the deciphered bundle: byte 0 must be zero, 1 is the key length, 2 to 33
            // the key enciphered under TKEK, 34 the ksn length, 35 to 50 room for the ksn, 51 to
            // 53 the check value. With lengths 16 and 10, the key is the first 16 deciphered bytes
            // and the ksn is bytes 35 to 44.
            const std::size_t keyLength = b[1], ksnLength = b[34];
            const Bytes mk = keyLength <= 32 ? part(padded, 0, keyLength) : Bytes{};
            // A key length such as 20 also fails here, because checkValue is empty for it.
            if (b[0] != 0x00 || mk.empty() || ksnLength > 16 || checkValue(mk) != part(b, 51, 3)) {
                refuse("master key check value does not match");
            } else {
                masterKey_ = mk;
                ksn_ = part(b, 35, ksnLength);
            }
        }
    }
    return {reply(answerId, Bytes{forced.value_or(status)})};
}

}  // namespace simulators
