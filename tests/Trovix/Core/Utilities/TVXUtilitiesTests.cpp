#include "Trovix/Core/Categories/NSDataEncryption.h"
#include "Trovix/Core/Categories/TVXCipherException.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "support/KnownAnswers.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;

namespace {

class TVXUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override { TVXUtilities::setStorePassword(kat.text("password")); }
    void TearDown() override { TVXUtilities::setStorePassword(std::nullopt); }
    testsupport::KnownAnswers kat{"store_cipher_kat.txt"};
};

}  // namespace

// Lengths of the string cipher: empty is nil, 5 bytes give 16, 16 bytes give 32.
TEST_F(TVXUtilitiesTest, EncryptStringToData_Lengths_NilThen16Then32) {
    EXPECT_FALSE(TVXUtilities::encryptStringToData(std::string()));
    EXPECT_FALSE(TVXUtilities::encryptStringToData(std::nullopt));
    EXPECT_EQ(TVXUtilities::encryptStringToData(std::string("abcde"))->size(), 16u);
    EXPECT_EQ(TVXUtilities::encryptStringToData(std::string("0123456789abcdef"))->size(), 32u);
}

// Equal texts give equal bytes (the hand-computed ones), and they decipher back.
TEST_F(TVXUtilitiesTest, EncryptStringToData_SameText_SameKnownBytesAndBack) {
    auto once = TVXUtilities::encryptStringToData(kat.text("stringText"));
    auto twice = TVXUtilities::encryptStringToData(kat.text("stringText"));
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(*once, *twice);
    EXPECT_EQ(*once, kat.bytes("stringCypher"));
    EXPECT_EQ(TVXUtilities::decryptDataToString(*once), kat.text("stringText"));
    auto base64 = TVXUtilities::encryptString(std::string("caf\xC3\xA9"));
    ASSERT_TRUE(base64);
    EXPECT_EQ(base64->find('\n'), std::string::npos);
    EXPECT_EQ(TVXUtilities::decryptString(*base64), "caf\xC3\xA9");
}

// A password of exactly 32 UTF-8 bytes is the key itself; one byte changed changes every ciphertext.
TEST_F(TVXUtilitiesTest, StorePassword_Exactly32Bytes_UsedUnhashed) {
    TVXUtilities::setStorePassword(kat.text("password32"));
    EXPECT_EQ(*TVXUtilities::encryptStringToData(kat.text("stringText")), kat.bytes("stringCypherPassword32"));
    std::string changed = kat.text("password32");
    changed[31] = 'g';
    TVXUtilities::setStorePassword(changed);
    for (const char* text : {"4111111111111111", "a", "12/29"}) {
        SCOPED_TRACE(text);
        auto a = TVXUtilities::encryptStringToData(std::string(text));
        TVXUtilities::setStorePassword(kat.text("password32"));
        auto b = TVXUtilities::encryptStringToData(std::string(text));
        TVXUtilities::setStorePassword(changed);
        EXPECT_NE(*a, *b);
    }
}

// Deciphering under another password fails as the cipher says; bytes that are not UTF-8 give nil.
TEST_F(TVXUtilitiesTest, DecryptDataToString_WrongPasswordOrNotText_FailsOrNil) {
    auto data = TVXUtilities::encryptStringToData(std::string("4111111111111111"));
    TVXUtilities::setStorePassword(std::string("another password"));
    try {
        auto text = TVXUtilities::decryptDataToString(*data);
        // A wrong key can, rarely, leave valid padding; the text is then not the original.
        EXPECT_NE(text, std::optional<std::string>("4111111111111111"));
    } catch (const TVXCipherException& e) {
        EXPECT_EQ(e.name(), "DecryptionException.");
    }
    TVXUtilities::setStorePassword(kat.text("password"));
    auto notText = NSDataEncryption::encryptWithString(Bytes{0xFF, 0xFE}, kat.text("password"));
    EXPECT_FALSE(TVXUtilities::decryptDataToString(*notText));
}

// Without a store password nothing is enciphered or deciphered.
TEST(TVXUtilities, NoStorePassword_EveryOperation_Nothing) {
    TVXUtilities::setStorePassword(std::string());
    EXPECT_FALSE(TVXUtilities::hasStorePassword());
    EXPECT_FALSE(TVXUtilities::encryptStringToData(std::string("4111")));
    EXPECT_FALSE(TVXUtilities::encryptString(std::string("4111")));
    EXPECT_FALSE(TVXUtilities::decryptDataToString(Bytes(16, 0)));
}
