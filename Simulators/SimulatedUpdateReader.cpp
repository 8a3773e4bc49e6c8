/*
 * Answers update commands as a reader would, through answerTlv for the TLV form and answerOneByte
 * for the older one. Both note the step, then let silence or a scripted reply take precedence, and
 * only then act on the command. In the TLV form the steps build on each other: the key steps store
 * the unwrapped keys, the image steps check and decipher blocks with them, and the sign step
 * checks the whole image gathered since the last 8C82. A key has to arrive before the blocks it is
 * meant for. attachTo joins the TLV form to a payload reader.
 */
#include "Simulators/SimulatedUpdateReader.h"

#include "Simulators/SimulatedCipher.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"

#include <openssl/evp.h>

#include <cstdio>

namespace simulators {

namespace {

using platform::Bytes;
using Codec = SimulatedPayloadCodec;

std::string hexOf(const Bytes& bytes) {
    std::string out;
    char buffer[3];
    for (const auto b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        out += buffer;
    }
    return out;
}

// Joins two byte strings; it does not add numbers. The left one is taken by value, so k + k + k
// leaves k as it was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Big-endian: 8C 50 gives 0x8C50. Empty input gives 0, so a missing item reads as number 0, and of
// more than four bytes only the last four count.
std::uint32_t numberOf(const Bytes& bytes) {
    std::uint32_t n = 0;
    for (const auto b : bytes) n = (n << 8) | b;
    return n;
}

const Bytes kOk{0x00};
const Bytes kRefused{0x01};

}  // namespace

// ---------------------------------------------------------------- ciphers

Bytes SimulatedUpdateReader::tdes(bool encrypt, bool cbc, const Bytes& key, const Bytes& data, Bytes iv) {
    // No padding is added, so the data must be whole 8-byte blocks. A wrong length gives empty
    // output, which callers tell by its size.
    if ((key.size() != 16 && key.size() != 24) || data.size() % 8 != 0) return {};
    // A 16-byte key K1 K2 is used as K1 K2 K1, since the cipher takes 24 bytes.
    const Bytes full = key.size() == 16 ? key + Bytes(key.begin(), key.begin() + 8) : key;
    iv.resize(8);
    return runCipher(cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb(), encrypt, full, cbc ? iv.data() : nullptr, data);
}

Bytes SimulatedUpdateReader::x919(const Bytes& key, const Bytes& data) {
    // Empty data is refused as well, because the last block is taken from the chained output
    // below.
    if (key.size() != 24 || data.empty() || data.size() % 8 != 0) return {};
    // Single DES as triple DES with one key three times.
    auto single = [](const Bytes& k) { return k + k + k; };
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16), k3(key.begin() + 16, key.end());
    // Only the last block of the CBC chain under k1 goes on; it is deciphered with k2 and
    // enciphered with k3, which gives an 8-byte MAC.
    const Bytes chained = tdes(true, true, single(k1), data);
    const Bytes last(chained.end() - 8, chained.end());
    return tdes(true, false, single(k3), tdes(false, false, single(k2), last));
}

Bytes SimulatedUpdateReader::checkValue(const Bytes& key) {
    const Bytes check = tdes(true, false, key, Bytes(8, 0));
    return check.size() < 3 ? Bytes{} : Bytes(check.begin(), check.begin() + 3);
}

std::map<std::string, Bytes> SimulatedUpdateReader::lastItems(const std::string& step) const {
    const auto all = allItems(step);
    return all.empty() ? std::map<std::string, Bytes>{} : all.back();
}

std::vector<std::map<std::string, Bytes>> SimulatedUpdateReader::allItems(const std::string& step) const {
    const auto it = items_.find(step);
    return it == items_.end() ? std::vector<std::map<std::string, Bytes>>{} : it->second;
}

std::optional<Bytes> SimulatedUpdateReader::unwrapKey(const Bytes& wrapped, const Bytes& kcv, bool byHex) const {
    Bytes unwrapKey = transportKey;
    if (byHex) {
        if (uid.size() < 24) return std::nullopt;
        const std::string u = uid.substr(0, 24);
        // 24 hex digits are 12 bytes, so U U makes three whole blocks and the CBC output is again
        // a 24-byte key. A base key of the wrong length gives an empty one, and the unwrapping
        // below then fails.
        unwrapKey = tdes(true, true, hexBaseKey, platform::bytesFromHex(u + u));
    }
    const Bytes key = tdes(false, false, unwrapKey, wrapped);
    // The size is tested first: ECB keeps the length, so only a 24-byte wrapped key can fit,
    // whatever its check value.
    if (key.size() != 24 || checkValue(key) != kcv) return std::nullopt;
    return key;
}

