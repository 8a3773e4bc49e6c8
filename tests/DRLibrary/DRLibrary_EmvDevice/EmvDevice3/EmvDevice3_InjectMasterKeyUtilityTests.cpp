// The master-key injection bundle: lengths, fresh temporary keys, every value
// against OpenSSL called directly (the simulated reader's own calls, not the
// kit's cipher layer), the bundle's
// layout once deciphered, the AES-CMAC of SP 800-38B / RFC 4493, and the
// inputs that cannot give a value.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"
#include "Platform/Crypto/Fake/FixedRandomSource.h"
#include "Platform/Crypto/RandomSource.h"

#include "Simulators/SimulatedKeyReader.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::hexFromBytes;
using trovix::EmvDevice3_InjectMasterKeyUtility;

constexpr const char* kMk = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kKsn = "FFFF9876543210E0";
constexpr const char* kKek = "2B7E151628AED2A6ABF7158809CF4F3C";

EmvDevice3_InjectMasterKeyUtility& utility() { return EmvDevice3_InjectMasterKeyUtility::sharedInstance(); }

Bytes openSslAes(bool encrypt, bool cbc, const Bytes& key, const Bytes& data) {
    return simulators::SimulatedKeyReader::aes(encrypt, cbc, key, data);
}
Bytes openSslCmac(const Bytes& key, const Bytes& data) { return simulators::SimulatedKeyReader::cmac(key, data); }
Bytes kcvOf(const Bytes& key) { return simulators::SimulatedKeyReader::checkValue(key); }

Bytes slice(const Bytes& b, std::size_t at, std::size_t length) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
}

class InjectMasterKeyUtilityTest : public ::testing::Test {
protected:
    void TearDown() override { platform::RandomSource::setShared(nullptr); }
    Dictionary input(const std::string& mk = kMk, const std::string& ksn = kKsn, const std::string& kek = kKek) {
        return Dictionary{{"mk", mk}, {"ksn", ksn}, {"kek", kek}};
    }
};

// A 16-byte key, an 8-byte ksn and a 16-byte KEK give values of the stated lengths; two calls differ.
TEST_F(InjectMasterKeyUtilityTest, EncInput_SecureSource_StatedLengthsAndFreshKeys) {
    const Dictionary first = utility().getInjectMasterKeyEncInput(input());
    const Dictionary second = utility().getInjectMasterKeyEncInput(input());
    for (const char* key : {"tsk", "tkek", "tcmack"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(first.textOr(key).size(), 38u);
        EXPECT_NE(first.textOr(key), second.textOr(key));
    }
    EXPECT_EQ(first.textOr("keyBundle").size(), 136u);
    EXPECT_NE(first.textOr("keyBundle"), second.textOr("keyBundle"));
}

// With a fixed source the temporary keys are known: every value equals OpenSSL's, and the bundle deciphers to
// its layout (mk and 16 zero bytes under TKEK, the ksn padded, the KCV of the 16-byte key, its MAC).
TEST_F(InjectMasterKeyUtilityTest, EncInput_FixedSource_MatchesOpenSslAndLayout) {
    const Bytes sequence = bytesFromHex("3A91C40F7E22B85D16E0F3A4579B08C6D21E");
    platform::RandomSource::setShared(std::make_shared<platform::FixedRandomSource>(sequence));
    platform::FixedRandomSource twin(sequence);
    auto draw = [&] {
        std::string digits;
        for (int i = 0; i < 32; ++i) digits += "0123456789ABCDEF"[twin.uniform(16)];
        return bytesFromHex(digits);
    };
    const Bytes tsk = draw(), tkek = draw(), tcmack = draw();
    ASSERT_NE(tsk, tkek);

    const Dictionary out = utility().getInjectMasterKeyEncInput(input());
    const Bytes kek = bytesFromHex(kKek), mk = bytesFromHex(kMk);
    const std::pair<const char*, const Bytes*> keys[] = {{"tsk", &tsk}, {"tkek", &tkek}, {"tcmack", &tcmack}};
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        EXPECT_EQ(out.textOr(name), hexFromBytes(openSslAes(true, false, kek, *key)) + hexFromBytes(kcvOf(*key)));
    }

    const Bytes bundle = bytesFromHex(out.textOr("keyBundle"));
    ASSERT_EQ(bundle.size(), 68u);
    const Bytes b = openSslAes(false, true, tsk, slice(bundle, 0, 64));
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[1], 16);
    Bytes paddedMk = mk;
    paddedMk.resize(32, 0);
    EXPECT_EQ(openSslAes(false, true, tkek, slice(b, 2, 32)), paddedMk);
    EXPECT_EQ(b[34], 8);
    EXPECT_EQ(hexFromBytes(slice(b, 35, 16)), std::string(kKsn) + "0000000000000000");
    EXPECT_EQ(slice(b, 51, 3), kcvOf(mk));
    EXPECT_NE(slice(b, 51, 3), kcvOf(slice(paddedMk, 0, 32)));
    EXPECT_EQ(slice(b, 54, 10), Bytes(10, 0));
    EXPECT_EQ(slice(bundle, 64, 4), slice(openSslCmac(tcmack, b), 0, 4));
}

