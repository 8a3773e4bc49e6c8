/*
 * Checks the block cipher routine and the byte and text forms built over it. Stored known answers
 * fix the exact output, round trips cover a range of lengths, and bad inputs must raise a
 * TVXCipherException with a given name. Key material of 32 bytes is used directly and the other
 * keys are hashed first, so the expected results depend on key length. The wrapper forms are
 * compared with the same stored answers as the routine, which ties them to one key, IV and padding
 * behaviour.
 */
#include "Trovix/Core/Categories/NSDataEncryption.h"
#include "Trovix/Core/Categories/NSStringEncryption.h"
#include "Trovix/Core/Categories/TVXCipher.h"
#include "Trovix/Core/Categories/TVXCipherException.h"

#include "support/KnownAnswers.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;

namespace {

// Runs the body and gives the name of the failure it raised, or "" if it returned normally.
// Another exception type is not caught here and fails the test.
std::string raisedName(const std::function<void()>& body) {
    try {
        body();
    } catch (const TVXCipherException& e) {
        return e.name();
    }
    return "";
}

}  // namespace

// The routine's output for a hand-computed case: SHA-256 of the key material, zero IV, PKCS#7.
TEST(TVXCipher, Cipher_KnownAnswer_MatchesFixture) {
    testsupport::KnownAnswers kat("store_cipher_kat.txt");
    EXPECT_EQ(TVXCipher::sha256(kat.bytes("password")), kat.bytes("stringKey"));
    EXPECT_EQ(*TVXCipher::cipher(kat.bytes("password"), kat.bytes("stringText"), std::nullopt, TVXCipher::kEncrypt, true),
              kat.bytes("stringCypher"));
    // Turning padding off works only because the stored text is a whole number of 16-byte blocks;
    // other lengths raise the alignment failure.
    EXPECT_EQ(*TVXCipher::cipher(kat.bytes("password"), kat.bytes("stringText"), std::nullopt, TVXCipher::kEncrypt,
                                 false),
              kat.bytes("stringCypherUnpadded"));
    EXPECT_EQ(*TVXCipher::cipher(kat.bytes("password"), kat.bytes("stringCypher"), std::nullopt, TVXCipher::kDecrypt,
                                 true),
              kat.bytes("stringText"));
    // 32 bytes of key material are the key itself, not hashed.
    EXPECT_EQ(*TVXCipher::cipher(kat.bytes("password32"), kat.bytes("stringText"), std::nullopt, TVXCipher::kEncrypt,
                                 true),
              kat.bytes("stringCypherPassword32"));
}

// Output sizes with padding: 16 x (n div 16 + 1); a given output buffer receives the result.
TEST(TVXCipher, Cipher_PaddedLengths_WholeBlocksPlusOne) {
    Bytes key{1, 2, 3};
    for (std::size_t n : {0u, 1u, 5u, 15u, 16u, 17u, 32u}) {
        SCOPED_TRACE(n);
        // The buffer starts with three filler bytes, so equality with the result proves that it is
        // resized and overwritten, not appended to.
        Bytes out(3, 0xEE);
        auto c = TVXCipher::cipher(key, Bytes(n, 'a'), std::nullopt, TVXCipher::kEncrypt, true, &out);
        ASSERT_TRUE(c);
        // Padding adds at least one byte: 15 bytes give 16, but 16 bytes need a further block and
        // give 32, and empty input gives 16.
        EXPECT_EQ(c->size(), 16 * (n / 16 + 1));
        EXPECT_EQ(out, *c);
        EXPECT_EQ(*TVXCipher::cipher(key, *c, std::nullopt, TVXCipher::kDecrypt, true), Bytes(n, 'a'));
    }
}

