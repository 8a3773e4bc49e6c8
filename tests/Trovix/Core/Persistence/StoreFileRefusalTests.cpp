// What the store does with a file it finds: a file it refuses (not its own,
// of a newer layout, missing columns, damaged) is left byte for byte as it
// was, with nothing beside it; a file of an older layout it knows is
// migrated.
#include "Platform/Storage/SQLiteDatabase.h"
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "StoreFileTest.h"
#include "StoreFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace trovix;
using Store = TVXSQLitePersistenceService;

namespace {

class StoreFileRefusalTest : public storefixtures::StoreFileTest {
protected:
    std::string fileBytes() const {
        std::ifstream in(storeFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeBytes(const std::string& bytes) const {
        std::filesystem::create_directories(dir.path("Documents"));
        std::ofstream(storeFile(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Everything in the store's directory besides the store file (-wal, -shm, -journal).
    std::vector<std::string> besideFile() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir.path("Documents"))) {
            if (e.path().filename() != Store::kStoreFileName) found.push_back(e.path().filename().string());
        }
        return found;
    }
    // Runs SQL on the store file through a plain SQLite connection of the test's own, which keeps the file's
    // journal mode (the store's connection class would turn on write-ahead logging).
    void rawScript(const std::string& sql) const {
        std::filesystem::create_directories(dir.path("Documents"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string why = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;
    }
    // A store file of three sales, turned back to a rollback journal (as a file of another program or an older
    // build may be) when `rollbackJournal`.
    void writeStore(bool rollbackJournal) {
        {
            auto store = newStore();
            for (const char* id : {"A", "B", "C"}) store->persistTransaction(*storefixtures::fullEmvSale(id), nullptr);
        }
        if (rollbackJournal) rawScript("PRAGMA journal_mode = DELETE");
        ASSERT_TRUE(besideFile().empty());
    }
    std::string pragma(const std::string& name) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(storeFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, ("PRAGMA " + name).c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return value;
    }

    // Every operation on the file fails with `code` and a message holding `text`, logged as an open failure;
    // afterwards the file holds the same bytes and nothing lies beside it.
    void expectRefusedUnchanged(int code, const std::string& text) {
        const std::string before = fileBytes();
        ASSERT_FALSE(before.empty());
        log->clear();
        {
            auto store = newStore();
            std::shared_ptr<TVXMeaningfulError> error;
            store->persistTransaction(*storefixtures::fullEmvSale("NEW"), &error);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), code);
            EXPECT_NE(error->message().value_or("").find(text), std::string::npos) << error->message().value_or("");
            EXPECT_FALSE(store->getAllTransactions());
            EXPECT_FALSE(store->createNewTransaction(*storefixtures::fullEmvSale("NEW"), nullptr));
            store->deleteTransactionWithID("A", nullptr);
            const platform::LogMessage* line = loggedMessage("Unresolved error");
            ASSERT_TRUE(line);
            EXPECT_NE(line->message.find(text), std::string::npos) << line->message;
            EXPECT_EQ(line->flag, platform::LogFlag::Error);
        }
        EXPECT_TRUE(fileBytes() == before) << "the refused file was changed";
        EXPECT_TRUE(besideFile().empty()) << besideFile().front();
    }
};

// The store's table with only some of its columns.
const char* kNarrowTable =
    "CREATE TABLE \"Transaction\" (rowID INTEGER PRIMARY KEY, \"internalID\" TEXT, \"transaction\" BLOB);"
    "INSERT INTO \"Transaction\" (\"internalID\") VALUES ('OLD');";

}  // namespace

// Files that are not a store this build can use are refused with a store error naming what is wrong, and never
// written: no write-ahead log mode, no layout version, no table or index, in either journal mode.
TEST_F(StoreFileRefusalTest, Open_FileNotTheStores_RefusedByteIdentical) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"older layout missing columns",
         [this] { rawScript(std::string(kNarrowTable) + "PRAGMA user_version = 1;"); },
         "no columns accountNumber, address, approvalCode"},
        {"older layout without a layout version, missing columns",
         [this] { rawScript(kNarrowTable); }, "no columns accountNumber"},
        {"current layout missing one column",
         [this] {
             writeStore(true);
             rawScript("ALTER TABLE \"Transaction\" DROP COLUMN \"cvv2\"");
         },
         "no column cvv2"},
        {"a foreign table only",
         [this] { rawScript("CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('keep');"); },
         "the file holds tables that are not the store's: notes"},
        {"a foreign table only, write-ahead log mode",
         [this] {
             rawScript("PRAGMA journal_mode = WAL; CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('keep');");
         },
         "the file holds tables that are not the store's: notes"},
        {"the store's table beside foreign ones",
         [this] {
             writeStore(true);
             rawScript("CREATE TABLE notes (x TEXT); CREATE VIEW audit AS SELECT 1;");
         },
         "not the store's: audit, notes"},
        {"a newer layout",
         [this] {
             writeStore(true);
             rawScript("PRAGMA user_version = 3");
         },
         "layout 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path("Documents"));
        c.make();
        ASSERT_TRUE(besideFile().empty());
        expectRefusedUnchanged(Store::kStoreNotOpenError, c.text);
    }
}

