// The flat result of a sale made from a reader's card record, as the reader
// transaction manager hands it to its delegate: the platform transaction's
// members as texts ("1250", "true", "2019-06-01 14:05:09 +0000",
// "saleTransaction"; a reference as its id), `approved` as an integer and
// the payment as one `MobrelPaymentObject` in `payments`. `reserverd` is
// spelled so and holds the transaction's "reserved"; `transDescription`,
// `firstName`, `lastName` and `idString` hold "description", "first",
// "last" and "id". `creator`, `discount`, `duty`, `shipping` and `tax` are
// never filled by the manager. Every property starts absent; not read from
// or written to JSON. A shared object for the host app; main thread.
#pragma once

#include "Mobrel/PublicInterface/MobrelPaymentObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mobrel {

// Holds one sale result as independent slots, each with a getter and a setter that only read or
// replace it. No slot is checked, parsed or derived from another, so agreement between them is up
// to the code that fills the object. Getters return a reference to the stored member, which lives
// as long as the object and shows later writes. Setters take their argument by value; passing
// nullopt empties an optional slot again. There is no lock and no change notice. Copying the
// object copies the texts but shares the payment object.
class MobrelTransResponse {
public:
    // Leaves the optionals without a value and the payment pointer null, so a getter's result has
    // to be tested before it is dereferenced.
    MobrelTransResponse() = default;

