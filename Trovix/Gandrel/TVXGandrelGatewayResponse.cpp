/*
 * Turns an SDK response into the fields the rest of the program reads. The constructor keeps the
 * response object in the base class, converts it to a JSON dictionary by its concrete type and
 * feeds each entry through setValueForKey, which handles the specially mapped keys and leaves the
 * others to the base class. Approval is then judged from the resulting code, while the reader's
 * payload is made from the kept object and not from the copied fields.
 */
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"

#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Gandrel/TVXGandrelTerminalConfigurationManager.h"

namespace trovix {

using platform::Value;

TVXGandrelGatewayResponse::TVXGandrelGatewayResponse(std::shared_ptr<CoreResponse> response)
    : TVXGatewayResponse(response ? Value(response) : Value()) {
    if (!response) return;
    platform::Dictionary json;
    // The specific types are tried first, because the base conversion in the last branch would
    // accept a sale or refund too.
    if (auto sale = std::dynamic_pointer_cast<CoreSaleResponse>(response)) {
        json = CoreSaleResponse::getAsJsonObject(*sale);
    } else if (auto refund = std::dynamic_pointer_cast<CoreRefundResponse>(response)) {
        json = CoreRefundResponse::getAsJsonObject(*refund);
    } else {
        CoreResponse::getAsJsonObject(*response, json);
    }
    // During construction this call resolves to this class's setValueForKey; an override in a
    // derived class would not be reached.
    for (const auto& [key, value] : json) setValueForKey(value, key);
}

bool TVXGandrelGatewayResponse::setValueForKey(const Value& value, const std::string& key) {
    const std::string* text = value.ifText();
    const Text asText = text ? Text(*text) : std::nullopt;
    if (key == "currency") {
        // A value that is no number is looked up as currency 0.
        const auto number = value.toSigned();
        setCurrency(TVXGandrelTerminalConfigurationManager::currencyFromEnum(number ? static_cast<int>(*number) : 0));
        return true;
    }
    if (key == "expiryDate") {
        // "1227" gives month "12" and year "27"; the whole text is kept as well.
        if (asText && asText->size() >= 2) {
            setCardExpiryMonth(asText->substr(0, 2));
            setCardExpiryYear(asText->substr(2));
        }
        setExpiryDate(asText);
        return true;
    }
    if (key == "cardNumber") {
        setMaskedPAN(asText);
        setCardNumber(asText);
        return true;
    }
    if (key == "dateTime") {
        setTransactionTime(NSDateHelper::dateFromStringWithYMDFormat(value));
        return true;
    }
    if (key == "description") {
        setStatusDescription(asText);
        return true;
    }
    // The response object itself is set at construction, never from an entry.
    if (key == "transactionResponse" || key == "coreResponse") return false;
    return TVXGatewayResponse::setValueForKey(value, key);
}

// Does nothing, so a key that arrives here is dropped without an error.
void TVXGandrelGatewayResponse::setValueForUndefinedKey(const Value&, const std::string&) {}

bool TVXGandrelGatewayResponse::isApproved() const {
    // Must come first, since the next line dereferences the optional code.
    if (NSStringHelper::isEmptyOrNull(code())) return false;
    return NSStringHelper::equalsIgnoringCase(*code(), "A");
}

TVXEmvPayload TVXGandrelGatewayResponse::getEmvPayload() const {
    auto sale = transactionResponse().objectAs<CoreSaleResponse>();
    if (!sale) return "";
    return CoreUtil::singleton().convertToTLV(*sale, false);
}

std::shared_ptr<CoreResponse> TVXGandrelGatewayResponse::coreResponse() const {
    return transactionResponse().objectAs<CoreResponse>();
}

void TVXGandrelGatewayResponse::setCoreResponse(std::shared_ptr<CoreResponse> response) {
    // Passing null clears the kept response.
    setTransactionResponse(response ? Value(std::move(response)) : Value());
}

const platform::ClassDescription& TVXGandrelGatewayResponse::describedClass() {
    using R = TVXGandrelGatewayResponse;
    // Built once, on first use, and shared by all instances.
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TVXGandrelGatewayResponse", NSObjectHelper::kSDKLibrary,
                                   &TVXGatewayResponse::describedClass())
            .property("coreResponse", &R::coreResponse, &R::setCoreResponse, "CoreResponse")
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace trovix
