// EmvDevice3_ZIOldProtocl_MainController: where the receive path hands each
// reply to its result decoder. The decoders of the card, EMV, device, key,
// APDU and CAPK replies come next; until then each reply is kept here, by
// name and text, for the tests that drive the receive path (the last 64,
// in memory only, never logged), and the exchange goes Idle as the
// decoders' dispatchers leave it.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

namespace trovix {

using C = EmvDevice3_ZIOldProtocl_MainController;

namespace {
constexpr std::size_t kKeptResults = 64;
}  // namespace

void C::decodeResult(const std::string& receivedName, const Payload& payload, const std::string& replyText) {
    const std::string text = replyText.empty() ? payload.hexAt(0).value_or("") : replyText;
    {
        std::lock_guard lock(mutex_);
        if (decodedResults_.size() == kKeptResults) decodedResults_.erase(decodedResults_.begin());
        decodedResults_.emplace_back(receivedName, text);
    }
    updateControllerState("decodeResult", EmvDevice3_MainController::kState_Idle);
}

std::vector<std::pair<std::string, std::string>> C::decodedResultsForTesting() const {
    std::lock_guard lock(mutex_);
    return decodedResults_;
}

}  // namespace trovix
