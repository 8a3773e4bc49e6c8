#include "DRLibrary_ZAZezovaOTA/Encryption/derovOTA_OTAByHexUtility.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include "Platform/Crypto/Fake/FixedRandomSource.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::hexFromBytes;

namespace {

const derovOTA_UtilityController& util() { return derovOTA_UtilityController::sharedInstance(); }

// Made-up test keys and reader UID.
const Bytes kK1 = bytesFromHex("0123456789ABCDEF");
const Bytes kK2 = bytesFromHex("FEDCBA9876543210");
const Bytes kK3 = bytesFromHex("89ABCDEF01234567");
const std::string kBase16 = "0123456789ABCDEFFEDCBA9876543210";
const std::string kUid = "3F00A1B2C3D4E5F60718293A";  // 24 characters

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The reference: OpenSSL's EVP interface called directly, no padding.
Bytes openssl(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& data, bool encrypt,
              const Bytes& iv = Bytes(8, 0)) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(data.size() + 8);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}
// Single DES as OpenSSL's default provider has it: triple DES with K K K.
Bytes des(const Bytes& key, const Bytes& block, bool encrypt) {
    return openssl(EVP_des_ede3_ecb(), cat({key, key, key}), block, encrypt);
}
Bytes tdesEcb(const Bytes& key24, const Bytes& data) { return openssl(EVP_des_ede3_ecb(), key24, data, true); }

// Puts the process's random source back whatever a test does.
class derovOTA_KeySet : public ::testing::Test {
protected:
    void TearDown() override { platform::RandomSource::setShared(nullptr); }
};

}  // namespace

// The retail MAC of one block and of a chain, against OpenSSL's DES step by step.
TEST(derovOTA_UtilityController, AnsiX919_Blocks_MatchDesSteps) {
    const Bytes key = cat({kK1, kK2, kK3});
    const Bytes x = bytesFromHex("4E6F77206973207468652074696D6520");
    const Bytes one(x.begin(), x.begin() + 8);
    EXPECT_EQ(util().ANSI_X9_19(one, key), des(kK3, des(kK2, des(kK1, one, true), false), true));

    Bytes chained = des(kK1, one, true);
    Bytes second(x.begin() + 8, x.end());
    for (int i = 0; i < 8; ++i) second[i] ^= chained[i];
    chained = des(kK1, second, true);
    const Bytes mac = util().ANSI_X9_19(x, key);
    EXPECT_EQ(mac, des(kK3, des(kK2, chained, false), true));
    EXPECT_EQ(util().ANSI_X9_19(hexFromBytes(x), hexFromBytes(key)), hexFromBytes(mac));
    // K3 = K1 is the classic two-key form; K3 is really used.
    EXPECT_NE(util().ANSI_X9_19(x, cat({kK1, kK2, kK1})), mac);
}

// A MAC key of the wrong length, or data that is not whole blocks, gives an empty MAC.
TEST(derovOTA_UtilityController, AnsiX919_WrongKeyOrData_Empty) {
    const std::string key48 = hexFromBytes(cat({kK1, kK2, kK3}));
    const std::string block = "0102030405060708";
    EXPECT_EQ(util().ANSI_X9_19(block, key48.substr(0, 47)), "");
    EXPECT_EQ(util().ANSI_X9_19(block, key48 + "0"), "");
    EXPECT_EQ(util().ANSI_X9_19(block, key48.substr(0, 32)), "");
    EXPECT_TRUE(util().ANSI_X9_19(bytesFromHex(block), Bytes(23, 1)).empty());
    EXPECT_TRUE(util().ANSI_X9_19(bytesFromHex(block), Bytes(25, 1)).empty());
    EXPECT_TRUE(util().ANSI_X9_19(Bytes(7, 1), cat({kK1, kK2, kK3})).empty());
    EXPECT_TRUE(util().ANSI_X9_19(Bytes{}, cat({kK1, kK2, kK3})).empty());
}

// The KEK: triple-DES CBC of U U under the base key; a 16-byte key is K1 K2 K1; the UID's 24 characters only.
TEST(derovOTA_UtilityController, GetKekByUID_Uids_KekOfFirst24Characters) {
    const Bytes d = bytesFromHex(kUid + kUid);
    const std::string expected = hexFromBytes(openssl(EVP_des_ede3_cbc(), cat({kK1, kK2, kK1}), d, true));
    const std::string kek = util().getKekByUID(kUid, kBase16, true);
    EXPECT_EQ(kek, expected);
    EXPECT_EQ(kek.size(), 48u);
    EXPECT_EQ(util().getKekByUID(kUid, hexFromBytes(cat({kK1, kK2, kK1})), true), kek);
    EXPECT_EQ(util().getKekByUID(kUid + "FFFF0000", kBase16, true), kek);
    EXPECT_EQ(util().getKekByUID(kUid.substr(0, 23), kBase16, true), "");
    EXPECT_EQ(util().getKekByUID(kUid, kBase16, false), hexFromBytes(tdesEcb(cat({kK1, kK2, kK1}), d)));
    // Only the two triple-DES key forms are taken as a base key.
    EXPECT_EQ(util().getKekByUID(kUid, "0123456789ABCDEF", true), "");
    EXPECT_EQ(util().getKekByUID(kUid, kBase16 + "01234567", true), "");
    EXPECT_EQ(util().getKekByUID(kUid, "", true), "");
}

