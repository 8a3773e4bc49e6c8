// derovOTA_OTAByHexUtility: the key set of one prepared hex image. `KEK` is the
// reader's key-encryption key (from its UID and the app's base key), `PLK` the
// fresh key that encrypts the image's blocks and `MACK` the fresh key that
// authenticates them, each 48 hex digits (24 bytes); `hexInfoString` is kept
// empty. The image preparation makes one per image and the update controller
// keeps the chosen one until the next choice replaces it.
//
// Every key text it holds is wiped when it is replaced and when the set is
// destroyed; the set never logs them. Copies are independent sets, each
// wiping its own. No lock: one update step uses a set at a time.
#pragma once

#include "Platform/Records/Object.h"

#include <string>

namespace trovix {

class derovOTA_OTAByHexUtility : public platform::Object {
public:
    derovOTA_OTAByHexUtility() = default;
    derovOTA_OTAByHexUtility(const derovOTA_OTAByHexUtility& other);
    derovOTA_OTAByHexUtility& operator=(const derovOTA_OTAByHexUtility& other);
    ~derovOTA_OTAByHexUtility() override;

    // KEK from the first 24 characters of the reader's UID and the base key
    // (hex text, 16 or 24 bytes), triple DES CBC; YES when it is not empty.
    bool generateKEK(const std::string& uid, const std::string& bdk);
    // 48 hex digits from the secure random source.
    void generatePLK();
    void generateMACK();

    // The PLK or MACK triple-DES ECB encrypted under the KEK, 48 hex digits.
    std::string getEncPLK() const;
    std::string getEncMACK() const;
    // The check value (6 hex digits) of the clear PLK or MACK.
    std::string getKcvOfEncPLK() const;
    std::string getKcvOfEncMACK() const;

    const std::string& KEK() const { return KEK_; }
    void setKEK(std::string v);
    const std::string& PLK() const { return PLK_; }
    void setPLK(std::string v);
    const std::string& MACK() const { return MACK_; }
    void setMACK(std::string v);
    const std::string& hexInfoString() const { return hexInfoString_; }
    void setHexInfoString(std::string v) { hexInfoString_ = std::move(v); }

private:
    std::string KEK_;
    std::string PLK_;
    std::string MACK_;
    std::string hexInfoString_;
};

}  // namespace trovix
