// Base fixture for tests of the store on a real SQLite file: a store
// password, a temporary documents directory, and the SDK's error-level log
// lines captured.
#pragma once

#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/SQLiteDatabase.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace storefixtures {

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        trovix::TVXUtilities::setStorePassword(std::string("store password"));
        platform::Log::addDestination(log, platform::LogLevel::Error);
    }
    void TearDown() override {
        platform::Log::removeDestination(log);
        trovix::TVXUtilities::setStorePassword(std::nullopt);
        trovix::TVXPersistenceService::setSharedInstance(nullptr);
    }

    std::string storeFile() const { return dir.path("Documents/Trovix.sqlite"); }
    std::shared_ptr<trovix::TVXSQLitePersistenceService> newStore() const {
        return std::make_shared<trovix::TVXSQLitePersistenceService>(dir.path("Documents"));
    }
    // A second, plain connection on the store file.
    std::unique_ptr<platform::SQLiteDatabase> rawFile() const { return platform::SQLiteDatabase::open(storeFile()); }
    // The first captured message holding `part`; nullptr when none does.
    const platform::LogMessage* loggedMessage(const std::string& part) const {
        kept_ = log->messages();
        for (const auto& m : kept_) {
            if (m.message.find(part) != std::string::npos) return &m;
        }
        return nullptr;
    }

    testsupport::TempDirectory dir;
    std::shared_ptr<platform::CapturingLogDestination> log = std::make_shared<platform::CapturingLogDestination>();

private:
    mutable std::vector<platform::LogMessage> kept_;
};

}  // namespace storefixtures