// The CMAC of SP 800-38B's 64-byte example; a 129th digit is ignored; 63 or 65 bytes and a bad key give "".
TEST_F(InjectMasterKeyUtilityTest, Cmac_PublishedExampleAndLengths_TagOrEmpty) {
    const std::string message =
        "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51"
        "30C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B417BE66C3710";
    EXPECT_EQ(utility().getCMAC_AES(message, kKek), "51F0BEBF7E3B9D92FC49741779363CFE");
    EXPECT_EQ(utility().getCMAC_AES(message + "7", kKek), "51F0BEBF7E3B9D92FC49741779363CFE");
    EXPECT_EQ(utility().getCMAC_AES(message.substr(0, 126), kKek), "");
    EXPECT_EQ(utility().getCMAC_AES(message + "10", kKek), "");
    EXPECT_EQ(utility().getCMAC_AES(message, "2B7E15"), "");
}

// A KEK of 24 or 32 bytes enciphers with AES-192 or AES-256.
TEST_F(InjectMasterKeyUtilityTest, EncKey_LongerKeks_Aes192And256) {
    const Bytes key = bytesFromHex(kMk);
    for (const char* kek : {"8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B",
                            "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4"}) {
        SCOPED_TRACE(kek);
        EXPECT_EQ(utility().getEncKeyForInjectMasterKey(kek, kMk),
                  hexFromBytes(openSslAes(true, false, bytesFromHex(kek), key)) + hexFromBytes(kcvOf(key)));
    }
}

// A 12-byte UID is extended by its first 4 bytes before AES-ECB under the BDK; a 16-byte UID is taken as it is.
TEST_F(InjectMasterKeyUtilityTest, KekFromUid_TwelveBytes_ExtendedByItsHead) {
    const std::string uid = "0102030405060708090A0B0C";
    const std::string expected =
        hexFromBytes(openSslAes(true, false, bytesFromHex(kKek), bytesFromHex(uid + "01020304")));
    EXPECT_EQ(utility().getKekFromUID(uid, kKek), expected);
    EXPECT_EQ(utility().getKekFromUID(uid + "01020304", kKek), expected);
    EXPECT_EQ(utility().getKekFromUID(uid, "0102"), "");
}

// Inputs no KCV or bundle can be formed from give "" for the values they touch, never a crash.
TEST_F(InjectMasterKeyUtilityTest, EncInput_BadInput_EmptyValues) {
    struct Case {
        const char* what;
        Dictionary in;
        bool keysEmpty;
        bool bundleEmpty;
    };
    const Case cases[] = {
        {"KEK of 15 bytes", input(kMk, kKsn, "2B7E151628AED2A6ABF7158809CF4F"), true, false},
        {"KEK not hex", input(kMk, kKsn, "2B7E151628AED2A6ABF7158809CF4FZZ"), true, false},
        {"ksn of 17 bytes", input(kMk, "0102030405060708090A0B0C0D0E0F1011"), false, true},
        {"mk not hex", input("00112233445566778899AABBCCDDEEGG"), false, true},
        {"mk of odd length", input("00112233445566778899AABBCCDDEEF"), false, true},
        {"nothing", Dictionary{}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Dictionary out = utility().getInjectMasterKeyEncInput(c.in);
        for (const char* key : {"tsk", "tkek", "tcmack"}) EXPECT_EQ(out.textOr(key).empty(), c.keysEmpty) << key;
        EXPECT_EQ(out.textOr("keyBundle").empty(), c.bundleEmpty);
    }
}

}  // namespace
