// The payment of a `MobrelTransResponse`: nine optional texts, of which the
// reader transaction manager fills only `method` (the payment method's
// number as text, "2" for Visa), `routing` and `number`. Every property
// starts absent; not read from or written to JSON. A shared object for the
// host app; main thread.
#pragma once

#include <optional>
#include <string>

namespace mobrel {

class MobrelPaymentObject {
public:
    MobrelPaymentObject() = default;

    const std::optional<std::string>& bin() const { return bin_; }
    void setBin(std::optional<std::string> value) { bin_ = std::move(value); }
    const std::optional<std::string>& method() const { return method_; }
    void setMethod(std::optional<std::string> value) { method_ = std::move(value); }
    const std::optional<std::string>& payment() const { return payment_; }
    void setPayment(std::optional<std::string> value) { payment_ = std::move(value); }
    const std::optional<std::string>& routing() const { return routing_; }
    void setRouting(std::optional<std::string> value) { routing_ = std::move(value); }
    const std::optional<std::string>& number() const { return number_; }
    void setNumber(std::optional<std::string> value) { number_ = std::move(value); }
    const std::optional<std::string>& cvv() const { return cvv_; }
    void setCvv(std::optional<std::string> value) { cvv_ = std::move(value); }
    const std::optional<std::string>& track() const { return track_; }
    void setTrack(std::optional<std::string> value) { track_ = std::move(value); }
    const std::optional<std::string>& ksn() const { return ksn_; }
    void setKsn(std::optional<std::string> value) { ksn_ = std::move(value); }
    const std::optional<std::string>& encrypted() const { return encrypted_; }
    void setEncrypted(std::optional<std::string> value) { encrypted_ = std::move(value); }

private:
    std::optional<std::string> bin_;
    std::optional<std::string> method_;
    std::optional<std::string> payment_;
    std::optional<std::string> routing_;
    std::optional<std::string> number_;
    std::optional<std::string> cvv_;
    std::optional<std::string> track_;
    std::optional<std::string> ksn_;
    std::optional<std::string> encrypted_;
};

}  // namespace mobrel
