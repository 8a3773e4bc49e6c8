/*
 * Builds the enciphered input for loading a master key into a reader. getInjectMasterKeyEncInput
 * draws three one-time keys, enciphers each under the KEK, and has getKeyBundle use them to
 * encipher and authenticate a block that carries the master key and KSN. Keys and results travel
 * as hex text, and empty text means failure. Parsed keys sit in Secret holders, which overwrite
 * their bytes on each way out. getCMAC_AES and getKekFromUID are separate helpers that this path
 * does not call.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"

#include "Platform/Crypto/Cipher.h"
#include "Platform/Crypto/RandomSource.h"

#include <optional>

namespace trovix {

using platform::Bytes;
using platform::Cipher;
using platform::CipherAlgorithm;
using platform::CipherMode;
using platform::CipherPadding;
using platform::Dictionary;

namespace {

// The fields fill 1 + 1 + 32 + 1 + 16 + 3 = 54 bytes and ten zeros follow. 64 is four AES blocks,
// so the cipher needs no padding.
constexpr std::size_t kBlockBytes = 64;
constexpr std::size_t kPaddedMkBytes = 32;
constexpr std::size_t kPaddedKsnBytes = 16;
// 32 hex digits parse to 16 bytes, an AES-128 key.
constexpr std::size_t kTemporaryKeyDigits = 32;
// Only the first 4 of the 16 CMAC bytes are sent.
constexpr std::size_t kMacBytes = 4;

// A secret held for one computation, wiped when it goes.
struct Secret {
    // The holder cannot be copied, so a secret is not duplicated by passing the holder by value.
    Bytes bytes;
    Secret() = default;
    explicit Secret(Bytes b) : bytes(std::move(b)) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { EmvDevice3_InjectMasterKeyUtility::wipe(bytes); }
};

// Strict hex: an even number of hex digits and nothing else (the shared
// reader skips blanks and reads an odd digit alone, which would change a key).
bool parseHex(const std::string& text, Secret& out) {
    // "ABC" is refused for its odd length, and "A B1" for the blank.
    if (text.size() % 2 != 0) return false;
    for (char c : text)
        if (platform::hexDigitValue(c) < 0) return false;
    return platform::bytesFromHex(text, out.bytes);
}

// No padding is added, so data must already be whole 16-byte blocks. CBC starts from a zero IV,
// which is why the results carry none. Callers must test the optional before use.
std::optional<Bytes> aes(CipherMode mode, const Bytes& key, const Bytes& data) {
    return Cipher::encrypt(CipherAlgorithm::AES, mode, CipherPadding::None, key, Cipher::zeroIV(CipherAlgorithm::AES),
                           data);
}

// 32 digits, each drawn uniformly from "0123456789ABCDEF".
std::string randomKeyDigits() {
    static const char kDigits[] = "0123456789ABCDEF";
    auto source = platform::RandomSource::shared();
    std::string out(kTemporaryKeyDigits, '0');
    for (char& c : out) c = kDigits[source->uniform(16)];
    return out;
}

}  // namespace

EmvDevice3_InjectMasterKeyUtility& EmvDevice3_InjectMasterKeyUtility::sharedInstance() {
    static EmvDevice3_InjectMasterKeyUtility* instance = new EmvDevice3_InjectMasterKeyUtility();  // never released
    return *instance;
}

void EmvDevice3_InjectMasterKeyUtility::wipe(Bytes& secret) {
    // Writes through a volatile pointer are kept, while plain ones to a buffer about to be dropped
    // may be optimised away. They must come before clear(), which sets the size to 0 and leaves
    // the bytes.
    volatile std::uint8_t* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

void EmvDevice3_InjectMasterKeyUtility::wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

namespace {

// Goes down into nested dictionaries and arrays. Values of other kinds, such as numbers, are not
// overwritten.
void wipeValue(platform::Value& value) {
    // The record is the caller's own (values are deep copies), so its
    // storage may be written through.
    if (const std::string* text = value.ifText()) EmvDevice3_InjectMasterKeyUtility::wipe(const_cast<std::string&>(*text));
    else if (const Bytes* bytes = value.ifBytes()) EmvDevice3_InjectMasterKeyUtility::wipe(const_cast<Bytes&>(*bytes));
    else if (platform::Dictionary* d = value.ifDictionary()) EmvDevice3_InjectMasterKeyUtility::wipe(*d);
    else if (platform::Array* a = value.ifArray())
        for (platform::Value& v : *a) wipeValue(v);
}

}  // namespace

// Only the values are overwritten, not the key names; clear() comes last because it gives up
// access to them.
void EmvDevice3_InjectMasterKeyUtility::wipe(Dictionary& record) {
    for (const std::string& key : record.keys())
        if (platform::Value* v = record.get(key)) wipeValue(*v);
    record.clear();
}

// The first three bytes of a zero block enciphered under the key let a receiver confirm the key
// without seeing it. An empty result means the cipher failed, and both callers stop on it.
Bytes EmvDevice3_InjectMasterKeyUtility::keyCheckValue(const Bytes& key) {
    const auto block = aes(CipherMode::ECB, key, Bytes(16, 0));
    if (!block) return {};
    return Bytes(block->begin(), block->begin() + 3);
}

// The result has four entries whatever happens; a failed one is empty text, so check each. An mk
// of 31 digits gives an empty keyBundle beside three filled key entries if the KEK is good.
Dictionary EmvDevice3_InjectMasterKeyUtility::getInjectMasterKeyEncInput(const Dictionary& input) const {
    std::string mk = input.textOr("mk");
    std::string ksn = input.textOr("ksn");
    std::string kek = input.textOr("kek");
    std::string tsk = randomKeyDigits();
    std::string tkek = randomKeyDigits();
    std::string tcmack = randomKeyDigits();
    Dictionary result{{"tsk", getEncKeyForInjectMasterKey(kek, tsk)},
                      {"tkek", getEncKeyForInjectMasterKey(kek, tkek)},
                      {"tcmack", getEncKeyForInjectMasterKey(kek, tcmack)},
                      {"keyBundle", getKeyBundle(mk, ksn, tsk, tkek, tcmack)}};
    // Wiped only now because the entries above read them. These are local copies; the input record
    // stays the caller's to wipe.
    for (std::string* secret : {&mk, &ksn, &kek, &tsk, &tkek, &tcmack}) wipe(*secret);
    return result;
}

std::string EmvDevice3_InjectMasterKeyUtility::getEncKeyForInjectMasterKey(const std::string& kek,
                                                                           const std::string& randomNumber) const {
    Secret kekBytes, key;
    if (!parseHex(kek, kekBytes) || !parseHex(randomNumber, key)) return {};
    // Taken from the clear key, so the receiver can check it after deciphering. A 16-byte key
    // gives 32 + 6 = 38 digits in all.
    const Bytes kcv = keyCheckValue(key.bytes);
    if (kcv.empty()) return {};
    const auto enciphered = aes(CipherMode::ECB, kekBytes.bytes, key.bytes);
    if (!enciphered) return {};
    return platform::hexFromBytes(*enciphered) + platform::hexFromBytes(kcv);
}

std::string EmvDevice3_InjectMasterKeyUtility::getKeyBundle(const std::string& mk, const std::string& ksn,
                                                            const std::string& tskRand, const std::string& tkekRand,
                                                            const std::string& tcmackRand) const {
    Secret mkBytes, ksnBytes, tsk, tkek, tcmack;
    if (!parseHex(mk, mkBytes) || !parseHex(ksn, ksnBytes) || !parseHex(tskRand, tsk) ||
        !parseHex(tkekRand, tkek) || !parseHex(tcmackRand, tcmack))
        return {};
    // The check value of the key as given, before any padding.
    const Bytes kcv = keyCheckValue(mkBytes.bytes);
    // These limits also keep the sizes within one byte each and stop the unsigned subtraction in
    // the KSN fill from wrapping.
    if (kcv.empty() || mkBytes.bytes.size() > kPaddedMkBytes || ksnBytes.bytes.size() > kPaddedKsnBytes) return {};

    Secret paddedMk(mkBytes.bytes);
    // Zero fill gives keys of 16, 24 or 32 bytes the same field width; the true length goes into
    // the block's second byte.
    paddedMk.bytes.resize(kPaddedMkBytes, 0);
    const auto encMk = aes(CipherMode::CBC, tkek.bytes, paddedMk.bytes);
    if (!encMk) return {};

    Secret block;
    Bytes& b = block.bytes;
    // Reserving the full size keeps the buffer from moving as it grows, which would leave an
    // unwiped copy behind.
    b.reserve(kBlockBytes);
    b.push_back(0x00);
    b.push_back(static_cast<std::uint8_t>(mkBytes.bytes.size()));
    b.insert(b.end(), encMk->begin(), encMk->end());
    b.push_back(static_cast<std::uint8_t>(ksnBytes.bytes.size()));
    b.insert(b.end(), ksnBytes.bytes.begin(), ksnBytes.bytes.end());
    // A 10-byte KSN gets six zeros, so the check value starts at offset 51 for every KSN length.
    b.resize(b.size() + (kPaddedKsnBytes - ksnBytes.bytes.size()), 0);
    b.insert(b.end(), kcv.begin(), kcv.end());
    b.resize(kBlockBytes, 0);

    // The MAC covers the clear block, so a receiver must decipher before checking it. The result
    // is 128 digits of block and 8 of MAC.
    const auto mac = Cipher::cmacAES(tcmack.bytes, b);
    const auto enciphered = aes(CipherMode::CBC, tsk.bytes, b);
    if (!mac || !enciphered) return {};
    return platform::hexFromBytes(*enciphered) + platform::hexFromBytes(mac->data(), kMacBytes);
}

std::string EmvDevice3_InjectMasterKeyUtility::getCMAC_AES(const std::string& block, const std::string& key) const {
    // Accepts 128 digits, or 129 with the last character ignored. The MAC is returned whole, as 32
    // digits, unlike the cut one in the bundle.
    if (block.size() != kBlockBytes * 2 && block.size() != kBlockBytes * 2 + 1) return {};
    Secret message, keyBytes;
    if (!parseHex(block.substr(0, kBlockBytes * 2), message) || !parseHex(key, keyBytes)) return {};
    const auto mac = Cipher::cmacAES(keyBytes.bytes, message.bytes);
    return mac ? platform::hexFromBytes(*mac) : std::string();
}

std::string EmvDevice3_InjectMasterKeyUtility::getKekFromUID(const std::string& uid, const std::string& bdk) const {
    Secret uidBytes, bdkBytes;
    if (!parseHex(uid, uidBytes) || !parseHex(bdk, bdkBytes)) return {};
    if (uidBytes.bytes.size() == 12) {
        // A 12-byte UID is made up to one AES block with its own first four bytes:
        // 00112233445566778899AABB gains 00112233 at the end. They are copied out first because a
        // vector must not insert a range of itself.
        const Secret head(Bytes(uidBytes.bytes.begin(), uidBytes.bytes.begin() + 4));
        uidBytes.bytes.insert(uidBytes.bytes.end(), head.bytes.begin(), head.bytes.end());
    }
    // The derived KEK is as secret as the BDK: its buffer is wiped too.
    auto derived = aes(CipherMode::ECB, bdkBytes.bytes, uidBytes.bytes);
    if (!derived) return {};
    // Moving takes over the buffer, so the wipe reaches the derived bytes themselves and not a
    // copy. The returned hex text is the caller's to wipe.
    const Secret kek(std::move(*derived));
    return platform::hexFromBytes(kek.bytes);
}

}  // namespace trovix
