/*
 * Turns a list reply into summary records, a count and a summary value, replacing what an earlier
 * read left.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionList.h"

#include <cmath>

namespace trovix {

void GDRLTransactionList::deserialize(const platform::Value& json) {
    transactionSummary_.clear();
    if (const platform::Value* list = findKey(json, "transactionSummary")) {
        if (const auto* array = list->ifArray()) {
            transactionSummary_.reserve(array->size());
            for (const platform::Value& element : *array) {
                // Each element gets a summary, even one that is not an object, so the list is as
                // long as the array and positions match.
                auto summary = std::make_shared<GDRLTransactionSummary>();
                summary->deserialize(element);
                transactionSummary_.push_back(std::move(summary));
            }
        }
    }
    totalCoumt_ = 0;
    if (const auto count = readKey(json, "totalCoumt")) {
        if (const auto whole = count->toSigned()) {
            totalCoumt_ = *whole;
        } else if (const auto* d = count->ifDouble(); d && std::isfinite(*d) && std::fabs(*d) < 9.2e18) {
            // The bound lies just under the 64-bit limit of about 9.223e18, since casting a larger
            // double is undefined. 12.7 becomes 12, while 1e19 or a NaN leaves the count at 0.
            totalCoumt_ = static_cast<std::int64_t>(*d);
        }
    }
    totalSummary_ = readKey(json, "totalSummary");
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
