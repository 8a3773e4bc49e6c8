#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_AES.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DUKPTServer.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::hexFromBytes;

namespace {
const Bytes kData = bytesFromHex("54686520717566636B2062726F776E20");
const Bytes kK1 = bytesFromHex("0123456789ABCDEF");
const Bytes kK2 = bytesFromHex("23456789ABCDEF01");
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace

// A 16-byte triple-DES key equals the 24-byte key K1 K2 K1, in both modes.
TEST(CH3_Encryption_TripleDES_SC, SixteenByteKey_EqualsK1K2K1) {
    const Bytes k16 = cat({kK1, kK2});
    const Bytes k24 = cat({kK1, kK2, kK1});
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::encrypt(kData, k16), CH3_Encryption_TripleDES_SC::encrypt(kData, k24));
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::encrypt_CBC(kData, k16), CH3_Encryption_TripleDES_SC::encrypt_CBC(kData, k24));
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::decrypt_CBC(CH3_Encryption_TripleDES_SC::encrypt_CBC(kData, k16), k16), kData);
    // Any other length of at least 16 bytes takes 8 zero bytes as K3.
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::encrypt(kData, cat({kK1, kK2, Bytes{0x01}})),
              CH3_Encryption_TripleDES_SC::encrypt(kData, cat({kK1, kK2, Bytes(8, 0)})));
}

// K1 = K2 = K3 equals single DES with K1; the published SP 800-67 vector holds.
TEST(CH3_Encryption_TripleDES_SC, EqualKeyParts_EqualSingleDes) {
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::encrypt(kData, cat({kK1, kK1, kK1})), CH3_Encryption_DES_SC::encrypt(kData, kK1));
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::encrypt_CBC(kData, cat({kK1, kK1})), CH3_Encryption_DES_SC::encrypt_CBC(kData, kK1));
    EXPECT_EQ(hexFromBytes(CH3_Encryption_TripleDES_SC::encrypt(
                  bytesFromHex("54686520717566636B2062726F776E20666F78206A756D70"),
                  bytesFromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123"))),
              "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900");
}

// Refused requests give empty data: 7-byte data, short keys, wrong AES key sizes.
TEST(CH3_Encryption, RefusedRequests_GiveEmptyData) {
    const Bytes seven(7, 0x11);
    EXPECT_TRUE(CH3_Encryption_DES_SC::encrypt(seven, kK1).empty());
    EXPECT_TRUE(CH3_Encryption_DES_SC::encrypt_CBC(seven, kK1).empty());
    EXPECT_TRUE(CH3_Encryption_TripleDES_SC::encrypt(seven, cat({kK1, kK2})).empty());
    EXPECT_TRUE(CH3_Encryption_DES_SC::encrypt(kData, Bytes(7, 1)).empty());
    EXPECT_TRUE(CH3_Encryption_TripleDES_SC::encrypt(kData, Bytes(15, 1)).empty());
    EXPECT_TRUE(CH3_Encryption_TripleDES_SC::encrypt_CBC(kData, cat({kK1, kK2}), Bytes(7, 0)).empty());
    EXPECT_TRUE(CH3_Encryption_AES::encrypt(kData, Bytes(20, 1)).empty());
    EXPECT_TRUE(CH3_Encryption_AES::encrypt(Bytes(15, 0), Bytes(16, 1)).empty());
    EXPECT_EQ(CH3_UtilityController::sharedController().encrypt_TDES("00112233445566", "0123456789ABCDEF23456789ABCDEF01", true), "");
}

// A given vector starts the CBC chain; none means the zero vector.
TEST(CH3_Encryption_DES_SC, EncryptCbcWithIV_VectorStartsTheChain) {
    const Bytes iv = bytesFromHex("1122334455667788");
    Bytes first(kData.begin(), kData.begin() + 8);
    for (int i = 0; i < 8; ++i) first[i] ^= iv[i];
    const Bytes chained = CH3_Encryption_DES_SC::encrypt_CBC(kData, kK1, iv);
    EXPECT_EQ(Bytes(chained.begin(), chained.begin() + 8), CH3_Encryption_DES_SC::encrypt(first, kK1));
    EXPECT_EQ(CH3_Encryption_DES_SC::encrypt_CBC(kData, kK1, std::nullopt), CH3_Encryption_DES_SC::encrypt_CBC(kData, kK1));
    EXPECT_EQ(CH3_Encryption_TripleDES_SC::encrypt_CBC(kData, cat({kK1, kK1, kK1}), iv), chained);
}

// The hex wrappers run FIPS 197 and the AES CBC vector of SP 800-38A.
TEST(CH3_UtilityController, AesWrappers_PublishedVectors_Match) {
    const auto& u = CH3_UtilityController::sharedController();
    EXPECT_EQ(u.encrypt_AES("00112233445566778899aabbccddeeff", "000102030405060708090a0b0c0d0e0f", false),
              "69C4E0D86A7B0430D8CDB78070B4C55A");
    EXPECT_EQ(u.decrypt_AES("69C4E0D86A7B0430D8CDB78070B4C55A", "000102030405060708090A0B0C0D0E0F", false),
              "00112233445566778899AABBCCDDEEFF");
    // SP 800-38A F.2.1 uses the vector 00..0F; chaining it in by hand gives
    // the zero-vector form of the same first block.
    EXPECT_EQ(u.encrypt_AES("6BC0BCE12A459991E134741A7F9E1925", "2B7E151628AED2A6ABF7158809CF4F3C", true),
              "7649ABAC8119B246CEE98E9B12E9197D");
}

namespace {
const Bytes kBdk = bytesFromHex("0123456789ABCDEFFEDCBA9876543210");
Bytes ksn(const char* counter) { return bytesFromHex(std::string("FFFF9876543210") + counter); }
}  // namespace

// ANSI X9.24-1 test data: the IPEK, and counter 0 gives the IPEK back.
TEST(CH3_Encryption_DUKPTServer, Ipek_X924TestData_Matches) {
    EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetIPEK(ksn("E00000"), kBdk)), "6AC292FAA1315B4D858AB3A3D7D5933A");
    EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetDukptKey(ksn("E00000"), kBdk)),
              "6AC292FAA1315B4D858AB3A3D7D5933A");
    // The counter bits do not enter the IPEK.
    EXPECT_EQ(CH3_Encryption_DUKPTServer::GetIPEK(ksn("E00001"), kBdk), CH3_Encryption_DUKPTServer::GetIPEK(ksn("E00000"), kBdk));
}

