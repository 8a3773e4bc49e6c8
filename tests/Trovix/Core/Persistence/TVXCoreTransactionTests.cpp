/*
 * Checks the attribute table and the row that stores values under its names. Rows here are built
 * in memory without a store. The key interface and the typed accessors work on the same stored
 * values, so several tests write through one and read through the other.
 */
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"

#include <gtest/gtest.h>

using namespace trovix;

// The entity has the 63 attributes, each found by its own name; other names are none.
TEST(TVXCoreTransactionAttributes, All_63Attributes_FoundByName) {
    const auto& all = TVXCoreTransactionAttributes::all();
    EXPECT_EQ(all.size(), 63u);
    for (const auto& a : all) {
        auto found = TVXCoreTransactionAttributes::named(a.name);
        ASSERT_TRUE(found) << a.name;
        EXPECT_EQ(found->type, a.type);
    }
    EXPECT_EQ(std::string(TVXCoreTransactionAttributes::cvv2()), "cvv2");
    EXPECT_EQ(TVXCoreTransactionAttributes::named("cardNumber")->type, TVXCoreTransactionAttributes::Type::CipherText);
    EXPECT_EQ(TVXCoreTransactionAttributes::named("encryptedSwipe")->type,
              TVXCoreTransactionAttributes::Type::CipherDictionary);
    // Names match by exact case, so CVV2 misses although cvv2 exists.
    for (const char* name : {"CVV2", "approved", "", "internalid"}) EXPECT_FALSE(TVXCoreTransactionAttributes::named(name));
}

// Unknown keys and values of the wrong kind are ignored; unknown keys read as nil.
TEST(TVXCoreTransaction, SetValueForKey_UnknownKeyOrWrongKind_Ignored) {
    TVXCoreTransaction row;
    row.setValueForKey(platform::Value("x"), "noSuchAttribute");
    EXPECT_TRUE(row.valueForKey("noSuchAttribute").isNull());
    // A number given to a text attribute is dropped, not converted to the text 42.
    row.setValueForKey(platform::Value(42), "notes");
    EXPECT_TRUE(row.valueForKey("notes").isNull());
    // Text is accepted for a decimal attribute and parsed, so 12.340 equals 12.34.
    row.setValueForKey(platform::Value("12.340"), "tip");
    EXPECT_EQ(row.decimalForKey("tip"), platform::Decimal::fromString("12.34"));
    row.setValueForKey(platform::Value(platform::Date(5)), "createdDate");
    EXPECT_EQ(row.createdDate(), platform::Date(5));
    // Null does not count as a wrong kind: it clears the date stored just before.
    row.setValueForKey(platform::Value(), "createdDate");
    EXPECT_FALSE(row.createdDate());
    EXPECT_TRUE(row.objectID().isTemporaryID());
}

// The scalar views read the number attributes as 16-bit values and give the SDK's types.
TEST(TVXCoreTransaction, ScalarViews_NumberAttributes_TypedBothWays) {
    TVXCoreTransaction row;
    EXPECT_EQ(row.currentStatusValue(), TVXTransactionStatus::UNKNOWN);
    EXPECT_FALSE(row.isApprovedValue());
    row.setValueForKey(platform::Value(9u), "pendingStatus");
    EXPECT_EQ(row.pendingStatusValue(), TVXTransactionStatus::CANCELLED);
    row.setTransactionTypeValue(TVXTransactionType::REFUND);
    EXPECT_EQ(row.valueForKey("transactionType").toSigned(), 5);
    row.setApprovalStatusValue(-3);
    EXPECT_EQ(row.approvalStatusValue(), -3);
    // 70000 does not fit in 16 bits; the view gives the wrapped value, 70000 - 65536 = 4464.
    row.setValueForKey(platform::Value(70000), "approvalStatus");
    EXPECT_EQ(row.approvalStatusValue(), static_cast<std::int16_t>(70000));
    row.setIsApprovedValue(true);
    EXPECT_TRUE(row.isApprovedValue());
    row.setLatitudeValue(52.5f);
    EXPECT_EQ(row.latitudeValue(), 52.5f);
    // The stored double is narrowed to float on reading, so the result equals 0.1f.
    row.setValueForKey(platform::Value(0.1), "longitude");
    EXPECT_EQ(row.longitudeValue(), 0.1f);
}
