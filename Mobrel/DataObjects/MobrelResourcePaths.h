// The platform resources and their paths: one constant table, which every
// resource type takes its `methodPath` from (`methodPathOf` fails to compile
// for a type the table does not name).
#pragma once

#include <array>
#include <stdexcept>
#include <string_view>

namespace mobrel {

struct MobrelResourcePath {
    std::string_view recordType;
    std::string_view methodPath;
};

inline constexpr std::array<MobrelResourcePath, 16> kMobrelResourcePaths{{
    {"MobrelTxn", "/txns"},
    {"MobrelPayment", "/INVALID"},
    {"MobrelChargeback", "/chargebacks"},
    {"MobrelMerchant", "/merchants"},
    {"MobrelEntity", "/entities"},
    {"MobrelFund", "/funds"},
    {"MobrelAccount", "/accounts"},
    {"MobrelLogin", "/logins"},
    {"MobrelSession", "/sessions"},
    {"MobrelCustomer", "/customers"},
    {"MobrelPlan", "/plans"},
    {"MobrelSubscription", "/subscriptions"},
    {"MobrelBatch", "/batches"},
    {"MobrelMember", "/members"},
    {"MobrelTxnData", "/txnDatas"},
    {"MobrelSampleModelObject", "/"},
}};

consteval std::string_view methodPathOf(std::string_view recordType) {
    for (const auto& row : kMobrelResourcePaths)
        if (row.recordType == recordType) return row.methodPath;
    throw std::logic_error("no such resource");  // not a constant: compiling fails
}

}  // namespace mobrel
