#include "Trovix/Core/Persistence/TVXObjectMapperService.h"

#include "Platform/Records/KeyValueObject.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"

#include <set>

namespace trovix {

namespace {

bool isAmountKey(const std::string& key) {
    static const std::set<std::string> keys = {"approvedAmount", "totalAmount", "subtotal", "tip", "fee", "tax"};
    return keys.count(key) != 0;
}

}  // namespace

platform::Dictionary TVXObjectMapperService::keyedRepresentation(const TVXTransaction& transaction) {
    platform::Dictionary out;
    const auto& notCoded = TVXKeyedCoding::transactionPropertiesNotCoded();
    for (const auto* p : transaction.classDescription().allProperties()) {
        if (!p->type.isCodable() || !p->get || notCoded.count(p->name)) continue;
        platform::Value v = p->get(transaction);
        if (!v.isNull()) out.set(p->name, std::move(v));
    }
    return out;
}

bool TVXObjectMapperService::mapTransaction(TVXCoreTransaction& row, const TVXTransaction& transaction,
                                            std::string* error) {
    for (const auto& [key, value] : keyedRepresentation(transaction)) {
        // The card verification value is never stored (the property is
        // `CVV2`, so it cannot reach the column by name either).
        if (key == TVXCoreTransactionAttributes::cvv2()) continue;
        if (key == TVXCoreTransactionAttributes::cardReader()) {
            // The column holds the reader model's display name, read through
            // the reader's own read-only "name" property, so the store needs
            // no reader class.
            if (auto reader = value.objectAs<platform::KeyValueObject>()) {
                platform::Value name = reader->valueForKey("name");
                if (name.ifText()) row.setValueForKey(name, key);
            }
            continue;
        }
        if (isAmountKey(key)) {
            if (auto amount = value.objectAs<TVXAmount>()) {
                row.setValueForKey(platform::Value(amount->decimalValue().toString()), key);
            }
            continue;
        }
        // Keys that name no attribute, and values of a kind the attribute
        // cannot hold, are ignored by the row.
        row.setValueForKey(value, key);
    }
    auto archive = TVXCipherTransformer::transformedValue(transaction, error);
    if (!archive) return false;
    row.setTransactionArchive(std::move(*archive));
    return true;
}

std::shared_ptr<TVXTransaction> TVXObjectMapperService::createTransactionDtoWithTransaction(
    const std::shared_ptr<TVXCoreTransaction>& row) {
    return row ? row->transaction() : nullptr;
}

}  // namespace trovix
