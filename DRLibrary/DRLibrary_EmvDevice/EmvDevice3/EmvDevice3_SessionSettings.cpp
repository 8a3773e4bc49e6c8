/*
 * Keeps the three handshake values in one process-wide record behind a lock, starting from the
 * header's defaults. The getters hand out copies, so later changes do not reach bytes already
 * fetched. Each getter locks on its own, so new values should not be set while a handshake is
 * reading them.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionSettings.h"

#include <cctype>
#include <mutex>
#include <optional>

namespace trovix {

using platform::Bytes;

namespace {

struct Values {
    std::mutex mutex;
    Bytes keyMask = platform::bytesFromHex(EmvDevice3_SessionSettings::kDefaultKeyMask);
    Bytes checkBlock = platform::bytesFromHex(EmvDevice3_SessionSettings::kDefaultCheckBlock);
    Bytes tokenMask = platform::bytesFromHex(EmvDevice3_SessionSettings::kDefaultTokenMask);
};

Values& values() {
    static Values* v = new Values();  // read by every thread until the process ends
    return *v;
}

std::optional<Bytes> eightBytes(const std::string& hex) {
    if (hex.size() != 16) return std::nullopt;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return platform::bytesFromHex(hex);
}

}  // namespace

Bytes EmvDevice3_SessionSettings::keyMask() {
    std::lock_guard lock(values().mutex);
    return values().keyMask;
}

Bytes EmvDevice3_SessionSettings::checkBlock() {
    std::lock_guard lock(values().mutex);
    return values().checkBlock;
}

Bytes EmvDevice3_SessionSettings::tokenMask() {
    std::lock_guard lock(values().mutex);
    return values().tokenMask;
}

bool EmvDevice3_SessionSettings::setHandshakeValues(const std::string& keyMaskHex, const std::string& checkBlockHex,
                                                    const std::string& tokenMaskHex) {
    // All three texts are parsed before the lock is taken and anything is stored, so one bad value
    // leaves the whole set as it was.
    auto k = eightBytes(keyMaskHex), c = eightBytes(checkBlockHex), t = eightBytes(tokenMaskHex);
    if (!k || !c || !t) return false;
    std::lock_guard lock(values().mutex);
    values().keyMask = *k;
    values().checkBlock = *c;
    values().tokenMask = *t;
    return true;
}

void EmvDevice3_SessionSettings::resetToDefaults() {
    // The result can be ignored because each default is 16 hex digits and passes the check.
    setHandshakeValues(kDefaultKeyMask, kDefaultCheckBlock, kDefaultTokenMask);
}

}  // namespace trovix