// The answer tells only whether the MAC fits. A block that fails is still deciphered and added to
// the image, so the sign step sees everything that was sent. Without a MAC key each block fits.
bool SimulatedUpdateReader::takeImageBlock(const Bytes& block, const Bytes& mac) {
    bool fits = true;
    if (!macKey_.empty() && x919(macKey_, block) != mac) {
        ++keyCheck_.blockMacFailures;
        fits = false;
    }
    if (!cipherKey_.empty() && block.size() >= 8 && block.size() % 8 == 0) {
        if (chain_.empty()) chain_ = Bytes(8, 0);
        const Bytes clear = tdes(false, true, cipherKey_, block, chain_);
        clearImage_.insert(clearImage_.end(), clear.begin(), clear.end());
        // The last enciphered block is the next call's vector, which makes separate commands one
        // CBC chain. It must be the enciphered bytes, not the clear ones.
        chain_.assign(block.end() - 8, block.end());
    }
    enciphered_.insert(enciphered_.end(), block.begin(), block.end());
    return fits;
}

bool SimulatedUpdateReader::checkSign(const std::map<std::string, Bytes>& items) {
    // Nothing is checked for an update under the transport key or without a MAC key; signChecked
    // then stays as it was, which tells a skipped check from a passed one.
    if (!keysByHex_ || macKey_.empty()) return true;
    keyCheck_.signChecked = true;
    auto item = [&items](const char* tag) {
        const auto it = items.find(tag);
        return it == items.end() ? Bytes{} : it->second;
    };
    const Bytes size = item("DF6E");
    const std::uint32_t blocks = static_cast<std::uint32_t>(imageBlocks_.size());
    const Bytes message = Bytes{0x00, 0x00} + item("DF6B") + size + x919(macKey_, enciphered_);
    // Three blocks need DF6E = 00 00 06 00, as 3 x 512 is 1536. The count takes in refused blocks
    // too, since they are stored before their MAC is checked.
    keyCheck_.signFits = size.size() == 4 && numberOf(size) == blocks * 512 && x919(macKey_, message) == item("DF72");
    return keyCheck_.signFits;
}

std::optional<Bytes> SimulatedUpdateReader::scripted(const std::string& step) const {
    const auto it = replies_.find(step);
    if (it == replies_.end()) return std::nullopt;
    return it->second;
}

