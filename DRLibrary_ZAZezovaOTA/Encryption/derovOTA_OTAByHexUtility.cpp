/*
 * Holds three keys as hex text and leaves the cryptography to the shared
 * derovOTA_UtilityController. The generate methods fill the key fields, and the getEnc and getKcv
 * methods compute their result from the stored text at each call. The KEK therefore has to be set
 * before getEncPLK or getEncMACK is called, and replacing a key changes what later calls return.
 */
#include "DRLibrary_ZAZezovaOTA/Encryption/derovOTA_OTAByHexUtility.h"

#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"
#include "Platform/Crypto/SecureWipe.h"

namespace trovix {

namespace {

constexpr int kKeyBytes = 24;
constexpr int kKcvBytes = 3;

const derovOTA_UtilityController& utility() { return derovOTA_UtilityController::sharedInstance(); }

// Wipes the key text held in `slot`, then takes the new one.
void replaceKey(std::string& slot, std::string next) {
    // The wipe comes first because the assignment may release the old buffer, after which the old
    // text could no longer be reached.
    platform::secureWipe(slot);
    slot = std::move(next);
}

}  // namespace

derovOTA_OTAByHexUtility::derovOTA_OTAByHexUtility(const derovOTA_OTAByHexUtility& other)
    : platform::Object(), KEK_(other.KEK_), PLK_(other.PLK_), MACK_(other.MACK_),
      hexInfoString_(other.hexInfoString_) {}

derovOTA_OTAByHexUtility& derovOTA_OTAByHexUtility::operator=(const derovOTA_OTAByHexUtility& other) {
    // Each setter receives its own copy of the other set's key before it wipes the one held here.
    if (this != &other) {
        setKEK(other.KEK_);
        setPLK(other.PLK_);
        setMACK(other.MACK_);
        hexInfoString_ = other.hexInfoString_;
    }
    return *this;
}

derovOTA_OTAByHexUtility::~derovOTA_OTAByHexUtility() {
    platform::secureWipe(KEK_);
    platform::secureWipe(PLK_);
    platform::secureWipe(MACK_);
}

void derovOTA_OTAByHexUtility::setKEK(std::string v) { replaceKey(KEK_, std::move(v)); }
void derovOTA_OTAByHexUtility::setPLK(std::string v) { replaceKey(PLK_, std::move(v)); }
void derovOTA_OTAByHexUtility::setMACK(std::string v) { replaceKey(MACK_, std::move(v)); }

bool derovOTA_OTAByHexUtility::generateKEK(const std::string& uid, const std::string& bdk) {
    setKEK(utility().getKekByUID(uid, bdk, true));
    // An empty result has already replaced the earlier KEK, so a false return leaves none to
    // encrypt under.
    return !KEK_.empty();
}

void derovOTA_OTAByHexUtility::generatePLK() { setPLK(utility().getRandomHexString(kKeyBytes)); }
void derovOTA_OTAByHexUtility::generateMACK() { setMACK(utility().getRandomHexString(kKeyBytes)); }

std::string derovOTA_OTAByHexUtility::getEncPLK() const { return utility().getEncPLKOrMACK(PLK_, KEK_, true); }
std::string derovOTA_OTAByHexUtility::getEncMACK() const { return utility().getEncPLKOrMACK(MACK_, KEK_, false); }
// Computed from the clear key, so no KEK is needed.
std::string derovOTA_OTAByHexUtility::getKcvOfEncPLK() const { return utility().getKcv(PLK_, kKcvBytes); }
std::string derovOTA_OTAByHexUtility::getKcvOfEncMACK() const { return utility().getKcv(MACK_, kKcvBytes); }

}  // namespace trovix
