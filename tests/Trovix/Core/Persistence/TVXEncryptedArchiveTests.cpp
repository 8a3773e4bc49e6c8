/*
 * Checks the encrypted archive format against known answers, then the dictionary transformer built
 * on it. The archive functions take the password as an argument, while the transformer calls pass
 * none and depend on the store password that the fixture sets in TVXUtilities. That password and
 * the shared random source are global state, so each test starts with the known password and
 * teardown clears both. Failures are expected as empty results, in some cases with an error text.
 */
#include "Platform/Crypto/Fake/FixedRandomSource.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Crypto/RandomSource.h"
#include "Trovix/Core/Persistence/TVXCipherDictionaryTransformer.h"
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "support/KnownAnswers.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;

namespace {

class TVXEncryptedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { TVXUtilities::setStorePassword(kat.text("password")); }
    void TearDown() override {
        // Both settings outlive the fixture object; left in place, they would leak into later
        // tests of the same process.
        TVXUtilities::setStorePassword(std::nullopt);
        platform::RandomSource::setShared(nullptr);
    }
    testsupport::KnownAnswers kat{"store_cipher_kat.txt"};
};

// The plain record that the hand-built archives decode to; changing it means rebuilding those
// fixture entries as well.
platform::Dictionary cardRecord() {
    return {{"PAN", "4111111111111111"}, {"ksn", "FFFF9876543210E00001"}, {"track1Length", "76"}};
}

}  // namespace

// Both key rules against the hand-computed keys (PBKDF2 for 2.0, 2.5 and 0; the MD5 rule below 2).
TEST_F(TVXEncryptedArchiveTest, ArchiveKey_EachVersionRule_MatchesFixture) {
    const std::string password = kat.text("password");
    const Bytes salt = kat.bytes("salt");
    // Version 0 shares the PBKDF2 key although it is below 2. Version 7 also gets a key, so
    // deriving one does not mean that the version can be read.
    for (float version : {2.0f, 2.5f, 0.0f, 7.0f}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(TVXEncryptedArchive::archiveKey(password, salt, version), kat.bytes("archiveKeyPbkdf2"));
    }
    // 1.99 is not rounded up to 2, and a negative version falls under the MD5 rule too.
    for (float version : {1.0f, 1.99f, 0.5f, -1.0f}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(TVXEncryptedArchive::archiveKey(password, salt, version), kat.bytes("archiveKeyMd5"));
    }
    // A password and salt shorter than 16 bytes are zero-extended first.
    EXPECT_EQ(TVXEncryptedArchive::archiveKey(kat.text("shortPassword"), salt, 1.0f), kat.bytes("archiveKeyMd5Short"));
}

// Sealing with fixed random bytes gives exactly the hand-built record, which reads back.
TEST_F(TVXEncryptedArchiveTest, Seal_FixedRandom_MatchesHandBuiltRecord) {
    // The fixed source supplies one run of bytes, iv first and salt after it. Sealing has to draw
    // them in that order, or the record will not match the fixture.
    Bytes random = kat.bytes("iv");
    Bytes salt = kat.bytes("salt");
    random.insert(random.end(), salt.begin(), salt.end());
    platform::RandomSource::setShared(std::make_shared<platform::FixedRandomSource>(random));
    auto sealed = TVXEncryptedArchive::seal(kat.bytes("cardRecordInner"), "Dictionary", kat.text("password"));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(*sealed, kat.bytes("cardRecordArchiveV2"));
}

// Hand-built records of versions 2.0, 2.5 and 1.0 read back; 3.0 reads as nothing.
TEST_F(TVXEncryptedArchiveTest, Reverse_HandBuiltVersions_ReadOrRefused) {
    for (const char* name : {"cardRecordArchiveV2", "cardRecordArchiveV25", "cardRecordArchiveV1"}) {
        SCOPED_TRACE(name);
        auto record = TVXCipherDictionaryTransformer::reverseTransformedValue(kat.bytes(name));
        ASSERT_TRUE(record);
        EXPECT_EQ(*record, cardRecord());
    }
    std::string error;
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(kat.bytes("cardRecordArchiveV3"), &error));
    EXPECT_NE(error.find("version"), std::string::npos);
}

// Two archives of one record differ in iv, salt and cypher, and both read back equal.
TEST_F(TVXEncryptedArchiveTest, Transform_Twice_DifferentRandomPartsSameRecord) {
    // No fixed source is installed here, so each call draws a fresh iv and salt. The different
    // salt also gives a different key.
    auto a = TVXCipherDictionaryTransformer::transformedValue(cardRecord());
    auto b = TVXCipherDictionaryTransformer::transformedValue(cardRecord());
    ASSERT_TRUE(a && b);
    auto ra = TVXEncryptedArchive::readRecord(*a);
    auto rb = TVXEncryptedArchive::readRecord(*b);
    ASSERT_TRUE(ra && rb);
    EXPECT_NE(ra->iv, rb->iv);
    EXPECT_NE(ra->salt, rb->salt);
    EXPECT_NE(ra->cypher, rb->cypher);
    EXPECT_EQ(ra->salt.size(), 8u);
    EXPECT_EQ(ra->version, 2.0f);
    EXPECT_EQ(*TVXCipherDictionaryTransformer::reverseTransformedValue(*a), cardRecord());
    EXPECT_EQ(*TVXCipherDictionaryTransformer::reverseTransformedValue(*b), cardRecord());
    // The card number is nowhere in the stored bytes.
    std::string stored(a->begin(), a->end());
    EXPECT_EQ(stored.find("4111111111111111"), std::string::npos);
}

// Another password, damaged data or another class name give nothing, never an exception.
TEST_F(TVXEncryptedArchiveTest, Reverse_WrongPasswordDamageOrClass_Nothing) {
    auto sealed = *TVXCipherDictionaryTransformer::transformedValue(cardRecord());
    TVXUtilities::setStorePassword(std::string("a different password"));
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(sealed));
    // The right password has to be back before the next checks; otherwise they would pass because
    // of the wrong password and prove nothing about damage.
    TVXUtilities::setStorePassword(kat.text("password"));

    Bytes damaged = sealed;
    // Flips a single bit in the middle byte of a copy.
    damaged[damaged.size() / 2] ^= 0x01;
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(damaged));
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(Bytes{}));
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(Bytes(100, 0x41)));

    // The payload and password are both valid here, so the class name recorded by the seal is the
    // only reason left for refusal.
    auto inner = *platform::KeyedArchive::archivedData(platform::Value(cardRecord()));
    auto otherClass = *TVXEncryptedArchive::seal(inner, "TVXTransaction", kat.text("password"));
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(otherClass));
}

// Without a store password nothing is written or read.
TEST_F(TVXEncryptedArchiveTest, NoStorePassword_BothWays_NothingWithError) {
    // Sealed while the password is still set, so that the last check fails for want of a password
    // and not of a valid archive.
    auto sealed = *TVXCipherDictionaryTransformer::transformedValue(cardRecord());
    TVXUtilities::setStorePassword(std::nullopt);
    std::string error;
    EXPECT_FALSE(TVXCipherDictionaryTransformer::transformedValue(cardRecord(), &error));
    EXPECT_NE(error.find("password"), std::string::npos);
    EXPECT_FALSE(TVXCipherDictionaryTransformer::reverseTransformedValue(sealed));
}
