/*
 * Checks that a transaction survives being sealed into an encrypted archive and read back, and
 * that unsuitable input gives nothing. An archive has two layers: an outer record with class name,
 * version, iv, salt and cypher, and an inner archive of the transaction that can be read only with
 * the store password. One helper rewrites the outer layer and another deciphers the inner one, so
 * a test can look at either alone. The password is shared state in TVXUtilities, which the fixture
 * sets before each test and some tests replace to match prepared records or to provoke a failure.
 */
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/CodedObject.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "StoreFixtures.h"
#include "support/KnownAnswers.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;

namespace {

class TVXCipherTransformerTest : public ::testing::Test {
protected:
    void SetUp() override { TVXUtilities::setStorePassword(std::string("store password")); }
    // Clears the password whatever the test last set it to, so a replacement such as the one from
    // the known-answer file does not reach the next test.
    void TearDown() override { TVXUtilities::setStorePassword(std::nullopt); }
};

// The same record with another version number, re-archived.
Bytes withVersion(const Bytes& archive, double version) {
    auto root = platform::KeyedArchive::unarchive(archive);
    // Works on a copy of the record and needs no password, since the version lies outside the
    // cypher. The iv, salt and cypher go back as they were, so a different result on reading can
    // come only from the version. The input must be a well-formed record whose root is a
    // dictionary.
    platform::Dictionary d = *root->ifDictionary();
    d.set("version", version);
    return *platform::KeyedArchive::archivedData(platform::Value(d));
}

// The inner archive of a record, deciphered under the current password.
Bytes innerOf(const Bytes& archive) {
    auto record = TVXEncryptedArchive::readRecord(archive);
    // Uses the password set at the time of the call, which must be the one the archive was sealed
    // under.
    return *TVXEncryptedArchive::open(*record, *TVXUtilities::storePassword());
}

}  // namespace

// Two archives of one transaction differ in iv, salt and cypher and both read back equal, every field included.
TEST_F(TVXCipherTransformerTest, RoundTrip_FullEmvSaleTwice_DifferentBytesEqualTransactions) {
    auto sale = storefixtures::fullEmvSale();
    // The same unchanged object is transformed twice under one password, so any difference between
    // the archives has to come from values made afresh for each sealing.
    auto a = TVXCipherTransformer::transformedValue(*sale);
    auto b = TVXCipherTransformer::transformedValue(*sale);
    ASSERT_TRUE(a && b);
    auto ra = TVXEncryptedArchive::readRecord(*a);
    auto rb = TVXEncryptedArchive::readRecord(*b);
    EXPECT_NE(ra->iv, rb->iv);
    EXPECT_NE(ra->salt, rb->salt);
    EXPECT_NE(ra->cypher, rb->cypher);
    EXPECT_EQ(ra->className, "TVXEmvTransaction");
    EXPECT_EQ(ra->version, 2.0f);

    for (const Bytes* archive : {&*a, &*b}) {
        auto restored = std::dynamic_pointer_cast<TVXEmvTransaction>(TVXCipherTransformer::reverseTransformedValue(*archive));
        ASSERT_TRUE(restored);
        // Compares everything that is coded, but a property missing from the coding would be
        // missing on both sides and go unnoticed. The checks below therefore read single values
        // back through their getters.
        EXPECT_TRUE(storefixtures::sameCoding(*sale, *restored));
        EXPECT_EQ(restored->internalID(), sale->internalID());
        EXPECT_EQ(restored->totalAmount()->decimalValue(), platform::Decimal::fromString("12.74"));
        EXPECT_EQ(restored->transactionType(), TVXTransactionType::SALE);
        EXPECT_EQ(restored->transactionTime(), sale->transactionTime());
        ASSERT_EQ(restored->taxItems().size(), 1u);
        EXPECT_EQ(restored->taxItems()[0]->rate()->decimalValue(), platform::Decimal::fromString("8.25"));
        // The rate alone could be read from any line item; the cast shows that the item came back
        // as a tax item.
        EXPECT_TRUE(std::dynamic_pointer_cast<TVXTaxLineItem>(restored->taxItems()[0]));
        ASSERT_TRUE(restored->cardReader());
        EXPECT_EQ(restored->cardReader()->name(), "Orrin ZR2");
        ASSERT_TRUE(restored->signature());
        // Both sides are dereferenced to compare the paths by content, as the restored path is a
        // different object.
        EXPECT_EQ(*restored->signature()->signaturePath(), *sale->signature()->signaturePath());
        EXPECT_EQ(restored->signature()->signaturePointsArray()[1]->move(), platform::Point(5.5, 1));
        EXPECT_EQ(restored->encryptedSwipe(), sale->encryptedSwipe());
        EXPECT_EQ(restored->applications(), sale->applications());
        ASSERT_TRUE(restored->gatewayResponse());
        EXPECT_EQ(restored->gatewayResponse()->uniqueRef(), "REF-77");
        EXPECT_EQ(restored->terminalResponse()->cryptogram(), "ABCDEF0123456789");
        ASSERT_TRUE(restored->terminalResponse()->detail());
        EXPECT_EQ(restored->terminalResponse()->detail()->message(), "APPROVED");
    }
}

// The card verification value is left out of the archive, so a restored transaction has none.
TEST_F(TVXCipherTransformerTest, Transform_CardWithCVV2_LeftOutOfArchive) {
    auto sale = storefixtures::fullEmvSale();
    // Without a value to begin with, its absence from the archive would prove nothing.
    ASSERT_EQ(sale->CVV2(), "987");
    auto archive = *TVXCipherTransformer::transformedValue(*sale);
    Bytes inner = innerOf(archive);
    std::string plain(inner.begin(), inner.end());
    EXPECT_EQ(plain.find("CVV2"), std::string::npos);
    // Guards the check above: finding another key as plain text shows that the inner archive was
    // deciphered and that key names can be searched for in it.
    EXPECT_NE(plain.find("cardNumber"), std::string::npos);
    auto restored = std::dynamic_pointer_cast<TVXCardTransaction>(TVXCipherTransformer::reverseTransformedValue(archive));
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->CVV2());
}