// Each named failure of the routine, by the input that provokes it.
TEST(TVXCipher, Cipher_BadInput_RaisesNamedFailure) {
    Bytes key{9};
    // A valid 32-byte ciphertext, reused below so that only the key or the IV is at fault.
    Bytes good = *TVXCipher::cipher(key, Bytes(20, 'x'), std::nullopt, TVXCipher::kEncrypt, true);
    EXPECT_EQ(raisedName([&] { TVXCipher::cipher(key, Bytes(15, 0), std::nullopt, TVXCipher::kDecrypt, false); }),
              "InputAlignmentException");
    EXPECT_EQ(raisedName([&] { TVXCipher::cipher(key, Bytes(17, 0), std::nullopt, TVXCipher::kEncrypt, false); }),
              "InputAlignmentException");
    // Padding does not relax the rule for decryption: 33 bytes cannot be whole blocks of
    // ciphertext.
    EXPECT_EQ(raisedName([&] { TVXCipher::cipher(key, Bytes(33, 0), std::nullopt, TVXCipher::kDecrypt, true); }),
              "InputAlignmentException");
    // A wrong key is noticed only through bad padding in the last block. Changing these keys or
    // the text could, by chance, yield valid padding and no failure.
    EXPECT_EQ(raisedName([&] { TVXCipher::cipher(Bytes{8}, good, std::nullopt, TVXCipher::kDecrypt, true); }),
              "DecryptionException.");
    // Zero bytes pass as aligned, but padded ciphertext has at least one block, so the failure is
    // about decryption and not alignment.
    EXPECT_EQ(raisedName([&] { TVXCipher::cipher(key, Bytes{}, std::nullopt, TVXCipher::kDecrypt, true); }),
              "DecryptionException.");
    // The IV must fill one 16-byte block; here it has 8 bytes.
    EXPECT_EQ(raisedName([&] { TVXCipher::cipher(key, good, Bytes(8, 0), TVXCipher::kDecrypt, true); }),
              "IllegalParameterValueException");

    // Builds the exception from a status code alone. Names and reasons are compared as exact text,
    // including spelling, final dots and trailing spaces.
    auto alignment = TVXCipherException::forStatus(TVXCipherException::kAlignmentError);
    EXPECT_EQ(alignment.reason(), "Input size was not aligned properly. ");
    EXPECT_EQ(TVXCipherException::forStatus(-4301).name(), "InsufficentBufferException");
    EXPECT_EQ(TVXCipherException::forStatus(-4302).name(), "MemoryAllocationFailure.");
    EXPECT_EQ(TVXCipherException::forStatus(-4305).reason(), "Function not implemented for the current algorithm.");
}

// The data and text forms are the routine under their key rules; an IV given is used.
TEST(NSDataEncryption, Forms_AgreeWithRoutineAndUseGivenIV) {
    testsupport::KnownAnswers kat("store_cipher_kat.txt");
    const std::string password = kat.text("password");
    const Bytes text = kat.bytes("stringText");
    // The password as text and as bytes comes from the same entry, so both forms must reach the
    // same key.
    EXPECT_EQ(*NSDataEncryption::encryptWithString(text, password), kat.bytes("stringCypher"));
    EXPECT_EQ(*NSDataEncryption::encrypt(text, kat.bytes("password")), kat.bytes("stringCypher"));
    EXPECT_EQ(*NSDataEncryption::encryptWithPadding(text, kat.bytes("password"), false), kat.bytes("stringCypherUnpadded"));
    EXPECT_EQ(*NSDataEncryption::decryptWithString(kat.bytes("stringCypher"), password), text);
    EXPECT_EQ(*NSStringEncryption::encrypt(kat.text("stringText"), password), kat.bytes("stringCypher"));
    EXPECT_EQ(*NSStringEncryption::encryptWithPadding(kat.text("stringText"), password, false),
              kat.bytes("stringCypherUnpadded"));

    Bytes iv(16, 0x42);
    auto withIV = NSDataEncryption::encryptWithInitial(text, kat.bytes("password"), iv);
    ASSERT_TRUE(withIV);
    // Key and text are unchanged, so a different result shows that the given IV was used and not
    // the default.
    EXPECT_NE(*withIV, kat.bytes("stringCypher"));
    EXPECT_EQ(*NSDataEncryption::decryptWithInitialAndPadding(*withIV, kat.bytes("password"), iv, true), text);
    EXPECT_EQ(*NSStringEncryption::encryptWithInitialAndPadding(kat.text("stringText"), password, iv, true), *withIV);
    // Three bytes are not a whole block, so the text form must pass on the routine's alignment
    // failure.
    EXPECT_EQ(raisedName([&] { NSStringEncryption::decryptWithPadding("abc", password, false); }),
              "InputAlignmentException");
}