// The cipher wrappers: the vector starts the triple-DES chain, ECB ignores it, the hex forms match.
TEST(derovOTA_UtilityController, CipherWrappers_Modes_MatchOpenSsl) {
    const Bytes data = bytesFromHex("00112233445566778899AABBCCDDEEFF");
    const Bytes key24 = cat({kK1, kK2, kK3});
    const Bytes iv = bytesFromHex("1122334455667788");
    EXPECT_EQ(util().encrypt_TDES(data, key24, iv, true), openssl(EVP_des_ede3_cbc(), key24, data, true, iv));
    EXPECT_EQ(util().encrypt_TDES(data, key24, std::nullopt, true), openssl(EVP_des_ede3_cbc(), key24, data, true));
    EXPECT_EQ(util().encrypt_TDES(data, key24, iv, false), tdesEcb(key24, data));
    EXPECT_EQ(util().encrypt_TDES(hexFromBytes(data), kBase16, false), hexFromBytes(tdesEcb(cat({kK1, kK2, kK1}), data)));
    const std::string des = util().encrypt_DES(hexFromBytes(data), hexFromBytes(kK1), true);
    EXPECT_EQ(des, hexFromBytes(util().encrypt_DES(data, kK1, true)));
    EXPECT_EQ(util().decrypt_DES(des, hexFromBytes(kK1), true), hexFromBytes(data));
    EXPECT_EQ(util().decrypt_DES(util().encrypt_DES(data, kK1, false), kK1, false), data);
}

// Check values: the first n bytes of triple-DES ECB of zeros; "000000" when the cipher gives too few.
TEST(derovOTA_UtilityController, GetKcv_Keys_FirstBytesOfZeroBlock) {
    const std::string full = hexFromBytes(tdesEcb(cat({kK1, kK2, kK1}), Bytes(8, 0)));
    EXPECT_EQ(util().getKcv(kBase16, 3), full.substr(0, 6));
    EXPECT_EQ(util().getKcv(kBase16, 8), full);
    EXPECT_EQ(util().getKcv(kBase16, 9), "000000");
    EXPECT_EQ(util().getKcv("0123", 3), "000000");
}

// One image's key set in the calling order of a preparation, against OpenSSL.
TEST_F(derovOTA_KeySet, PrepareImage_FixedSource_ExpectedKeys) {
    Bytes words;
    for (std::uint8_t d : {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x7})
        words.insert(words.end(), {0xA5, 0x00, 0x00, static_cast<std::uint8_t>(0x30 | d)});
    platform::RandomSource::setShared(std::make_shared<platform::FixedRandomSource>(words));

    derovOTA_OTAByHexUtility keys;
    EXPECT_EQ(keys.KEK() + keys.PLK() + keys.MACK() + keys.hexInfoString(), "");
    ASSERT_TRUE(keys.generateKEK(kUid, kBase16));
    keys.generatePLK();
    keys.generateMACK();
    EXPECT_EQ(keys.PLK(), "0123456789ABCDEF70123456789ABCDEF70123456789ABCD");
    EXPECT_EQ(keys.MACK(), "EF70123456789ABCDEF70123456789ABCDEF70123456789A");

    const Bytes kek = bytesFromHex(keys.KEK());
    EXPECT_EQ(keys.getEncPLK(), hexFromBytes(tdesEcb(kek, bytesFromHex(keys.PLK()))));
    EXPECT_EQ(keys.getEncMACK(), hexFromBytes(tdesEcb(kek, bytesFromHex(keys.MACK()))));
    EXPECT_EQ(keys.getEncPLK().size(), 48u);
    const std::string kcv = hexFromBytes(tdesEcb(bytesFromHex(keys.PLK()), Bytes(8, 0))).substr(0, 6);
    EXPECT_EQ(keys.getKcvOfEncPLK(), kcv);
    // The check value is the clear key's, before and after its transport form is made.
    const std::string encrypted = keys.getEncPLK();
    EXPECT_EQ(keys.getKcvOfEncPLK(), kcv);
    EXPECT_NE(util().getKcv(encrypted, 3), kcv);
    EXPECT_EQ(keys.getKcvOfEncMACK(), hexFromBytes(tdesEcb(bytesFromHex(keys.MACK()), Bytes(8, 0))).substr(0, 6));
}

// Two key sets made in a row from the secure source differ; a short UID makes no KEK.
TEST_F(derovOTA_KeySet, TwoImages_SecureSource_FreshKeysEach) {
    derovOTA_OTAByHexUtility first, second;
    for (auto* keys : {&first, &second}) {
        ASSERT_TRUE(keys->generateKEK(kUid, kBase16));
        keys->generatePLK();
        keys->generateMACK();
    }
    EXPECT_EQ(first.KEK(), second.KEK());
    EXPECT_NE(first.PLK(), second.PLK());
    EXPECT_NE(first.MACK(), second.MACK());
    EXPECT_NE(first.PLK(), first.MACK());
    for (const auto* key : {&first.PLK(), &first.MACK()}) {
        EXPECT_EQ(key->size(), 48u);
        EXPECT_EQ(key->find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    derovOTA_OTAByHexUtility shortUid;
    EXPECT_FALSE(shortUid.generateKEK(kUid.substr(0, 23), kBase16));
    EXPECT_EQ(shortUid.KEK(), "");
}
