// The record of a DEROV card reader, base of the DEROV reader models; its
// display name is "DEROV Reader". It keeps the whole device-information
// record it was built from.
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Platform/Records/Value.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"

#include <memory>
#include <string>
#include <type_traits>

namespace trovix {

class TVXDEROVDevice : public TrovixCardReader {
public:
    // initWithDeviceInfo: a new record of class R (this class or a model
    // under it) that keeps `deviceInfo` and is filled from it. Made whole
    // before filling, so the model's own fields and defaults apply.
    template <class R = TVXDEROVDevice>
    static std::shared_ptr<R> withDeviceInfo(const platform::Dictionary& deviceInfo) {
        static_assert(std::is_base_of_v<TVXDEROVDevice, R>, "DEROV reader models only");
        auto reader = std::make_shared<R>();
        reader->setDeviceInfo(deviceInfo);
        reader->initializeWithDeviceInfo(deviceInfo);
        return reader;
    }

    std::string name() const override { return "DEROV Reader"; }

    // The device-information record the reader was built from, unchanged.
    const platform::Dictionary& deviceInfo() const { return deviceInfo_; }
    void setDeviceInfo(platform::Dictionary v) { deviceInfo_ = std::move(v); }

    // The filling step: every key of the record, set by key.
    void initializeWithDeviceInfo(const platform::Dictionary& deviceInfo) {
        setValuesForKeysWithDictionary(deviceInfo);
    }

    // A new reader transaction workflow (TVXDEROVTransactionWorkflow) for the
    // transaction, owned by the caller.
    std::shared_ptr<TVXTransactionWorkflow> transactionWorkflow(std::shared_ptr<TVXTransaction> transaction) override;

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    platform::Dictionary deviceInfo_;
};

}  // namespace trovix