    // The reference is to the member itself: with const auto& a = address1(), a later
    // setAddress1("x") makes a read "x". Copy the optional to keep the old value.
    const std::optional<std::string>& address1() const { return address1_; }
    // Empty text is a value of its own: after setAddress1("") the getter's has_value() is true,
    // after setAddress1(std::nullopt) it is false. The same holds for the other text setters.
    void setAddress1(std::optional<std::string> value) { address1_ = std::move(value); }
    const std::optional<std::string>& address2() const { return address2_; }
    void setAddress2(std::optional<std::string> value) { address2_ = std::move(value); }
    // Testing the returned optional tells only whether a text is there: one holding "false" or "0"
    // still tests true, here and in the other text getters. Compare the text itself to learn what
    // it says.
    const std::optional<std::string>& allowPartial() const { return allowPartial_; }
    void setAllowPartial(std::optional<std::string> value) { allowPartial_ = std::move(value); }
    // Presence and number are two questions here: after setApproved(0) the optional tests true
    // although the number in it is 0, so dereference it before judging the value.
    const std::optional<std::int64_t>& approved() const { return approved_; }
    // Assigned without a move because an optional integer owns no memory; copying it costs the
    // same.
    void setApproved(std::optional<std::int64_t> value) { approved_ = value; }
    const std::optional<std::string>& authCode() const { return authCode_; }
    void setAuthCode(std::optional<std::string> value) { authCode_ = std::move(value); }
    const std::optional<std::string>& authDate() const { return authDate_; }
    void setAuthDate(std::optional<std::string> value) { authDate_ = std::move(value); }
    const std::optional<std::string>& authorization() const { return authorization_; }
    void setAuthorization(std::optional<std::string> value) { authorization_ = std::move(value); }
    const std::optional<std::string>& batch() const { return batch_; }
    void setBatch(std::optional<std::string> value) { batch_ = std::move(value); }
    const std::optional<std::string>& captured() const { return captured_; }
    void setCaptured(std::optional<std::string> value) { captured_ = std::move(value); }
    const std::optional<std::string>& cashback() const { return cashback_; }
    void setCashback(std::optional<std::string> value) { cashback_ = std::move(value); }
    const std::optional<std::string>& checkStage() const { return checkStage_; }
    void setCheckStage(std::optional<std::string> value) { checkStage_ = std::move(value); }
    const std::optional<std::string>& city() const { return city_; }
    // The argument is a separate object before the member is assigned, so setCity(city()) keeps
    // the text, and a caller that passes an lvalue still has its own copy afterwards.
    void setCity(std::optional<std::string> value) { city_ = std::move(value); }
    const std::optional<std::string>& clientIp() const { return clientIp_; }
    void setClientIp(std::optional<std::string> value) { clientIp_ = std::move(value); }
    const std::optional<std::string>& company() const { return company_; }
    void setCompany(std::optional<std::string> value) { company_ = std::move(value); }
    const std::optional<std::string>& country() const { return country_; }
    void setCountry(std::optional<std::string> value) { country_ = std::move(value); }
    // This is text, not a time value. Two texts of the form "2019-06-01 14:05:09 +0000" sort in
    // time order as plain strings only while their offsets are equal; with different offsets they
    // have to be parsed first.
    const std::optional<std::string>& created() const { return created_; }
    void setCreated(std::optional<std::string> value) { created_ = std::move(value); }
    // Differs from created() by its ending only, and both have the same type, so a mix-up compiles
    // without a warning.
    const std::optional<std::string>& creator() const { return creator_; }
    void setCreator(std::optional<std::string> value) { creator_ = std::move(value); }
    const std::optional<std::string>& currency() const { return currency_; }
    void setCurrency(std::optional<std::string> value) { currency_ = std::move(value); }
    // Separate from the cvv() of the payment object: setting one leaves the other as it was, and
    // nothing here compares the two.
    const std::optional<std::string>& cvv() const { return cvv_; }
    void setCvv(std::optional<std::string> value) { cvv_ = std::move(value); }
    const std::optional<std::string>& transDescription() const { return transDescription_; }
    void setTransDescription(std::optional<std::string> value) { transDescription_ = std::move(value); }
    const std::optional<std::string>& descriptor() const { return descriptor_; }
    void setDescriptor(std::optional<std::string> value) { descriptor_ = std::move(value); }
    // An absent value is not the text "0". Code that adds this to other amounts has to decide what
    // absence means before it converts the text to a number; the same goes for duty, shipping and
    // tax.
    const std::optional<std::string>& discount() const { return discount_; }
    void setDiscount(std::optional<std::string> value) { discount_ = std::move(value); }
    const std::optional<std::string>& duty() const { return duty_; }
    void setDuty(std::optional<std::string> value) { duty_ = std::move(value); }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> value) { email_ = std::move(value); }
    const std::optional<std::string>& emv() const { return emv_; }
    void setEmv(std::optional<std::string> value) { emv_ = std::move(value); }
    const std::optional<std::string>& entryMode() const { return entryMode_; }
    void setEntryMode(std::optional<std::string> value) { entryMode_ = std::move(value); }
    const std::optional<std::string>& expiration() const { return expiration_; }
    void setExpiration(std::optional<std::string> value) { expiration_ = std::move(value); }
    const std::optional<std::string>& firstName() const { return firstName_; }
    void setFirstName(std::optional<std::string> value) { firstName_ = std::move(value); }
    const std::optional<std::string>& lastName() const { return lastName_; }
    void setLastName(std::optional<std::string> value) { lastName_ = std::move(value); }
    // One letter order away from fromtxn(), with the same type, so the compiler cannot catch one
    // used for the other. Check both the getter and the setter when copying these two slots.
    const std::optional<std::string>& fortxn() const { return fortxn_; }
    void setFortxn(std::optional<std::string> value) { fortxn_ = std::move(value); }
    const std::optional<std::string>& fromtxn() const { return fromtxn_; }
    void setFromtxn(std::optional<std::string> value) { fromtxn_ = std::move(value); }
    const std::optional<std::string>& frozen() const { return frozen_; }
    void setFrozen(std::optional<std::string> value) { frozen_ = std::move(value); }
    const std::optional<std::string>& idString() const { return idString_; }
    void setIdString(std::optional<std::string> value) { idString_ = std::move(value); }
    const std::optional<std::string>& inactive() const { return inactive_; }
    void setInactive(std::optional<std::string> value) { inactive_ = std::move(value); }
    const std::optional<std::string>& ipCreated() const { return ipCreated_; }
    void setIpCreated(std::optional<std::string> value) { ipCreated_ = std::move(value); }
    const std::optional<std::string>& ipModified() const { return ipModified_; }
    void setIpModified(std::optional<std::string> value) { ipModified_ = std::move(value); }
    const std::optional<std::string>& merchant() const { return merchant_; }
    void setMerchant(std::optional<std::string> value) { merchant_ = std::move(value); }
    const std::optional<std::string>& middle() const { return middle_; }
    void setMiddle(std::optional<std::string> value) { middle_ = std::move(value); }
    const std::optional<std::string>& misused() const { return misused_; }
    void setMisused(std::optional<std::string> value) { misused_ = std::move(value); }
    // Setting this does not touch modifier, and no other setter updates it: a change to the
    // response object leaves the stored text as it was.
    const std::optional<std::string>& modified() const { return modified_; }
    void setModified(std::optional<std::string> value) { modified_ = std::move(value); }
    const std::optional<std::string>& modifier() const { return modifier_; }
    void setModifier(std::optional<std::string> value) { modifier_ = std::move(value); }
    const std::optional<std::string>& order() const { return order_; }
    void setOrder(std::optional<std::string> value) { order_ = std::move(value); }
    const std::optional<std::string>& origin() const { return origin_; }
    void setOrigin(std::optional<std::string> value) { origin_ = std::move(value); }
    // The const covers the pointer, not the payment behind it: a caller with a const response can
    // still change the payment, and each holder of that object sees the change. Test for null
    // before using it.
    const std::shared_ptr<MobrelPaymentObject>& payments() const { return payments_; }
    // Takes a share of the object, not a copy of it: if the caller later calls setNumber on the
    // same payment, payments()->number() returns the new text. Passing null gives up this
    // response's share.
    void setPayments(std::shared_ptr<MobrelPaymentObject> value) { payments_ = std::move(value); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> value) { phone_ = std::move(value); }
    const std::optional<std::string>& refunded() const { return refunded_; }
    void setRefunded(std::optional<std::string> value) { refunded_ = std::move(value); }
    // The spelling is part of the public interface, so renaming the getter or setter breaks the
    // host code that calls it.
    const std::optional<std::string>& reserverd() const { return reserverd_; }
    void setReserverd(std::optional<std::string> value) { reserverd_ = std::move(value); }
    // The settled, settledCurrency and settledTotal slots are filled one by one, so any of them
    // can be present while the others are absent; test each before combining them.
    const std::optional<std::string>& settled() const { return settled_; }
    void setSettled(std::optional<std::string> value) { settled_ = std::move(value); }
    const std::optional<std::string>& settledCurrency() const { return settledCurrency_; }
    void setSettledCurrency(std::optional<std::string> value) { settledCurrency_ = std::move(value); }
    const std::optional<std::string>& settledTotal() const { return settledTotal_; }
    void setSettledTotal(std::optional<std::string> value) { settledTotal_ = std::move(value); }
    const std::optional<std::string>& shipping() const { return shipping_; }
    void setShipping(std::optional<std::string> value) { shipping_ = std::move(value); }
    const std::optional<std::string>& signature() const { return signature_; }
    void setSignature(std::optional<std::string> value) { signature_ = std::move(value); }
    // Not to be confused with status(): they are two slots with the same type, and writing one has
    // no effect on the other.
    const std::optional<std::string>& state() const { return state_; }
    void setState(std::optional<std::string> value) { state_ = std::move(value); }
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> value) { status_ = std::move(value); }
    const std::optional<std::string>& subscription() const { return subscription_; }
    void setSubscription(std::optional<std::string> value) { subscription_ = std::move(value); }
    const std::optional<std::string>& swiped() const { return swiped_; }
    void setSwiped(std::optional<std::string> value) { swiped_ = std::move(value); }
    const std::optional<std::string>& tax() const { return tax_; }
    void setTax(std::optional<std::string> value) { tax_ = std::move(value); }
    const std::optional<std::string>& terminal() const { return terminal_; }
    void setTerminal(std::optional<std::string> value) { terminal_ = std::move(value); }
    const std::optional<std::string>& terminalCapability() const { return terminalCapability_; }
    void setTerminalCapability(std::optional<std::string> value) { terminalCapability_ = std::move(value); }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(std::optional<std::string> value) { token_ = std::move(value); }
    // Compare amounts as numbers, not as text: "1250" sorts before "999" because the comparison
    // stops at the first differing character, '1' against '9'. The conversion, and the handling of
    // text that is not a number, are left to the caller.
    const std::optional<std::string>& total() const { return total_; }
    void setTotal(std::optional<std::string> value) { total_ = std::move(value); }
    // String comparison is exact and case-sensitive: "saleTransaction" matches only that spelling,
    // not "SaleTransaction". An absent type equals no text.
    const std::optional<std::string>& type() const { return type_; }
    void setType(std::optional<std::string> value) { type_ = std::move(value); }
    const std::optional<std::string>& unattended() const { return unattended_; }
    void setUnattended(std::optional<std::string> value) { unattended_ = std::move(value); }
    const std::optional<std::string>& zip() const { return zip_; }
    void setZip(std::optional<std::string> value) { zip_ = std::move(value); }

