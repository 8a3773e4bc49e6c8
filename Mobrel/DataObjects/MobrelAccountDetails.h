// The details of a bank account: its kind, number and routing number. No
// resource of its own: it travels as the "account" object of a bank
// account.
//
// JSON: the texts "number" and "routing", and "method"
// (`MobrelAccountMethod`, by raw value; a number outside 8 to 11 fails).
// Written: "number" and "routing", null when absent; "method" only when
// present.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelAccountMethod.h"
#include "Mobrel/Utility/MobrelJSONReader.h"
#include "Mobrel/Utility/MobrelJSONWriter.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelAccountDetails {
public:
    MobrelAccountDetails() = default;
    virtual ~MobrelAccountDetails() = default;

    const std::optional<MobrelAccountMethod>& method() const { return method_; }
    void setMethod(std::optional<MobrelAccountMethod> method) { method_ = method; }
    const std::optional<std::string>& number() const { return number_; }
    void setNumber(std::optional<std::string> number) { number_ = std::move(number); }
    const std::optional<std::string>& routing() const { return routing_; }
    void setRouting(std::optional<std::string> routing) { routing_ = std::move(routing); }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelAccountDetails> initFrom(const MobrelJSONReader::Value& decoder);
    virtual void encode(MobrelJSONWriter& to) const;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelAccountDetails>> writtenMembers();

private:
    std::optional<MobrelAccountMethod> method_;
    std::optional<std::string> number_;
    std::optional<std::string> routing_;
};

}  // namespace mobrel
