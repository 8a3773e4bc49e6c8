// Reading a transaction: the strict members, and the lenient forms the
// platform sends for a few of them.
#include "Mobrel/DataObjects/MobrelTxn.h"

#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxnData.h"

#include <charconv>

namespace mobrel {
namespace {

using Object = MobrelJSONReader::Object;

// A base-10 integer: an optional sign, then digits and nothing else.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// (Each of these answers a missing or null member as absent before its
// first try, which would fail and be dropped.)

// A raw value of a case, else a text naming one as a number; a text of no
// case is absent, a number of no case (or any other value) fails.
template <class Enumeration>
std::optional<Enumeration> lenientEnumeration(const Object& container, std::string_view key) {
    if (!container.contains(key)) return std::nullopt;
    const auto member = container[key];
    if (const auto raw = member.attempt([&] { return member.integer(); }))
        if (auto value = Enumeration::fromRawValue(*raw)) return value;
    const auto text = container.textIfPresent(key);
    if (!text) return std::nullopt;
    const auto number = parseInteger(*text);
    return number ? Enumeration::fromRawValue(*number) : std::nullopt;
}

// An integer, or a text holding one (absent when it holds none).
std::optional<std::int64_t> integerOrNumericText(const Object& container, std::string_view key) {
    if (!container.contains(key)) return std::nullopt;
    const auto member = container[key];
    if (const auto value = member.attempt([&] { return member.integer(); })) return value;
    const auto text = container.textIfPresent(key);
    return text ? parseInteger(*text) : std::nullopt;
}

// A text, or an integer as its decimal text.
std::optional<std::string> textOrInteger(const Object& container, std::string_view key) {
    if (!container.contains(key)) return std::nullopt;
    const auto member = container[key];
    if (auto text = member.attempt([&] { return member.text(); })) return text;
    const auto value = container.integerIfPresent(key);
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
}

// A reference by the reader's fallback; a missing or null member is absent
// straight away, without the two failed reads (whose errors carry the whole
// coding path, which grows with the nesting of transactions).
template <class T>
std::shared_ptr<T> referenceIfPresent(const Object& container, std::string_view key) {
    return container.contains(key) ? container.referenceOrAbsent<T>(key) : nullptr;
}

}  // namespace

std::shared_ptr<MobrelTxn> MobrelTxn::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelTxn");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelTxn>();
    record->decodeReferences(*container);
    record->decodeOwnMembers(*container);
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

void MobrelTxn::decodeReferences(const Object& container) {
    merchant_ = referenceIfPresent<MobrelMerchant>(container, "merchant");
    payment_ = referenceIfPresent<MobrelPayment>(container, "payment");
    fortxn_ = referenceIfPresent<MobrelTxn>(container, "fortxn");
    fromtxn_ = referenceIfPresent<MobrelTxn>(container, "fromtxn");
    batch_ = referenceIfPresent<MobrelBatch>(container, "batch");
    subscription_ = referenceIfPresent<MobrelSubscription>(container, "subscription");
    txnData_ = referenceIfPresent<MobrelTxnData>(container, "txnData");
}

void MobrelTxn::decodeOwnMembers(const Object& container) {
    ipCreated_ = container.textIfPresent("ipCreated");
    ipModified_ = container.textIfPresent("ipModified");
    token_ = container.textIfPresent("token");
    expiration_ = container.textIfPresent("expiration");
    currency_ = container.textIfPresent("currency");
    authCode_ = container.textIfPresent("authCode");
    settledCurrency_ = container.textIfPresent("settledCurrency");
    order_ = container.textIfPresent("order");
    description_ = container.textIfPresent("description");
    descriptor_ = container.textIfPresent("descriptor");
    terminal_ = container.textIfPresent("terminal");
    authorization_ = container.textIfPresent("authorization");
    clientIp_ = container.textIfPresent("clientIp");
    first_ = container.textIfPresent("first");
    middle_ = container.textIfPresent("middle");
    last_ = container.textIfPresent("last");
    company_ = container.textIfPresent("company");
    email_ = container.textIfPresent("email");
    address1_ = container.textIfPresent("address1");
    address2_ = container.textIfPresent("address2");
    city_ = container.textIfPresent("city");
    state_ = container.textIfPresent("state");
    zip_ = container.textIfPresent("zip");
    country_ = container.textIfPresent("country");
    phone_ = container.textIfPresent("phone");
    checkStage_ = container.textIfPresent("checkStage");
    approved_ = integerOrNumericText(container, "approved");
    terminalCapability_ = textOrInteger(container, "terminalCapability");
    entryMode_ = textOrInteger(container, "entryMode");

    authDate_ = container.integerIfPresent("authDate");
    settled_ = container.integerIfPresent("settled");
    settledTotal_ = container.integerIfPresent("settledTotal");
    tax_ = container.integerIfPresent("tax");
    total_ = container.integerIfPresent("total");
    cashback_ = container.integerIfPresent("cashback");
    refunded_ = container.integerIfPresent("refunded");
    misused_ = container.integerIfPresent("misused");
    type_ = container.enumerationIfPresent("type", "MobrelTxnType", MobrelTxnType::fromRawValue);
    origin_ = container.enumerationIfPresent("origin", "MobrelTxnOrigin", MobrelTxnOrigin::fromRawValue);
    status_ = lenientEnumeration<MobrelTxnStatus>(container, "status");
    reserved_ = lenientEnumeration<MobrelTxnReserved>(container, "reserved");
    captured_ = container.dateIfPresent("captured");

    allowPartial_ = container.flagIfPresent("allowPartial");
    cvv_ = container.flagIfPresent("cvv");
    swiped_ = container.flagIfPresent("swiped");
    emv_ = container.flagIfPresent("emv");
    signature_ = container.flagIfPresent("signature");
    unattended_ = container.flagIfPresent("unattended");
    inactive_ = container.flagIfPresent("inactive");
    frozen_ = container.flagIfPresent("frozen");
    imported_ = container.flagIfPresent("imported");
}

}  // namespace mobrel
