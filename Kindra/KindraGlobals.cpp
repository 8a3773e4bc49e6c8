/*
 * Defines the bridge's changeable globals; sharedURL stays empty until doReadCard sets it.
 */
#include "Kindra/KindraGlobals.h"

namespace kindra {

std::optional<std::string> sharedURL;
bool isTestMode = true;
std::optional<std::string> apiKey;

}  // namespace kindra
