/*
 * Reads an account from JSON and writes it back. initFrom fills a new record field by field and
 * hands it out only if the container shows no failure at the end. encode writes the members listed
 * in a fixed table and then adds the account details separately. The status has its own reader
 * because it may arrive as a number or as text.
 */
#include "Mobrel/DataObjects/MobrelAccount.h"

#include "Mobrel/Utility/MobrelDecimalText.h"

#include <array>

namespace mobrel {

namespace {

// The raw value as a number (one of no case fails), else a text holding a
// decimal integer; a text of no case leaves the status absent, a value of
// another kind fails the reading.
std::optional<MobrelAccountStatus> readStatus(const MobrelJSONReader::Object& container) {
    const auto member = container["status"];
    const auto byNumber = member.attempt([&]() -> std::optional<MobrelAccountStatus> {
        const auto raw = member.integer();
        if (!raw) return std::nullopt;
        const auto status = MobrelAccountStatus::fromRawValue(*raw);
        if (!status)
            member.failDataCorrupted("Cannot initialize MobrelAccountStatus from invalid Int value " + std::to_string(*raw) + ".");
        return status;
    });
    // Empty both for a value that is not an integer and for an integer that matches no case, so
    // both go on to the text reading below.
    if (byNumber) return byNumber;
    const auto text = container.textIfPresent("status");
    if (!text) return std::nullopt;
    const auto raw = decimalInteger(*text);
    // A text "2" becomes the number 2 and is looked up like a raw number, while "abc" gives no
    // number and so no status.
    return raw ? MobrelAccountStatus::fromRawValue(*raw) : std::nullopt;
}

}  // namespace

MobrelAccount::MobrelAccount(std::string id) { setId(std::move(id)); }

const std::string& MobrelAccount::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelAccount> MobrelAccount::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelAccount");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelAccount>();
    record->entity_ = container->reference<MobrelEntity>("entity");
    record->account_ = container->recordIfPresent<MobrelAccountDetails>("account");
    record->token_ = container->textIfPresent("token");
    record->name_ = container->textIfPresent("name");
    record->description_ = container->textIfPresent("description");
    record->currency_ = container->textIfPresent("currency");
    record->primary_ = container->flagIfPresent("primary");
    record->status_ = readStatus(*container);
    record->inactive_ = container->flagIfPresent("inactive");
    record->frozen_ = container->flagIfPresent("frozen");
    record->decodeBaseFields(*container);
    // One check after decodeBaseFields covers the members read above and the base fields together,
    // so a partly read record is not returned.
    if (container->failed()) return nullptr;
    return record;
}

std::span<const MobrelWrittenMember<MobrelAccount>> MobrelAccount::writtenMembers() {
    using R = MobrelAccount;
    using Rule = MobrelWriteRule;
    // Static, so the returned span stays valid after the call. The size has to follow the rows: a
    // tenth row without a larger size does not compile.
    static constexpr std::array<MobrelWrittenMember<R>, 9> table{{
        {"entity", Rule::referenceID, [](const R& r) -> MobrelWrittenValue { return r.entity_; }},
        {"token", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.token_; }},
        {"name", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.name_; }},
        {"description", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.description_; }},
        {"primary", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.primary_; }},
        {"status", Rule::valueIfPresent, [](const R& r) -> MobrelWrittenValue { return rawValueOf(r.status_); }},
        {"currency", Rule::valueOrNull, [](const R& r) -> MobrelWrittenValue { return r.currency_; }},
        {"inactive", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.inactive_; }},
        {"frozen", Rule::flag, [](const R& r) -> MobrelWrittenValue { return r.frozen_; }},
    }};
    return table;
}

void MobrelAccount::encode(MobrelJSONWriter& to) const {
    writeMembers(*this, to, writtenMembers());
    // The details are not in the table: they are written as a whole record, and absent ones as an
    // explicit null, so the member appears either way.
    if (account_)
        to.recordIfPresent("account", account_);
    else
        to.null("account");
}

}  // namespace mobrel
