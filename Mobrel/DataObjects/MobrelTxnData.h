// Extra data attached to one transaction, at "/txnDatas": the captured
// signature as base64 text.
//
// JSON: "txn" (a reference: the expanded transaction or its id text,
// required) and the text "signature". The base members are neither read nor
// written, so a record read from JSON has no id even when the object holds
// one. Written: "txn" its id, left out without one; "signature", null when
// absent.
//
// A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelWrittenMembers.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mobrel {

class MobrelTxn;

class MobrelTxnData : public MobrelBase, public MobrelResource<MobrelTxnData> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelTxnData");

    MobrelTxnData();
    // A reference that carries only the id.
    explicit MobrelTxnData(std::string id);
    ~MobrelTxnData() override;

    const std::string& methodPath() const override;

    const std::shared_ptr<MobrelTxn>& txn() const { return txn_; }
    void setTxn(std::shared_ptr<MobrelTxn> txn) { txn_ = std::move(txn); }
    const std::optional<std::string>& signature() const { return signature_; }
    void setSignature(std::optional<std::string> signature) { signature_ = std::move(signature); }

    // Null when the value does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelTxnData> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;
    // The members written, with their rules.
    static std::span<const MobrelWrittenMember<MobrelTxnData>> writtenMembers();

private:
    std::shared_ptr<MobrelTxn> txn_;
    std::optional<std::string> signature_;
};

}  // namespace mobrel
