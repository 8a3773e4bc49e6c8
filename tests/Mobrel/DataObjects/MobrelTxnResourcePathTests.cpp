// The transaction records and those they refer to take their paths from the
// one path table.
#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelPlan.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/DataObjects/MobrelTxnData.h"

#include <gtest/gtest.h>

#include <string>

namespace mobrel {
namespace {

std::string tablePath(std::string_view recordType) {
    for (const auto& row : kMobrelResourcePaths)
        if (row.recordType == recordType) return std::string(row.methodPath);
    return "(not in the table)";
}

// Each record's path, empty or made by id, is its row of the table.
TEST(MobrelTxnResourcePaths, MethodPath_EachRecord_MatchesTable) {
    EXPECT_EQ(MobrelTxn().methodPath(), tablePath("MobrelTxn"));
    EXPECT_EQ(MobrelTxn("t1").methodPath(), tablePath("MobrelTxn"));
    EXPECT_EQ(MobrelPayment().methodPath(), tablePath("MobrelPayment"));
    EXPECT_EQ(MobrelChargeback("c1").methodPath(), tablePath("MobrelChargeback"));
    EXPECT_EQ(MobrelPlan().methodPath(), tablePath("MobrelPlan"));
    EXPECT_EQ(MobrelSubscription().methodPath(), tablePath("MobrelSubscription"));
    EXPECT_EQ(MobrelBatch().methodPath(), tablePath("MobrelBatch"));
    EXPECT_EQ(MobrelTxnData().methodPath(), tablePath("MobrelTxnData"));
}

}  // namespace
}  // namespace mobrel
