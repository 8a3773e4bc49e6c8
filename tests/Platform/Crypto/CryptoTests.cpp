/*
 * Checks ciphers, digests, key derivation, random sources and memory wiping against known answers
 * and against requests they have to refuse. Inputs and results are mostly written as hex text and
 * converted by hx() and hex(), so a failed comparison prints readable values. The ciphers answer
 * an optional, and hex() gives its empty state a text of its own, which keeps a refusal apart from
 * an empty result. The shared random source is global state: the test that replaces it also puts
 * it back.
 */
#include "Platform/Crypto/Cipher.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Crypto/Fake/FixedRandomSource.h"
#include "Platform/Records/Hex.h"
#include "Platform/Crypto/KeyDerivation.h"
#include "Platform/Crypto/RandomSource.h"
#include "Platform/Crypto/SecureRandomSource.h"
#include "Platform/Crypto/SecureWipe.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace platform;

namespace {

// Expected texts have to be in upper case, since results are compared as text and hexFromBytes()
// writes upper case.
Bytes hx(const char* text) { return bytesFromHex(text); }
// "<refused>" is no hex text, so a refusal cannot pass for a result, not even for an empty one.
std::string hex(const std::optional<Bytes>& b) { return b ? hexFromBytes(*b) : std::string("<refused>"); }

// `plain` and `cipher` each serve as input in one direction and as expectation in the other. The
// rows run without padding, so both must be whole blocks of equal length.
struct CipherCase {
    const char* source;
    CipherAlgorithm algorithm;
    CipherMode mode;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

}  // namespace

// AES-CMAC of the RFC 4493 messages (AES-128) and of the 64-byte message of NIST SP 800-38B under AES-192 and
// AES-256 gives the published tags; a key of another length is refused.
TEST(Cipher, CmacAES_PublishedVectors_MatchAndBadKeyRefused) {
    // 64 bytes, four AES blocks; the shorter messages are the beginnings of this one.
    const std::string message =
        "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51"
        "30C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B417BE66C3710";
    const Bytes aes128 = hx("2B7E151628AED2A6ABF7158809CF4F3C");
    // Lengths are in bytes. 16 and 64 end on a full block, while 0 and 40 (two blocks and a half)
    // need padding; CMAC uses a different subkey for each of these two cases.
    const std::pair<std::size_t, const char*> rfc4493[] = {{0, "BB1D6929E95937287FA37D129B756746"},
                                                           {16, "070A16B46B4D4144F79BDD9DD04A287C"},
                                                           {40, "DFA66747DE9AE63030CA32611497C827"},
                                                           {64, "51F0BEBF7E3B9D92FC49741779363CFE"}};
    for (const auto& [length, tag] : rfc4493) {
        SCOPED_TRACE(length);
        // Two hex digits make a byte, so length 40 takes the first 80 digits.
        EXPECT_EQ(hex(Cipher::cmacAES(aes128, hx(message.substr(0, length * 2).c_str()))), tag);
    }
    // The key length alone selects the variant: 24 bytes here for AES-192, 32 in the next check
    // for AES-256.
    EXPECT_EQ(hex(Cipher::cmacAES(hx("8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B"), hx(message.c_str()))),
              "A1D5DF0EED790F794D77589659F39A11");
    EXPECT_EQ(hex(Cipher::cmacAES(hx("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4"),
                                  hx(message.c_str()))),
              "E1992190549F6ED5696A2C056C315410");
    // The AES-128 key from above without its last byte, 15 bytes.
    EXPECT_EQ(hex(Cipher::cmacAES(hx("2B7E151628AED2A6ABF7158809CF4F"), hx(message.c_str()))), "<refused>");
}

// Published known-answer vectors encrypt to their cipher text and decrypt back.
TEST(Cipher, EncryptDecrypt_PublishedVectors_MatchBothWays) {
    // The CBC-AES128 row has two blocks, so its second block comes out right only if it is chained
    // to the first; the triple-DES row has three independent 8-byte blocks.
    const CipherCase cases[] = {
        {"FIPS 197 C.1 AES-128", CipherAlgorithm::AES, CipherMode::ECB, "000102030405060708090A0B0C0D0E0F", "",
         "00112233445566778899AABBCCDDEEFF", "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {"FIPS 197 C.3 AES-256", CipherAlgorithm::AES, CipherMode::ECB,
         "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "", "00112233445566778899AABBCCDDEEFF",
         "8EA2B7CA516745BFEAFC49904B496089"},
        {"SP 800-38A F.2.1 CBC-AES128", CipherAlgorithm::AES, CipherMode::CBC, "2B7E151628AED2A6ABF7158809CF4F3C",
         "000102030405060708090A0B0C0D0E0F", "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51",
         "7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B2"},
        {"SP 800-38A F.2.5 CBC-AES256", CipherAlgorithm::AES, CipherMode::CBC,
         "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", "000102030405060708090A0B0C0D0E0F",
         "6BC1BEE22E409F96E93D7E117393172A", "F58C4C04D6E5F1BA779EABFB5F7BFBD6"},
        {"SP 800-67 B.1 TDES three keys", CipherAlgorithm::TripleDES, CipherMode::ECB,
         "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "", "54686520717566636B2062726F776E20666F78206A756D70",
         "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900"},
        {"SP 800-20 A.1 DES variable plaintext 1", CipherAlgorithm::DES, CipherMode::ECB, "0101010101010101", "",
         "8000000000000000", "95F8A5E5DD31D900"},
        {"SP 800-20 A.1 DES variable plaintext 2", CipherAlgorithm::DES, CipherMode::ECB, "0101010101010101", "",
         "4000000000000000", "DD7F121CA5015619"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const Bytes iv = hx(c.iv);
        // Decryption starts from the table's cipher text and not from the result of encrypt(), so
        // two errors that cancel each other out would still show.
        EXPECT_EQ(hex(Cipher::encrypt(c.algorithm, c.mode, CipherPadding::None, hx(c.key), iv, hx(c.plain))), c.cipher);
        EXPECT_EQ(hex(Cipher::decrypt(c.algorithm, c.mode, CipherPadding::None, hx(c.key), iv, hx(c.cipher))), c.plain);
    }
}

// A two-key triple-DES key is K1 K2 K1, and DES equals triple DES with K K K.
TEST(Cipher, TripleDES_KeyForms_AgreeWithTheirLongForm) {
    const Bytes data = hx("5468652071756663");
    const Bytes zero(8, 0);
    // 16 bytes of key against 24, where the long form repeats the first eight bytes at its end.
    // The vector has eight bytes, the DES block size.
    EXPECT_EQ(Cipher::encrypt(CipherAlgorithm::TripleDES, CipherMode::CBC, CipherPadding::None,
                              hx("0123456789ABCDEF23456789ABCDEF01"), zero, data),
              Cipher::encrypt(CipherAlgorithm::TripleDES, CipherMode::CBC, CipherPadding::None,
                              hx("0123456789ABCDEF23456789ABCDEF010123456789ABCDEF"), zero, data));
    // Triple DES encrypts, decrypts and encrypts again. With the same key three times the first
    // two steps cancel out and a single DES encryption remains.
    EXPECT_EQ(Cipher::encrypt(CipherAlgorithm::DES, CipherMode::ECB, CipherPadding::None, hx("133457799BBCDFF1"), {}, data),
              Cipher::encrypt(CipherAlgorithm::TripleDES, CipherMode::ECB, CipherPadding::None,
                              hx("133457799BBCDFF1133457799BBCDFF1133457799BBCDFF1"), {}, data));
}

// PKCS#7: a whole block is added to aligned data, removed again, and bad
// padding or a wrong key is refused.
TEST(Cipher, Pkcs7_PadAndUnpad_RoundTripsAndRefusesBadPadding) {
    const Bytes key = hx("2B7E151628AED2A6ABF7158809CF4F3C");
    const Bytes iv(16, 0x01);
    // Nothing, part of a block, a full block, and one byte short of two blocks, where the padding
    // is a single byte.
    for (std::size_t n : {0u, 5u, 16u, 31u}) {
        SCOPED_TRACE(n);
        const Bytes data(n, 0x5A);
        const auto sealed = Cipher::encrypt(CipherAlgorithm::AES, CipherMode::CBC, CipherPadding::PKCS7, key, iv, data);
        // Stops here on a refusal, because the optional is dereferenced below.
        ASSERT_TRUE(sealed);
        // Padding is at least one byte, so 0 and 5 bytes become 16, while 16 and 31 become 32.
        EXPECT_EQ(sealed->size(), (n / 16 + 1) * 16);
        // For n = 0 the answer has to be an empty buffer, not a refusal; comparing with the
        // optional tells the two apart.
        EXPECT_EQ(Cipher::decrypt(CipherAlgorithm::AES, CipherMode::CBC, CipherPadding::PKCS7, key, iv, *sealed), data);
    }
    // A block that decrypts to anything but valid padding.
    const auto raw = Cipher::encrypt(CipherAlgorithm::AES, CipherMode::ECB, CipherPadding::None, key, {}, Bytes(16, 0x00));
    ASSERT_TRUE(raw);
    // The block decrypts to sixteen zero bytes. The last byte gives the padding length, which for
    // AES runs from 1 to 16, so 0 is refused.
    EXPECT_FALSE(Cipher::decrypt(CipherAlgorithm::AES, CipherMode::ECB, CipherPadding::PKCS7, key, {}, *raw));
    // Even an empty message is padded to one block, so no valid cipher text is empty.
    EXPECT_FALSE(Cipher::decrypt(CipherAlgorithm::AES, CipherMode::CBC, CipherPadding::PKCS7, key, iv, Bytes{}));
}

// Requests the ciphers cannot serve answer nothing instead of a result.
TEST(Cipher, Refusals_WrongKeyVectorOrLength_AnswerNothing) {
    // Each refused request below breaks a single rule, so it can be refused for that reason only:
    // key length, vector length or data length.
    const Bytes block(16, 0);
    EXPECT_FALSE(Cipher::encrypt(CipherAlgorithm::AES, CipherMode::ECB, CipherPadding::None, Bytes(15, 1), {}, block));
    EXPECT_FALSE(Cipher::encrypt(CipherAlgorithm::AES, CipherMode::CBC, CipherPadding::None, Bytes(16, 1), Bytes(8, 0), block));
    EXPECT_FALSE(Cipher::encrypt(CipherAlgorithm::AES, CipherMode::ECB, CipherPadding::None, Bytes(16, 1), {}, Bytes(15, 0)));
    EXPECT_FALSE(Cipher::encrypt(CipherAlgorithm::DES, CipherMode::ECB, CipherPadding::None, Bytes(7, 1), {}, Bytes(8, 0)));
    // 20 bytes lie between the two accepted lengths, 16 and 24, and must be neither cut nor filled
    // up.
    EXPECT_FALSE(Cipher::encrypt(CipherAlgorithm::TripleDES, CipherMode::ECB, CipherPadding::None, Bytes(20, 1), {}, Bytes(8, 0)));
    EXPECT_FALSE(Cipher::encrypt(CipherAlgorithm::DES, CipherMode::ECB, CipherPadding::None, Bytes(8, 1), {}, Bytes(7, 0)));
    // No data is zero whole blocks, which is allowed without padding: the result is present and
    // empty, so hex() gives an empty text and not "<refused>".
    EXPECT_EQ(hex(Cipher::encrypt(CipherAlgorithm::DES, CipherMode::ECB, CipherPadding::None, Bytes(8, 1), {}, Bytes{})), "");
}

// FIPS 180 and RFC 1321 digests of "abc" and of nothing.
TEST(Digest, Hash_PublishedVectors_Match) {
    EXPECT_EQ(hexFromBytes(Digest::hash(DigestAlgorithm::SHA1, "abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(hexFromBytes(Digest::hash(DigestAlgorithm::SHA256, "abc")),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(hexFromBytes(Digest::hash(DigestAlgorithm::SHA512, "abc")),
              "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
              "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F");
    // The message has 56 bytes. With the end marker and the 8-byte length SHA-256 needs 65, one
    // more than its 64-byte block, so this runs a second block that "abc" does not.
    EXPECT_EQ(hexFromBytes(Digest::hash(DigestAlgorithm::SHA256,
                                        "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
    // MD5 has an entry of its own for bytes beside the general hash(); both are checked.
    EXPECT_EQ(hexFromBytes(Digest::md5(Bytes{})), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(hexFromBytes(Digest::hash(DigestAlgorithm::MD5, "abc")), "900150983CD24FB0D6963F7D28E17F72");
}

// RFC 2202 and RFC 4231 test case 2 ("Jefe").
TEST(Digest, Hmac_PublishedVectors_Match) {
    // The key is shorter than the 64-byte block of both hashes, so HMAC fills it up with zeros.
    const std::string key = "Jefe", data = "what do ya want for nothing?";
    const Bytes k(key.begin(), key.end()), d(data.begin(), data.end());
    EXPECT_EQ(hexFromBytes(Digest::hmac(DigestAlgorithm::SHA1, k, d)), "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79");
    EXPECT_EQ(hexFromBytes(Digest::hmac(DigestAlgorithm::SHA256, k, d)),
              "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
}

// RFC 6070 PBKDF2-HMAC-SHA1 vectors, embedded NUL bytes included.
TEST(KeyDerivation, Pbkdf2HmacSha1_Rfc6070_Matches) {
    // Password and salt are std::string because they may contain NUL bytes, at which a plain C
    // string would end.
    struct Case {
        std::string password, salt;
        unsigned iterations;
        std::size_t length;
        const char* key;
    };
    // HMAC-SHA1 yields 20 bytes at a time: 25 bytes take a second block of which five are used,
    // and 16 cut the first one short. The last row gives its lengths, 9 and 5, or the texts would
    // stop at their NUL.
    const Case cases[] = {
        {"password", "salt", 1, 20, "0C8F3569888F28555F1932429C21D7EF468CC74C"},
        {"password", "salt", 2, 20, "EA2AE9D11CA3B1BD03FC1E171440BBAFDAC4A33C"},
        {"password", "salt", 4096, 20, "4B1C0F64B4E1AC208BD70B3CC21A0C3054156920"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3D2EEC4FE41C849B80C8D83662C0E44A8B291A964CF2F07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56FA6AA75548099DCC37D7F03425E0C3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(hexFromBytes(KeyDerivation::pbkdf2HmacSha1(c.password, c.salt, c.iterations, c.length)), c.key);
    }
    // Without an iteration there is no key to derive, and the answer is empty.
    EXPECT_TRUE(KeyDerivation::pbkdf2HmacSha1("p", "s", 0, 16).empty());
}

// The shared source can be fixed by a test and brought back to the secure one.
TEST(RandomSource, Shared_ReplacedByFixedSource_ServesItsBytesThenSecureAgain) {
    auto fixed = std::make_shared<FixedRandomSource>(hx("0102"));
    RandomSource::setShared(fixed);
    // The two fixed bytes start over when used up: 01 02 01 02 01.
    EXPECT_EQ(hexFromBytes(RandomSource::randomBytes(5)), "0102010201");
    // Counts the bytes handed out, not the calls.
    EXPECT_EQ(fixed->drawn(), 5u);
    // Null brings the secure source back. Without this, later users of the shared source in the
    // same process would get the fixed bytes.
    RandomSource::setShared(nullptr);
    EXPECT_NE(RandomSource::shared(), fixed);
    EXPECT_NE(std::dynamic_pointer_cast<SecureRandomSource>(RandomSource::shared()), nullptr);
}

// uniform() stays below its bound and skips values that would bias it.
TEST(RandomSource, Uniform_BiasedDrawRejected_AnswersBelowBound) {
    // FFFFFFFF lies above the largest multiple of 10 and is drawn again.
    FixedRandomSource source(hx("FFFFFFFF00000007"));
    // Of the 2^32 possible draws, those from 4294967290 on would make the remainders 0 to 5 more
    // likely, so FFFFFFFF (4294967295) is skipped. The next four bytes, read with the highest
    // first, are 7, and 7 modulo 10 is 7.
    EXPECT_EQ(source.uniform(10), 7u);
    // No number is below 0, so this bound is answered with 0 instead of a division by it.
    EXPECT_EQ(source.uniform(0), 0u);
    EXPECT_EQ(source.uniform(1), 0u);
    SecureRandomSource secure;
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto v = secure.uniform(16);
        ASSERT_LT(v, 16u);
        seen.insert(v);
    }
    // 200 even draws from 16 values practically never leave eight or more of them out, so chance
    // does not make this fail.
    EXPECT_GT(seen.size(), 8u);
}

// A wiped text or buffer is emptied and its bytes are zero in the memory it keeps.
TEST(SecureWipe, TextAndBuffer_ZeroedInPlaceAndEmptied) {
    // 48 characters exceed the usual small-string buffer, so the text lies in storage of its own
    // on the heap.
    std::string key(48, 'A');
    // Taken before the wipe, because the check afterwards has to look at the same memory.
    const char* keyMemory = key.data();
    platform::Bytes bytes(24, 0x5A);
    const std::uint8_t* bytesMemory = bytes.data();
    {
        // The wipe happens when this object is destroyed at the closing brace, so the block has to
        // end before the checks. The text is wiped by a direct call instead, which covers both
        // ways.
        const platform::WipeOnExit wipe(bytes);
    }
    platform::secureWipe(key);
    EXPECT_TRUE(key.empty());
    EXPECT_TRUE(bytes.empty());
    // clear() keeps the storage, so it can still be looked at.
    EXPECT_EQ(std::string(keyMemory, 48), std::string(48, '\0'));
    EXPECT_EQ(platform::Bytes(bytesMemory, bytesMemory + 24), platform::Bytes(24, 0));
}
