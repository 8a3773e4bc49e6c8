// For a test whose body must not meet what earlier tests of the process left
// in process-wide objects made once and kept (and must leave nothing in them
// for later tests): the body runs in a fresh process of the test binary,
// started again for this test alone, and the test fails unless that process
// ends with no failure. The failures it had are printed with the test's
// (the child's error output). The caller's death-test settings are put back.
#pragma once

#include <functional>

namespace testsupport {

void runInFreshProcess(const std::function<void()>& body);

}  // namespace testsupport
