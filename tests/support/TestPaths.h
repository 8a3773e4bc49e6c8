// Where the tests find their fixture files (tests/data) and the SDK bundle the
// build stages. The paths are compiled into TestPaths.cpp alone, so that no
// other test file carries the checkout's path on its compile line and a fresh
// clone finds those files in the compiler cache.
#pragma once

namespace testpaths {

const char* dataDir();
const char* bundleDir();

}  // namespace testpaths

#define TROVIX_TEST_DATA_DIR (::testpaths::dataDir())
#define TROVIX_TEST_BUNDLE_DIR (::testpaths::bundleDir())
