/*
 * Derives DUKPT keys from a key serial number (KSN) and a base key (BDK). An initial key is made
 * first, then stepped forward once for each set bit of the KSN's counter, and the result is masked
 * into a PIN or data variant. Nothing is kept between calls, and a failure at any stage passes up
 * as an empty key.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DUKPTServer.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"

namespace trovix {

using platform::Bytes;

namespace {
const std::uint8_t kKeyMask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
const std::uint8_t kPinVariant[16] = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF};
const std::uint8_t kDataVariant[16] = {0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};

Bytes xor16(const Bytes& key, const std::uint8_t (&mask)[16]) {
    Bytes out(16);
    for (int i = 0; i < 16; ++i) out[i] = key[i] ^ mask[i];
    return out;
}
// Longer inputs are accepted, but only the first 10 KSN bytes and 16 key bytes are used.
bool validInputs(const Bytes& ksn, const Bytes& bdk) { return ksn.size() >= 10 && bdk.size() >= 16; }
}  // namespace

// Each turn clears the lowest set bit: B0, A0, 80, 0 counts 3.
int CH3_Encryption_DUKPTServer::CountOne(std::uint8_t value) {
    int n = 0;
    for (; value; value &= static_cast<std::uint8_t>(value - 1)) ++n;
    return n;
}

std::uint8_t CH3_Encryption_DUKPTServer::SearchOneCore(std::uint8_t value) {
    for (int bit = 7; bit >= 0; --bit)
        if (value & (1u << bit)) return static_cast<std::uint8_t>(1u << bit);
    return 0;
}

// Keeps only the highest set bit of the three bytes: 00 00 16 gives 00 00 10. An all-zero mask
// means no bit is left.
Bytes CH3_Encryption_DUKPTServer::SearchOne(const Bytes& counter) {
    Bytes mask(3, 0);
    if (counter.size() < 3) return mask;
    for (int i = 0; i < 3; ++i) {
        if (counter[i]) {
            mask[i] = SearchOneCore(counter[i]);
            break;
        }
    }
    return mask;
}

// Moves the bit from the counter into the register; clearing it is what lets the loop in
// GetDukptKey end.
void CH3_Encryption_DUKPTServer::procCounter(Bytes& r8, Bytes& counter, const Bytes& mask) {
    if (r8.size() < 8 || counter.size() < 3 || mask.size() < 3) return;
    for (int i = 0; i < 3; ++i) {
        r8[5 + i] |= mask[i];
        counter[i] &= static_cast<std::uint8_t>(~mask[i]);
    }
}

// The new right half comes from the key itself and the left half from the masked key, both
// computed from the old key.
Bytes CH3_Encryption_DUKPTServer::NonRevKeyGen(const Bytes& r8, const Bytes& key) {
    if (r8.size() < 8 || key.size() < 16) return {};
    auto half = [&r8](const Bytes& k) {
        const Bytes left(k.begin(), k.begin() + 8);
        const Bytes right(k.begin() + 8, k.begin() + 16);
        Bytes msg(8);
        for (int i = 0; i < 8; ++i) msg[i] = r8[i] ^ right[i];
        Bytes out = CH3_Encryption_DES_SC::encrypt(msg, left);
        if (out.size() != 8) return Bytes{};
        for (int i = 0; i < 8; ++i) out[i] ^= right[i];
        return out;
    };
    const Bytes k(key.begin(), key.begin() + 16);
    Bytes rightResult = half(k);
    Bytes leftResult = half(xor16(k, kKeyMask));
    if (rightResult.empty() || leftResult.empty()) return {};
    leftResult.insert(leftResult.end(), rightResult.begin(), rightResult.end());
    return leftResult;
}

Bytes CH3_Encryption_DUKPTServer::GetIPEK(const Bytes& ksn, const Bytes& bdk) {
    if (!validInputs(ksn, bdk)) return {};
    Bytes block(ksn.begin(), ksn.begin() + 8);
    // Clears the five counter bits in this byte, so the initial key is the same for every counter
    // value.
    block[7] &= 0xE0;
    const Bytes k(bdk.begin(), bdk.begin() + 16);
    Bytes left = CH3_Encryption_TripleDES_SC::encrypt(block, k);
    const Bytes right = CH3_Encryption_TripleDES_SC::encrypt(block, xor16(k, kKeyMask));
    if (left.size() != 8 || right.size() != 8) return {};
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes CH3_Encryption_DUKPTServer::GetDukptKey(const Bytes& ksn, const Bytes& bdk) {
    Bytes key = GetIPEK(ksn, bdk);
    if (key.empty()) return {};
    Bytes r8(ksn.begin() + 2, ksn.begin() + 10);
    r8[5] &= 0xE0;
    r8[6] = 0;
    r8[7] = 0;
    // The counter is 21 bits: five from byte 7 and all of bytes 8 and 9.
    Bytes counter = {static_cast<std::uint8_t>(ksn[7] & 0x1F), ksn[8], ksn[9]};
    // Bits are taken from high to low. Counter 5 (binary 101) steps with register counter 4, then
    // 5; counter 0 returns the initial key unchanged.
    for (;;) {
        const Bytes mask = SearchOne(counter);
        if (mask[0] == 0 && mask[1] == 0 && mask[2] == 0) break;
        procCounter(r8, counter, mask);
        key = NonRevKeyGen(r8, key);
        if (key.empty()) return {};
    }
    return key;
}

Bytes CH3_Encryption_DUKPTServer::GetPinKeyVar(const Bytes& ksn, const Bytes& bdk) {
    const Bytes key = GetDukptKey(ksn, bdk);
    return key.empty() ? Bytes{} : xor16(key, kPinVariant);
}

Bytes CH3_Encryption_DUKPTServer::GetDataKeyVar(const Bytes& ksn, const Bytes& bdk) {
    const Bytes key = GetDukptKey(ksn, bdk);
    return key.empty() ? Bytes{} : xor16(key, kDataVariant);
}

Bytes CH3_Encryption_DUKPTServer::GetDataKey(const Bytes& ksn, const Bytes& bdk) {
    const Bytes variant = GetDataKeyVar(ksn, bdk);
    if (variant.empty()) return {};
    // The data key is the data variant encrypted under itself.
    return CH3_Encryption_TripleDES_SC::encrypt(variant, variant);
}

}  // namespace trovix