// ANSI X9.24-1 test data: PIN encryption keys of the first counter values; the
// current key and the data variants follow from them by the variant masks.
TEST(CH3_Encryption_DUKPTServer, TransactionKeys_X924TestData_Match) {
    struct Case {
        const char* counter;
        const char* pinKey;
        const char* currentKey;
    };
    const Case cases[] = {
        {"E00001", "042666B49184CF5C68DE9628D0397B36", "042666B49184CFA368DE9628D0397BC9"},
        {"E00002", "C46551CEF9FD244FAA9AD834130D3B38", "C46551CEF9FD24B0AA9AD834130D3BC7"},
        {"E00003", "0DF3D9422ACA561A47676D07AD6BAD05", "0DF3D9422ACA56E547676D07AD6BADFA"},
        {"E00004", "279C0F6AEED0BE9A2B2C733E1383AE6E", "279C0F6AEED0BE652B2C733E1383AE91"},
        {"E00008", "27F66D5244FF621EAA6F6120EDEB427F", "27F66D5244FF62E1AA6F6120EDEB4280"},
        {"E00010", "59598DCBD9BD943F94165CE453585FA8", "59598DCBD9BD94C094165CE453585F57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetPinKeyVar(ksn(c.counter), kBdk)), c.pinKey);
        EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetDukptKey(ksn(c.counter), kBdk)), c.currentKey);
    }
    // Data variant and data key of counter 1, computed with an independent
    // script (Python "cryptography") from the same derivation steps.
    EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetDataKeyVar(ksn("E00001"), kBdk)),
              "042666B4917BCFA368DE9628D0C67BC9");
    EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetDataKey(ksn("E00001"), kBdk)),
              "448D3F076D8304036A55A3D7E0055A78");
    // The largest counter takes all 21 bits.
    EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::GetDukptKey(ksn("FFFFFF"), kBdk)),
              "9D3A9BED76215A4F2137EA76BC0D6176");
}

// A KSN shorter than 10 bytes or a BDK shorter than 16 gives empty data.
TEST(CH3_Encryption_DUKPTServer, ShortInputs_GiveEmptyData) {
    const Bytes shortKsn = bytesFromHex("FFFF9876543210E000");
    const Bytes shortBdk = bytesFromHex("0123456789ABCDEFFEDCBA98765432");
    EXPECT_TRUE(CH3_Encryption_DUKPTServer::GetIPEK(shortKsn, kBdk).empty());
    EXPECT_TRUE(CH3_Encryption_DUKPTServer::GetDukptKey(ksn("E00001"), shortBdk).empty());
    EXPECT_TRUE(CH3_Encryption_DUKPTServer::GetPinKeyVar(shortKsn, kBdk).empty());
    EXPECT_TRUE(CH3_Encryption_DUKPTServer::GetDataKey(Bytes{}, Bytes{}).empty());
    EXPECT_TRUE(CH3_Encryption_DUKPTServer::NonRevKeyGen(Bytes(7, 0), kBdk).empty());
    Bytes r8(3, 0), counter(3, 0);
    CH3_Encryption_DUKPTServer::procCounter(r8, counter, Bytes(3, 0xFF));
    EXPECT_EQ(r8, Bytes(3, 0));
}

// The bit helpers of the counter walk.
TEST(CH3_Encryption_DUKPTServer, BitHelpers_CountAndHighestBit) {
    EXPECT_EQ(CH3_Encryption_DUKPTServer::CountOne(0xB1), 4);
    EXPECT_EQ(CH3_Encryption_DUKPTServer::SearchOneCore(0x00), 0x00);
    EXPECT_EQ(CH3_Encryption_DUKPTServer::SearchOneCore(0x31), 0x20);
    EXPECT_EQ(hexFromBytes(CH3_Encryption_DUKPTServer::SearchOne(bytesFromHex("000A01"))), "000800");
    Bytes r8 = bytesFromHex("0000000000000000"), counter = bytesFromHex("000A01");
    CH3_Encryption_DUKPTServer::procCounter(r8, counter, bytesFromHex("000800"));
    EXPECT_EQ(hexFromBytes(r8), "0000000000000800");
    EXPECT_EQ(hexFromBytes(counter), "000201");
}
