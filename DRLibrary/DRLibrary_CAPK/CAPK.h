// CAPK: one EMV certification-authority public key as the reader stores it.
// The app gets these back from a CAPK list or detail request and hands one to
// `updateCAPK` to store a key; the protocol controller rides it in callback
// records by reference. Every property is upper-case hex text, empty until
// set: `location` (slot in the reader, 1 byte), `index` (CA public key index,
// tag 9F22, 1 byte), `size` (key size as the reader stores it, 2 bytes),
// `rid` (5 bytes), `modulus`, `exponent` (1 or 3 bytes), `checksum` (SHA-1, 20
// bytes) and `expiryDate`.
//
// A plain value: no lock. Whoever holds it uses it on one thread at a time
// (a request and its answer never overlap).
#pragma once

#include "Platform/Records/Object.h"

#include <string>

namespace trovix {

class CAPK : public platform::Object {
public:
    CAPK() = default;

    const std::string& location() const { return location_; }
    void setLocation(std::string v) { location_ = std::move(v); }
    const std::string& index() const { return index_; }
    void setIndex(std::string v) { index_ = std::move(v); }
    const std::string& size() const { return size_; }
    void setSize(std::string v) { size_ = std::move(v); }
    const std::string& rid() const { return rid_; }
    void setRid(std::string v) { rid_ = std::move(v); }
    const std::string& modulus() const { return modulus_; }
    void setModulus(std::string v) { modulus_ = std::move(v); }
    const std::string& exponent() const { return exponent_; }
    void setExponent(std::string v) { exponent_ = std::move(v); }
    const std::string& checksum() const { return checksum_; }
    void setChecksum(std::string v) { checksum_ = std::move(v); }
    const std::string& expiryDate() const { return expiryDate_; }
    void setExpiryDate(std::string v) { expiryDate_ = std::move(v); }

    // Field by field (the object base has no value of its own to compare).
    bool operator==(const CAPK& other) const {
        return location_ == other.location_ && index_ == other.index_ && size_ == other.size_ &&
               rid_ == other.rid_ && modulus_ == other.modulus_ && exponent_ == other.exponent_ &&
               checksum_ == other.checksum_ && expiryDate_ == other.expiryDate_;
    }

private:
    std::string location_;
    std::string index_;
    std::string size_;
    std::string rid_;
    std::string modulus_;
    std::string exponent_;
    std::string checksum_;
    std::string expiryDate_;
};

}  // namespace trovix