std::optional<Bytes> SimulatedUpdateReader::answerTlv(const Bytes& commandData) {
    auto items = Codec::parseTlv(commandData);
    const Bytes codeBytes = items["DF2F"];
    // Without a two-byte step code nothing is recorded and no reply is given.
    if (codeBytes.size() != 2) return std::nullopt;
    const std::string step = hexOf(codeBytes);
    steps_.push_back(step);
    // Copied before the lookups below, which add an empty item for each tag they miss; the record
    // keeps just what came.
    items_[step].push_back(items);
    // Silence wins over a scripted reply. Either one leaves the step in the record but skips the
    // switch, so a scripted 8C84 stores no block and a scripted key step stores no key.
    if (silent_.count(step)) return std::nullopt;
    if (auto reply = scripted(step)) return reply;
    // 8C50 loses its top bit to become 0C50 and is answered as 0C51.
    const auto replyCode = static_cast<std::uint16_t>((numberOf(codeBytes) & 0x7FFF) + 1);
    Bytes reply = Codec::tlv("DF30", Bytes{static_cast<std::uint8_t>(replyCode >> 8),
                                           static_cast<std::uint8_t>(replyCode & 0xFF)});
    auto add = [&reply](const char* tag, const Bytes& value) { reply = reply + Codec::tlv(tag, value); };
    auto certificateBlock = [&](const std::vector<Bytes>& blocks, std::uint32_t index) {
        // The reply names the block it really carries: with block 2 skipped, a request for 2
        // brings DF75 = 00 03 and block 3, and a request for 3 brings the same again.
        if (skippedBlock_ != 0 && index == static_cast<std::uint32_t>(skippedBlock_)) ++index;
        add("DF75", Bytes{static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index & 0xFF)});
        // After the last block the reader sends an empty one.
        add("DF6C", index >= 1 && index <= blocks.size() ? blocks[index - 1] : Bytes{});
    };
    switch (numberOf(codeBytes)) {
    case 0x8C50:
        // A request without DF73 leaves the mode alone and just reads it back.
        mode_ = items["DF73"].empty() ? mode_ : items["DF73"][0];
        add("DE", kOk);
        add("DF73", Bytes{mode_});
        break;
    case 0x8C90:
        add("DE", kOk);
        add("DF74", Bytes{static_cast<std::uint8_t>(caCertificates.size())});
        break;
    case 0x8C76: {
        const std::uint32_t number = numberOf(items["DF74"]);
        // Certificates are numbered from 1. An unknown number, or none, stands for a certificate
        // without blocks, so the reply carries an empty DF6C.
        const auto& blocks = number >= 1 && number <= caCertificates.size() ? caCertificates[number - 1]
                                                                            : std::vector<Bytes>{};
        certificateBlock(blocks, numberOf(items["DF75"]));
        break;
    }
    case 0x8C78:
        certificateBlock(terminalCertificate, numberOf(items["DF75"]));
        break;
    case 0x8C7C:
        add("DF6F", keys.encRkek);
        add("DF72", keys.encRkekHash);
        break;
    case 0x8C7E:
        add("DF6F", keys.encK1);
        break;
    case 0x8C62:
        add("DF6F", keys.encTsk);
        add("DF71", keys.tskKcv);
        break;
    case 0x8C5C:
        add("DF6F", keys.encTmack);
        add("DF71", keys.tmackKcv);
        break;
    case 0x8C84: {
        imageBlocks_.push_back({numberOf(items["DF69"]), items["DF6C"], items["DF6D"]});
        add("DE", takeImageBlock(items["DF6C"], items["DF6D"]) ? kOk : kRefused);
        break;
    }
    case 0x8C56:
    case 0x8CBA:
    case 0x8C5E:
    case 0x8CBC: {
        const bool byHex = numberOf(codeBytes) == 0x8CBA || numberOf(codeBytes) == 0x8CBC;
        const bool cipher = numberOf(codeBytes) == 0x8C56 || numberOf(codeBytes) == 0x8CBA;
        // A reader given no transport key takes the service's keys unchecked.
        if (!byHex && transportKey.empty()) {
            add("DE", kOk);
            break;
        }
        const auto key = unwrapKey(items["DF6F"], items["DF71"], byHex);
        // Set even when the key does not fit, as it decides whether the sign step checks anything.
        // A key that fails leaves the one stored before in use.
        keysByHex_ = byHex;
        (cipher ? keyCheck_.cipherKeyFits : keyCheck_.macKeyFits) = key.has_value();
        if (key) (cipher ? cipherKey_ : macKey_) = *key;
        add("DE", key ? kOk : kRefused);
        break;
    }
    case 0x8CBE:
        // DD, DF2F and DF6B, then the image's info TLV as it stands.
        hexInfo_ = commandData.size() > 16 ? Bytes(commandData.begin() + 16, commandData.end()) : Bytes{};
        add("DE", kOk);
        break;
    // Starts a new image: blocks, both image texts and the CBC chain go, while the keys and the
    // results in keyCheck_ stay, so keys may be sent before this step.
    case 0x8C82:
        imageBlocks_.clear();
        clearImage_.clear();
        enciphered_.clear();
        chain_.clear();
        add("DE", kOk);
        break;
    case 0x8C86:
        add("DE", checkSign(items) ? kOk : kRefused);
        break;
    default:
        add("DE", kOk);
    }
    return reply;
}