// Hand-built records (layout, key rules and cipher computed outside the kit) restore the transaction they hold.
TEST_F(TVXCipherTransformerTest, Reverse_HandBuiltTransactionRecords_Restored) {
    testsupport::KnownAnswers kat("store_cipher_kat.txt");
    // The prepared records were sealed under the password kept beside them in the file, so it has
    // to replace the fixture's before they are read.
    TVXUtilities::setStorePassword(kat.text("password"));
    for (const char* name : {"transactionArchiveV2", "transactionArchiveV1"}) {
        SCOPED_TRACE(name);
        auto restored = TVXCipherTransformer::reverseTransformedValue(kat.bytes(name));
        ASSERT_TRUE(restored);
        auto t = std::dynamic_pointer_cast<TVXTransaction>(restored);
        ASSERT_TRUE(t);
        // The cast above would also accept a subclass such as TVXEmvTransaction; the class name
        // pins down the exact class.
        EXPECT_EQ(t->instanceClassName(), "TVXTransaction");
        EXPECT_EQ(t->internalID(), "KAT-0001");
        EXPECT_EQ(t->transactionType(), TVXTransactionType::SALE);
        EXPECT_EQ(t->currency(), "USD");
        ASSERT_TRUE(t->subtotal());
        EXPECT_EQ(t->subtotal()->decimalValue(), platform::Decimal::fromString("10.5"));
    }
}

// Only the transaction family is restored: another record class, or an inner object not of the record's class, gives nothing.
TEST_F(TVXCipherTransformerTest, Reverse_ClassOutsideTableOrMismatch_Nothing) {
    testsupport::KnownAnswers kat("store_cipher_kat.txt");
    TVXUtilities::setStorePassword(kat.text("password"));
    std::string error;
    EXPECT_FALSE(TVXCipherTransformer::reverseTransformedValue(kat.bytes("transactionArchiveUnlisted"), &error));
    // Looking for the class name in the error ties the refusal to the class; a wrong password
    // would also give nothing.
    EXPECT_NE(error.find("NSObject"), std::string::npos);
    EXPECT_FALSE(TVXCipherTransformer::reverseTransformedValue(kat.bytes("transactionArchiveOtherClass")));

    // A listed record class whose inner archive holds an unlisted nested class.
    auto evil = platform::CodedObject::make(
        "TVXTransaction", platform::Dictionary{{"gatewayResponse", platform::CodedObject::make("Evil", {})}});
    // Sealed under the current password, with a record class that matches the inner object, so the
    // nested class is the only thing left to refuse.
    auto sealed = TVXEncryptedArchive::seal(*platform::KeyedArchive::archivedData(platform::Value(evil)),
                                            "TVXTransaction", kat.text("password"));
    EXPECT_FALSE(TVXCipherTransformer::reverseTransformedValue(*sealed));
}

// Version 3.0 reads as nothing, reported at error level; 2.5 reads with the PBKDF2 key; another password gives nothing.
TEST_F(TVXCipherTransformerTest, Reverse_VersionsAndPassword_AsTheRulesSay) {
    auto sale = storefixtures::fullEmvSale();
    auto archive = *TVXCipherTransformer::transformedValue(*sale);
    auto log = std::make_shared<platform::CapturingLogDestination>();
    // Listens during a single call, because exactly one message is expected; the calls further
    // down may log without upsetting that count.
    platform::Log::addDestination(log, platform::LogLevel::Error);
    EXPECT_FALSE(TVXCipherTransformer::reverseTransformedValue(withVersion(archive, 3.0)));
    platform::Log::removeDestination(log);
    ASSERT_EQ(log->messages().size(), 1u);
    EXPECT_NE(log->messages()[0].message.find("unsupported archive version"), std::string::npos);
    EXPECT_EQ(log->messages()[0].function, "-[TVXCipherTransformer reverseTransformedValue:]");
    // The cypher was made for version 2.0 and only the number was changed, so it can be deciphered
    // only if 2.5 derives the same key as 2.0.
    auto restored = TVXCipherTransformer::reverseTransformedValue(withVersion(archive, 2.5));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(storefixtures::sameCoding(*sale, *restored));

    // The archive is intact and was readable under the first password, so the key is all that
    // differs here.
    TVXUtilities::setStorePassword(std::string("another password"));
    EXPECT_FALSE(TVXCipherTransformer::reverseTransformedValue(archive));
}

// Nothing is written for an object outside the transaction family or without a store password.
TEST_F(TVXCipherTransformerTest, Transform_UnlistedClassOrNoPassword_NothingWithError) {
    std::string error;
    // The password is still set, so the refusal is due to the class: a gateway response is coded
    // as part of a sale but not accepted as the outermost object.
    EXPECT_FALSE(TVXCipherTransformer::transformedValue(TVXGatewayResponse(), &error));
    EXPECT_FALSE(error.empty());
    TVXUtilities::setStorePassword(std::nullopt);
    // Emptied so that text left by the first refusal cannot satisfy the check for "password"
    // below.
    error.clear();
    // The reverse of the first case: the class is accepted and only the password is lacking.
    EXPECT_FALSE(TVXCipherTransformer::transformedValue(*storefixtures::fullEmvSale(), &error));
    EXPECT_NE(error.find("password"), std::string::npos);
}
