// Many tests here open the store or code transactions without starting the
// SDK (Trovix::initializeWithTerminal). They need the store's class table
// the SDK's start builds, so every test process of this executable adds the
// same classes, through the same call, before its first test runs.
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

namespace {

class StoredClassesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(trovix::Trovix::registerStoredClasses()); }
};

// Registered with the test framework only; the classes are added in SetUp,
// once the test program runs.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new StoredClassesEnvironment);

}  // namespace