std::optional<Bytes> SimulatedUpdateReader::answerOneByte(const Bytes& command) {
    // The header is five bytes, the last of them the data length. Shorter commands get no answer
    // and are not recorded.
    if (command.size() < 5 || command.size() < 5u + command[4]) return std::nullopt;
    const std::uint8_t id = command[0];
    const std::uint8_t sub = command[1];
    const std::uint8_t index = command[3];
    std::size_t length = command[4];
    // An image block's length folds above 255: the type byte's high digit
    // carries the 256.
    if (id == 0xA5 && command.size() > 5 && (command[5] & 0x10)) length += 256;
    // Length byte 03 with type byte 10 means 259 bytes: the type, two address bytes and 256 bytes
    // of image. The longer length is checked again before the data is copied.
    if (command.size() < 5 + length) return std::nullopt;
    const Bytes data(command.begin() + 5, command.begin() + 5 + static_cast<long>(length));
    const std::string step = hexOf(Bytes{id, sub});
    steps_.push_back(step);
    if (silent_.count(step)) return std::nullopt;
    if (auto reply = scripted(step)) return reply;
    auto reply = [&](std::uint8_t blocks, std::uint8_t blockIndex, const Bytes& out) {
        return Bytes{id, static_cast<std::uint8_t>(sub + 1), blocks, blockIndex, static_cast<std::uint8_t>(out.size())} +
               out;
    };
    auto pieceOf = [](const Bytes& whole, int i, int count) {
        // Rounded up, so the last pieces may be short: 10 bytes in 4 pieces are 3, 3, 3 and 1. The
        // min calls keep both ends inside the data when it runs out early.
        const std::size_t size = (whole.size() + count - 1) / count;
        const std::size_t from = std::min(whole.size(), size * static_cast<std::size_t>(i));
        return Bytes(whole.begin() + static_cast<long>(from),
                     whole.begin() + static_cast<long>(std::min(whole.size(), from + size)));
    };
    switch (id) {
    case 0xB0:
        if (!data.empty()) mode_ = data[0];
        return reply(1, 1, Bytes{mode_});
    case 0x99:
        if (sub == 0x04) return reply(0, 0, Bytes{static_cast<std::uint8_t>(caCertificates.size())});
        if (sub == 0x06 || sub == 0x00) {
            const std::size_t number = sub == 0x06 && !data.empty() ? data[0] : 0;
            const auto& blocks = sub == 0x00 ? terminalCertificate
                                 : number >= 1 && number <= caCertificates.size() ? caCertificates[number - 1]
                                                                                   : std::vector<Bytes>{};
            // Same skipping as in the TLV form. An index past the last block gets an empty one,
            // with the real block count still in the reply.
            int at = index;
            if (skippedBlock_ != 0 && at == skippedBlock_) ++at;
            const Bytes block = at >= 1 && static_cast<std::size_t>(at) <= blocks.size() ? blocks[at - 1] : Bytes{};
            return reply(static_cast<std::uint8_t>(blocks.size()), static_cast<std::uint8_t>(at), block);
        }
        return reply(1, 1, kOk);
    case 0x9C:
        if (sub == 0x00) {
            // Blocks 1 to 4: the key; 5 to 8: its hash, the last one telling the count.
            const bool hash = index > 4;
            // Index 2 gives the second quarter of the key and a count of 4; index 6 gives (6 - 1)
            // % 4 = 1, the second quarter of the hash, and a count of 8.
            const Bytes piece = pieceOf(hash ? keys.encRkekHash : keys.encRkek, (index - 1) % 4, 4);
            return reply(hash ? 8 : 4, index, piece);
        }
        return reply(1, 1, kOk);
    case 0x9D:
        return reply(1, 1, keys.encK1);
    case 0x8D:
        return sub == 0x00 ? reply(1, 1, keys.encTsk) : reply(1, 1, kOk);
    case 0x85:
        return sub == 0x00 ? reply(1, 1, Bytes{keys.tmackType} + keys.encTmack) : reply(1, 1, kOk);
    // Address bytes 00 20 give 0x20 x 16 = 512, so the stored offset is in bytes. These blocks are
    // only stored: they pass no MAC check and are not deciphered into clearImage().
    case 0xA5: {
        // Type byte, two address bytes (units of 16 bytes), the block.
        if (data.size() >= 3)
            imageBlocks_.push_back({numberOf(Bytes(data.begin() + 1, data.begin() + 3)) * 16,
                                    Bytes(data.begin() + 3, data.end()), Bytes{}});
        return reply(1, 1, kOk);
    }
    default:
        return reply(1, 1, kOk);
    }
}

void SimulatedUpdateReader::attachTo(SimulatedPayloadReader& reader) {
    // The handler shares ownership, so this object lives as long as the handler does. It must
    // already be held by a shared_ptr, or shared_from_this throws. An empty list of answers is how
    // silence reaches the payload reader.
    reader.always("8300").answerFrom([self = shared_from_this()](const SimulatedPayloadReader::Received& received) {
        std::vector<SimulatedPayloadReader::Answer> answers;
        if (!received.parsed) return answers;
        if (auto tlv = self->answerTlv(received.parsed->data)) {
            SimulatedPayloadReader::Answer answer;
            answer.commandId = "0301";
            answer.data = std::move(*tlv);
            answers.push_back(std::move(answer));
        }
        return answers;
    });
}

}  // namespace simulators
