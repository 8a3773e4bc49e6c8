// The field check of a request and the copies of a sale into its swiped and
// EMV forms.
#include "Nebrik/common/src/CoreUtil.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/rest-connector-gd/src/CoreErrorType.h"
#include "Platform/Records/KeyValueObject.h"

#include <algorithm>

namespace trovix {

namespace {

// Sets the flag, the number and the name together, so a failed result carries all three.
Validator failure(const std::string& name, CoreErrorType type) {
    Validator v;
    v.setIsError(true);
    v.setErrorType(type);
    v.setMissingField(name);
    return v;
}

// True for an empty text as well, so callers must check the length themselves. The plain range
// test doesn't depend on the locale.
bool isDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Names the properties that must be present and not empty; validateFields lets the others be
// absent.
bool CoreUtil::checkThisProperties(const std::string& name) {
    return name == "amount" || name == "encryptedTrackData";
}

// Walks the properties in the order of the request's class description and returns at the first
// failure, so one call reports one fault even if several fields are wrong.
Validator CoreUtil::validateFields(const platform::KeyValueObject& request) const {
    for (const auto& property : request.classDescription().properties()) {
        const std::string& name = property.name;
        // Logs the name without the value, which may be a card security code.
        CoreLogger::singleton().log("validateFields: " + name);
        const platform::Value value = property.get(request);
        const std::string* text = value.ifText();
        const bool absent = value.isNull();
        // This test must precede the skip of absent values, or a missing required field would
        // pass.
        if ((absent || (text && text->empty())) && checkThisProperties(name)) {
            return failure(name, kCoreErrorTypeMissingField);
        }
        // An absent optional property passes, but an empty one goes on: an empty cardCvv fails the
        // length test below.
        if (absent) continue;
        if (text && text->find('\n') != std::string::npos) return failure(name, kCoreErrorTypeLineFeedInField);
        if (name == "cardCvv") {
            // Three or four digits pass, so "123" is accepted and "12a" is not; a value that isn't
            // text fails too.
            const bool ok = text && (text->size() == 3 || text->size() == 4) && isDigits(*text);
            if (!ok) return failure(name, kCoreErrorTypeInvalidCardSecurityCode);
        }
        if (name == "orderId") {
            // Both limits are inclusive and count bytes, so 3 and 24 pass; the characters
            // themselves aren't restricted here.
            const bool ok = text && text->size() >= 3 && text->size() <= 24;
            if (!ok) return failure(name, kCoreErrorTypeInvalidOrderIdLength);
        }
    }
    return Validator();
}

// Amount and order id go in through the constructor because parseFromCoreSale doesn't copy them.
// The new object gets no track data here.
std::shared_ptr<CoreSaleTrack> CoreUtil::retrieveTrackFromCoreSale(const CoreSale& sale) const {
    auto track = std::make_shared<CoreSaleTrack>(sale.amount(), sale.orderId());
    parseFromCoreSale(sale, *track);
    return track;
}

// Built the same way as the track form; the source sale isn't changed and the caller gets a new
// object without EMV data of its own.
std::shared_ptr<CoreSaleEmv> CoreUtil::retrieveEmvFromCoreSale(const CoreSale& sale) const {
    auto emv = std::make_shared<CoreSaleEmv>(sale.amount(), sale.orderId());
    parseFromCoreSale(sale, *emv);
    return emv;
}

// Both copies rely on this one list: a field added to CoreSale is lost from the swiped and EMV
// forms until it has a line here. Values absent in the source are passed on too and replace what
// the target had.
void CoreUtil::parseFromCoreSale(const CoreSale& source, CoreSale& target) {
    target.setCardType(source.cardType());
    target.setTip(source.tip());
    target.setTax(source.tax());
    target.setAutoReady(source.autoReady());
    target.setSignature(source.signature());
    target.setTransactionInputMethod(source.transactionInputMethod());
    target.setFallback(source.fallback());
    target.setDeviceType(source.deviceType());
    target.setDebitAccountType(source.debitAccountType());
    target.setSignatureCollection(source.signatureCollection());
    target.setCardHolderName(source.cardHolderName());
    target.setTransactionType(source.transactionType());
    target.setEncryptedPinBlock(source.encryptedPinBlock());
    target.setPinBlockKsn(source.pinBlockKsn());
    target.setCoreSecureCard(source.coreSecureCard());
    target.setSaleRequestType(source.saleRequestType());
    target.setTerminalCategory(source.terminalCategory());
    target.setFallbackReason(source.fallbackReason());
    target.setDeviceFirmwareVersion(source.deviceFirmwareVersion());
    target.setSerial(source.serial());
}

}  // namespace trovix
