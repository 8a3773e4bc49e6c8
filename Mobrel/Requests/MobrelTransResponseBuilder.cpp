/*
 * Copies one platform transaction into a new response object, field by field. Members that need no
 * conversion go straight from getter to setter, and the rest pass through the small helpers in the
 * unnamed namespace, which turn numbers, flags, dates, enumerations and linked records into
 * optional text. The helpers share one rule: an absent input gives an absent output, never an
 * empty or default text. The payment details are gathered last into an object of their own. No
 * state is kept between calls.
 */
#include "Mobrel/Requests/MobrelTransResponseBuilder.h"

#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxn.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace mobrel {
namespace {

using Text = std::optional<std::string>;

// Zero and absent stay apart: 0 gives "0", no value gives nothing. The integer is written as it
// is, without scaling or a decimal point, so 1999 gives "1999".
Text number(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

// Keeps three states: true, false and absent. A member that should read "false" when absent needs
// its own default, as `allowPartial` has in `fromTransaction`.
Text flag(const std::optional<bool>& value) {
    if (!value) return std::nullopt;
    return *value ? "true" : "false";
}

// Proleptic Gregorian, UTC, whole seconds (a fraction is dropped).
Text date(const std::optional<platform::Date>& value) {
    if (!value) return std::nullopt;
    // Rounds down rather than towards zero, so a time before 1970 stays in the second it belongs
    // to: -0.5 becomes -1 (1969-12-31 23:59:59), where truncation would give 1970-01-01 00:00:00.
    const double seconds = std::floor(value->timeIntervalSince1970());
    // Must come before the cast below, because converting a double that is not finite or does not
    // fit the integer type is undefined. The largest value let through prints as 9999-12-31
    // 23:59:59, which keeps the year to four digits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 253402300799.0) return std::nullopt;
    using namespace std::chrono;
    const sys_seconds point{std::chrono::seconds(static_cast<std::int64_t>(seconds))};
    // Flooring to the day keeps the remainder between 0 and 86399 seconds for dates before 1970
    // too: second -1 falls on day -1 with 86399 seconds left, which is 23:59:59.
    const auto day = floor<days>(point);
    const year_month_day ymd{day};
    const hh_mm_ss time{point - day};
    // The usual text takes 25 characters and the terminator. The offset is a literal, which is
    // right only because the fields above are computed in UTC.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d +0000", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    // The array is copied into the returned string, so nothing points at the local buffer
    // afterwards.
    return text;
}

// Works for any record type with an `id()`. Calling it needs the complete type, so a new kind of
// link needs its data object header included above.
template <class Reference>
Text reference(const std::shared_ptr<Reference>& record) {
    if (!record) return std::nullopt;
    return record->id();
}

// The texts repeat the enumerators letter for letter, uneven capitals included
// ("echeckSaleTransaction" but "eCheckRefundTransaction"). They are separate literals, so renaming
// an enumerator leaves the output unchanged until its text is edited too.
Text typeName(const std::optional<MobrelTxnType>& type) {
    if (!type) return std::nullopt;
    switch (*type) {
        case MobrelTxnType::saleTransaction: return "saleTransaction";
        case MobrelTxnType::authTransaction: return "authTransaction";
        case MobrelTxnType::captureTransaction: return "captureTransaction";
        case MobrelTxnType::reverseAuthorization: return "reverseAuthorization";
        case MobrelTxnType::refundTransaction: return "refundTransaction";
        case MobrelTxnType::echeckSaleTransaction: return "echeckSaleTransaction";
        case MobrelTxnType::eCheckRefundTransaction: return "eCheckRefundTransaction";
        case MobrelTxnType::echeckPreSaleTransaction: return "echeckPreSaleTransaction";
        case MobrelTxnType::echeckPreRefundTransaction: return "echeckPreRefundTransaction";
        case MobrelTxnType::echeckRedepositTransaction: return "echeckRedepositTransaction";
        case MobrelTxnType::echeckAccountVerificationTransaction: return "echeckAccountVerificationTransaction";
    }
    // Reached only by a value that matches no case above. With no `default` in the switch,
    // compilers that check enum switches can warn about an enumerator added without a text.
    return std::nullopt;
}

Text originName(const std::optional<MobrelTxnOrigin>& origin) {
    if (!origin) return std::nullopt;
    switch (*origin) {
        case MobrelTxnOrigin::creditCardTerminal: return "creditCardTerminal";
        case MobrelTxnOrigin::eCommerceSystem: return "eCommerceSystem";
        case MobrelTxnOrigin::mailOrderOrTelephoneOrder: return "mailOrderOrTelephoneOrder";
        case MobrelTxnOrigin::applePay: return "applePay";
        case MobrelTxnOrigin::txn3DSecureAuthorized: return "txn3DSecureAuthorized";
        case MobrelTxnOrigin::txn3DSecure: return "txn3DSecure";
        case MobrelTxnOrigin::recurringTxnOnCard: return "recurringTxnOnCard";
        case MobrelTxnOrigin::corvel: return "corvel";
    }
    return std::nullopt;
}

// An absent status stays absent and is not reported as "pending".
Text statusName(const std::optional<MobrelTxnStatus>& status) {
    if (!status) return std::nullopt;
    switch (*status) {
        case MobrelTxnStatus::pending: return "pending";
        case MobrelTxnStatus::approved: return "approved";
        case MobrelTxnStatus::failed: return "failed";
        case MobrelTxnStatus::captured: return "captured";
        case MobrelTxnStatus::settled: return "settled";
        case MobrelTxnStatus::returned: return "returned";
    }
    return std::nullopt;
}

// "notReserved" is a value the transaction carries; a transaction without the member gives nothing
// instead.
Text reservedName(const std::optional<MobrelTxnReserved>& reserved) {
    if (!reserved) return std::nullopt;
    switch (*reserved) {
        case MobrelTxnReserved::notReserved: return "notReserved";
        case MobrelTxnReserved::blockCapture: return "blockCapture";
        case MobrelTxnReserved::manualOverride: return "manualOverride";
        case MobrelTxnReserved::moveIntoReserve: return "moveIntoReserve";
    }
    return std::nullopt;
}

}  // namespace

// The caller gets a newly made object that shares no ownership with `txn`, and the pointer is
// never null.
std::shared_ptr<MobrelTransResponse> MobrelTransResponseBuilder::fromTransaction(const MobrelTxn& txn) {
    auto result = std::make_shared<MobrelTransResponse>();
    auto& r = *result;
    r.setAddress1(txn.address1());
    r.setAddress2(txn.address2());
    r.setAllowPartial(txn.allowPartial().value_or(false) ? "true" : "false");
    r.setApproved(txn.approved());
    r.setAuthCode(txn.authCode());
    // Goes through `number`, not `date`, despite its name: the transaction holds it as an integer,
    // so it comes out as plain digits.
    r.setAuthDate(number(txn.authDate()));
    r.setAuthorization(txn.authorization());
    r.setBatch(reference(txn.batch()));
    r.setCaptured(date(txn.captured()));
    r.setCashback(number(txn.cashback()));
    r.setCheckStage(txn.checkStage());
    r.setCity(txn.city());
    r.setClientIp(txn.clientIp());
    r.setCompany(txn.company());
    r.setCountry(txn.country());
    r.setCreated(date(txn.created()));
    r.setCurrency(txn.currency());
    r.setCvv(flag(txn.cvv()));
    // Some targets are named differently from their source: `description` goes to
    // `setTransDescription`, `first` and `last` to `setFirstName` and `setLastName`, and `id` to
    // `setIdString`.
    r.setTransDescription(txn.description());
    r.setDescriptor(txn.descriptor());
    r.setEmail(txn.email());
    r.setEmv(flag(txn.emv()));
    r.setEntryMode(txn.entryMode());
    r.setExpiration(txn.expiration());
    r.setFirstName(txn.first());
    r.setLastName(txn.last());
    r.setFortxn(reference(txn.fortxn()));
    r.setFromtxn(reference(txn.fromtxn()));
    r.setFrozen(flag(txn.frozen()));
    r.setIdString(txn.id());
    r.setInactive(flag(txn.inactive()));
    r.setIpCreated(txn.ipCreated());
    r.setIpModified(txn.ipModified());
    r.setMerchant(reference(txn.merchant()));
    r.setMiddle(txn.middle());
    r.setMisused(number(txn.misused()));
    r.setModified(date(txn.modified()));
    r.setModifier(reference(txn.modifier()));
    r.setOrder(txn.order());
    r.setOrigin(originName(txn.origin()));
    r.setPhone(txn.phone());
    r.setRefunded(number(txn.refunded()));
    r.setReserverd(reservedName(txn.reserved()));
    r.setSettled(number(txn.settled()));
    r.setSettledCurrency(txn.settledCurrency());
    r.setSettledTotal(number(txn.settledTotal()));
    r.setSignature(flag(txn.signature()));
    r.setState(txn.state());
    r.setStatus(statusName(txn.status()));
    r.setSubscription(reference(txn.subscription()));
    r.setSwiped(flag(txn.swiped()));
    r.setTerminal(txn.terminal());
    r.setTerminalCapability(txn.terminalCapability());
    r.setToken(txn.token());
    r.setTotal(number(txn.total()));
    r.setType(typeName(txn.type()));
    r.setUnattended(flag(txn.unattended()));
    r.setZip(txn.zip());

    auto payment = std::make_shared<MobrelPaymentObject>();
    if (const auto& source = txn.payment()) {
        // The method is optional by itself, so number and routing are still copied when it is
        // missing.
        if (source->method()) payment->setMethod(std::to_string(source->method()->rawValue()));
        payment->setNumber(source->number());
        payment->setRouting(source->routing());
    }
    // Hands the pointer over; `payment` is empty after this line, so its members must be filled
    // before it.
    r.setPayments(std::move(payment));
    return result;
}

}  // namespace mobrel