private:
    // The texts are owned copies, so the response does not depend on the lifetime of the object
    // they were taken from.
    std::optional<std::string> address1_;
    std::optional<std::string> address2_;
    std::optional<std::string> allowPartial_;
    // The one number among the slots. Its 64 bits hold values that a 32-bit int cannot, such as
    // 3000000000, so do not narrow it on the way out.
    std::optional<std::int64_t> approved_;
    std::optional<std::string> authCode_;
    std::optional<std::string> authDate_;
    std::optional<std::string> authorization_;
    std::optional<std::string> batch_;
    std::optional<std::string> captured_;
    std::optional<std::string> cashback_;
    std::optional<std::string> checkStage_;
    std::optional<std::string> city_;
    std::optional<std::string> clientIp_;
    std::optional<std::string> company_;
    std::optional<std::string> country_;
    std::optional<std::string> created_;
    std::optional<std::string> creator_;
    std::optional<std::string> currency_;
    std::optional<std::string> cvv_;
    std::optional<std::string> transDescription_;
    std::optional<std::string> descriptor_;
    std::optional<std::string> discount_;
    std::optional<std::string> duty_;
    std::optional<std::string> email_;
    std::optional<std::string> emv_;
    std::optional<std::string> entryMode_;
    std::optional<std::string> expiration_;
    std::optional<std::string> firstName_;
    std::optional<std::string> lastName_;
    std::optional<std::string> fortxn_;
    std::optional<std::string> fromtxn_;
    std::optional<std::string> frozen_;
    std::optional<std::string> idString_;
    std::optional<std::string> inactive_;
    std::optional<std::string> ipCreated_;
    std::optional<std::string> ipModified_;
    std::optional<std::string> merchant_;
    std::optional<std::string> middle_;
    std::optional<std::string> misused_;
    std::optional<std::string> modified_;
    std::optional<std::string> modifier_;
    std::optional<std::string> order_;
    std::optional<std::string> origin_;
    // Shared ownership lets the payment outlive this response: destroying the response gives up
    // one share, and the payment is freed with the last one. Code that needs an independent
    // payment must copy the object, not the pointer.
    std::shared_ptr<MobrelPaymentObject> payments_;
    std::optional<std::string> phone_;
    std::optional<std::string> refunded_;
    std::optional<std::string> reserverd_;
    std::optional<std::string> settled_;
    std::optional<std::string> settledCurrency_;
    std::optional<std::string> settledTotal_;
    std::optional<std::string> shipping_;
    std::optional<std::string> signature_;
    std::optional<std::string> state_;
    std::optional<std::string> status_;
    std::optional<std::string> subscription_;
    std::optional<std::string> swiped_;
    std::optional<std::string> tax_;
    std::optional<std::string> terminal_;
    std::optional<std::string> terminalCapability_;
    std::optional<std::string> token_;
    std::optional<std::string> total_;
    std::optional<std::string> type_;
    std::optional<std::string> unattended_;
    // A new slot needs a member, a getter and a setter. Copying and moving pick up the member
    // without further edits, because the class leaves those operations to the compiler.
    std::optional<std::string> zip_;
};

}  // namespace mobrel
