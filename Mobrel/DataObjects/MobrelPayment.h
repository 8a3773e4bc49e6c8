// The payment of a transaction, at the placeholder path "/INVALID" (it is
// never requested on its own): the method, the card or bank account data
// ("number", "routing", "cvv") or, for a reader sale, the encrypted track
// with its key serial number and scheme ("track", "ksn", "encrypted").
//
// JSON: the texts "number", "routing", "track", "ksn", "encrypted", the
// integer "cvv" and "method" (`MobrelPaymentMethod`, by raw value; a number
// of no case fails). The base members are neither read nor written, so a
// payment read from JSON has no id even when the object holds one.
// Written: each member only when present, nothing as null.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelPaymentMethod.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelPayment : public MobrelBase, public MobrelResource<MobrelPayment> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelPayment");

    MobrelPayment() = default;
    // A reference that carries only the id.
    explicit MobrelPayment(std::string id);

    const std::string& methodPath() const override;

    const std::optional<MobrelPaymentMethod>& method() const { return method_; }
    void setMethod(std::optional<MobrelPaymentMethod> method) { method_ = method; }
    const std::optional<std::string>& number() const { return number_; }
    void setNumber(std::optional<std::string> number) { number_ = std::move(number); }
    const std::optional<std::string>& routing() const { return routing_; }
    void setRouting(std::optional<std::string> routing) { routing_ = std::move(routing); }
    const std::optional<std::int64_t>& cvv() const { return cvv_; }
    void setCvv(std::optional<std::int64_t> cvv) { cvv_ = cvv; }
    const std::optional<std::string>& track() const { return track_; }
    void setTrack(std::optional<std::string> track) { track_ = std::move(track); }
    const std::optional<std::string>& ksn() const { return ksn_; }
    void setKsn(std::optional<std::string> ksn) { ksn_ = std::move(ksn); }
    const std::optional<std::string>& encrypted() const { return encrypted_; }
    void setEncrypted(std::optional<std::string> encrypted) { encrypted_ = std::move(encrypted); }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelPayment> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelPayment>> writtenMembers();

private:
    std::optional<MobrelPaymentMethod> method_;
    std::optional<std::string> number_;
    std::optional<std::string> routing_;
    std::optional<std::int64_t> cvv_;
    std::optional<std::string> track_;
    std::optional<std::string> ksn_;
    std::optional<std::string> encrypted_;
};

}  // namespace mobrel