// A file that does not open as a database (garbage, cut short) and one with a damaged page are reported as damaged
// (error 6), never read as an empty store, and left as they were.
TEST_F(StoreFileRefusalTest, Open_DamagedFile_Error6ByteIdentical) {
    struct Case {
        const char* what;
        bool rollbackJournal;
        std::function<std::string(std::string)> damage;
    };
    static constexpr std::size_t page = 4096;
    const std::vector<Case> cases = {
        {"garbage", false, [](std::string b) { return std::string(b.size(), 'z'); }},
        {"cut in half", false, [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"cut in half, rollback journal", true, [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"cut inside the header", true, [](std::string b) { return b.substr(0, 50); }},
        {"cut to the first page", true, [](std::string b) { return b.substr(0, page); }},
        {"damaged page, rollback journal", true,
         [](std::string b) {
             std::fill(b.begin() + page, b.begin() + page + 12, '\xFF');
             return b;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path("Documents"));
        writeStore(c.rollbackJournal);
        const std::string bytes = fileBytes();
        ASSERT_GT(bytes.size(), 2 * page);
        writeBytes(c.damage(bytes));
        expectRefusedUnchanged(Store::kDamagedStoreError, "store is damaged");
    }
}

// A file of the first layout in a rollback journal, with the cardholder name and postal code in the clear, is
// taken over: enciphered in place, layout version and write-ahead log mode set, every row kept.
TEST_F(StoreFileRefusalTest, Open_FirstLayoutRollbackJournal_Migrated) {
    writeStore(true);
    rawScript("UPDATE \"Transaction\" SET \"cardHolderName\" = 'ANN EXAMPLE', \"postalCode\" = '12345';"
              "PRAGMA user_version = 1;");
    auto store = newStore();
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*storefixtures::fullEmvSale("D"), &error);
    ASSERT_FALSE(error) << error->message().value_or("");
    auto all = store->fetchAllTransactions();
    ASSERT_EQ(all.size(), 4u);
    auto row = store->queryTransactionWithId("B");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textForKey("cardHolderName"), "ANN EXAMPLE");
    EXPECT_EQ(row->textForKey("postalCode"), "12345");
    store.reset();
    EXPECT_EQ(pragma("user_version"), std::to_string(Store::kSchemaVersion));
    EXPECT_EQ(pragma("journal_mode"), "wal");
    EXPECT_EQ(fileBytes().find("ANN EXAMPLE"), std::string::npos);
}

// A migration that fails part way is rolled back whole: the layout version stays, no row is half enciphered, and
// the next operation tries again.
TEST_F(StoreFileRefusalTest, Open_MigrationFails_RolledBackWhole) {
    writeStore(true);
    rawScript("UPDATE \"Transaction\" SET \"cardHolderName\" = 'ANN EXAMPLE', \"postalCode\" = '12345';"
              "PRAGMA user_version = 1;"
              "CREATE TRIGGER refuse BEFORE UPDATE OF \"postalCode\" ON \"Transaction\" "
              "BEGIN SELECT RAISE(ABORT, 'postal code is read-only'); END;");
    auto store = newStore();
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*storefixtures::fullEmvSale("D"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Store::kStoreNotOpenError);
    EXPECT_NE(error->message().value_or("").find("postal code is read-only"), std::string::npos);
    EXPECT_EQ(pragma("user_version"), "1");
    EXPECT_NE(fileBytes().find("ANN EXAMPLE"), std::string::npos);

    rawScript("DROP TRIGGER refuse");
    error.reset();
    store->persistTransaction(*storefixtures::fullEmvSale("D"), &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(store->fetchAllTransactions().size(), 4u);
}
