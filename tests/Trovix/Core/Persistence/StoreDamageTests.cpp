#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/SQLiteDatabase.h"
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "StoreFileTest.h"
#include "StoreFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace trovix;
using Store = TVXSQLitePersistenceService;

namespace {

class StoreDamageTest : public storefixtures::StoreFileTest {
protected:
    std::string fileBytes() const {
        std::ifstream in(storeFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Replaces row A's stored archive by what `change` makes of it.
void changeArchive(platform::SQLiteDatabase& raw, const std::function<platform::SQLiteValue(platform::Bytes)>& change) {
    auto r = raw.query("SELECT \"transaction\" FROM \"Transaction\" WHERE \"internalID\" = 'A'");
    platform::Bytes archive = std::get<platform::Bytes>(r->rows.at(0).at(0));
    ASSERT_TRUE(raw.execute("UPDATE \"Transaction\" SET \"transaction\" = ? WHERE \"internalID\" = 'A'",
                            {change(std::move(archive))}));
}

// Rebuilds the table with a row number column that keeps any kind, and gives row A a text there.
void textRowID(platform::SQLiteDatabase& raw) {
    ASSERT_TRUE(raw.executeScript(
        "ALTER TABLE \"Transaction\" RENAME TO old;"
        "CREATE TABLE \"Transaction\" AS SELECT * FROM old WHERE 0;"
        "INSERT INTO \"Transaction\" SELECT * FROM old;"
        "UPDATE \"Transaction\" SET rowID = 'x' || rowID WHERE \"internalID\" = 'A';"
        "DROP TABLE old;"));
}

}  // namespace

// Damaged rows of a real store file: each is reported (never an exception, never silence) and the other row is
// still listed. A row number holding text makes persisting that row a store error; an archive that does not
// restore (flipped byte, cut blob, text in the blob column) is logged at error level with the row's internalID.
TEST_F(StoreDamageTest, Read_DamagedRows_ReportedOtherRowsListed) {
    enum class Effect { RowUnreadable, ArchiveUnrestorable };
    struct Case {
        const char* what;
        std::function<void(platform::SQLiteDatabase&)> damage;
        Effect effect;
        const char* logText;
    };
    const std::vector<Case> cases = {
        {"rowID holding text", textRowID, Effect::RowUnreadable, "column rowID holds text where an integer belongs"},
        {"flipped byte",
         [](platform::SQLiteDatabase& raw) {
             changeArchive(raw, [](platform::Bytes b) -> platform::SQLiteValue {
                 b[b.size() / 2] ^= 0x01;
                 return b;
             });
         },
         Effect::ArchiveUnrestorable, "transaction A cannot be restored"},
        {"cut blob",
         [](platform::SQLiteDatabase& raw) {
             changeArchive(raw, [](platform::Bytes b) -> platform::SQLiteValue {
                 b.resize(b.size() / 2);
                 return b;
             });
         },
         Effect::ArchiveUnrestorable, "transaction A cannot be restored"},
        {"text in the blob column",
         [](platform::SQLiteDatabase& raw) {
             changeArchive(raw, [](platform::Bytes) -> platform::SQLiteValue { return std::string("not an archive"); });
         },
         Effect::ArchiveUnrestorable, "transaction A cannot be restored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path("Documents"));
        log->clear();
        {
            auto store = newStore();
            store->persistTransaction(*storefixtures::fullEmvSale("A"), nullptr);
            store->persistTransaction(*storefixtures::fullEmvSale("B"), nullptr);
        }
        c.damage(*rawFile());

        auto store = newStore();
        auto all = store->fetchAllTransactions();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->internalID(), "B");
        const platform::LogMessage* line = loggedMessage(c.logText);
        ASSERT_TRUE(line) << c.logText;
        EXPECT_EQ(line->flag, platform::LogFlag::Error);
        EXPECT_EQ(line->function.rfind("-[TVXPersistenceService ", 0), 0u) << line->function;

        std::shared_ptr<TVXMeaningfulError> error;
        store->persistTransaction(*storefixtures::fullEmvSale("A"), &error);
        if (c.effect == Effect::RowUnreadable) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), Store::kColumnTypeError);
            EXPECT_NE(error->message().value_or("").find("rowID"), std::string::npos);
        } else {
            // A good archive written over the damaged one restores again.
            EXPECT_FALSE(error);
            EXPECT_EQ(store->fetchAllTransactions().size(), 2u);
        }
    }
}

// A store file with a damaged page is reported as damaged at error level, not listed as empty; persisting into
// it is refused with a store error; the file is neither changed, deleted nor moved.
TEST_F(StoreDamageTest, Open_DamagedPage_ReportedDamagedPersistRefusedFileKept) {
    {
        auto store = newStore();
        for (const char* id : {"A", "B", "C"}) store->persistTransaction(*storefixtures::fullEmvSale(id), nullptr);
    }
    std::string bytes = fileBytes();
    const std::size_t pageSize = 4096;
    ASSERT_GT(bytes.size(), 2 * pageSize);
    // The first page after the schema: overwrite its b-tree page header.
    std::fill(bytes.begin() + pageSize, bytes.begin() + pageSize + 12, '\xFF');
    { std::ofstream(storeFile(), std::ios::binary | std::ios::trunc) << bytes; }

    auto store = newStore();
    EXPECT_FALSE(store->getAllTransactions());
    const platform::LogMessage* line = loggedMessage("store is damaged");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->flag, platform::LogFlag::Error);
    EXPECT_TRUE(loggedMessage("fetch error: store is damaged"));

    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*storefixtures::fullEmvSale("D"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Store::kDamagedStoreError);
    EXPECT_NE(error->message().value_or("").find("damaged"), std::string::npos);
    store.reset();
    EXPECT_EQ(fileBytes(), bytes);
}
