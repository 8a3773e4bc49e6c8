/*
 * Supplies the two merchant base URLs, each from a macro that a build may define beforehand to
 * replace the default.
 */
#include "Kindra/KindraSharedAttr.h"

#ifndef KINDRA_HOST_URL_TEST
#define KINDRA_HOST_URL_TEST "https://test-api.mobrel-platform.example/merchant"
#endif
#ifndef KINDRA_HOST_URL_PROD
#define KINDRA_HOST_URL_PROD "https://api.mobrel-platform.example/merchant"
#endif

namespace kindra {

const std::string& KindraSharedAttr::cardReaderHostURLTEST() {
    // Built once, on the first call, even with several threads calling.
    static const std::string url = KINDRA_HOST_URL_TEST;
    return url;
}

const std::string& KindraSharedAttr::cardReaderHostURLPROD() {
    static const std::string url = KINDRA_HOST_URL_PROD;
    return url;
}

}  // namespace kindra
