#include "support/TestPaths.h"

namespace testpaths {

const char* dataDir() { return TROVIX_TEST_DATA_PATH; }
const char* bundleDir() { return TROVIX_TEST_BUNDLE_PATH; }

}  // namespace testpaths
