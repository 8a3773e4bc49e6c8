#include "Platform/Storage/AppDirectories.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Text/Date.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/SQLiteDatabase.h"
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "StoreFixtures.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace trovix;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        TVXUtilities::setStorePassword(std::string("store password"));
        platform::Log::addDestination(log, platform::LogLevel::Error);
        platform::Date::setClock([this] { return platform::Date(clock); });
    }
    void TearDown() override {
        platform::Date::setClock({});
        platform::Log::removeDestination(log);
        TVXUtilities::setStorePassword(std::nullopt);
        TVXPersistenceService::setSharedInstance(nullptr);
        platform::AppDirectories::setDataDirectory("");
    }

    std::string storeDirectory() const { return dir.path("Documents"); }
    std::string storeFile() const { return dir.path("Documents/Trovix.sqlite"); }
    std::unique_ptr<TVXSQLitePersistenceService> newStore() const {
        return std::make_unique<TVXSQLitePersistenceService>(storeDirectory());
    }
    // A second, plain connection on the store file.
    std::unique_ptr<platform::SQLiteDatabase> rawFile() const { return platform::SQLiteDatabase::open(storeFile()); }
    platform::SQLiteValue rawColumn(const std::string& column, const std::string& internalID) const {
        auto r = rawFile()->query("SELECT \"" + column + "\" FROM \"Transaction\" WHERE \"internalID\" = ?", {internalID});
        return r->rows.at(0).at(0);
    }
    std::int64_t rowCount() const {
        return std::get<std::int64_t>(rawFile()->query("SELECT count(*) FROM \"Transaction\"")->rows[0][0]);
    }
    bool logged(const std::string& part) const {
        for (const auto& line : log->lines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    static std::shared_ptr<TVXTransaction> plainSale(const std::string& internalID) {
        auto t = std::make_shared<TVXTransaction>(TVXTransactionType::SALE);
        t->setInternalID(internalID);
        t->setSubtotal(TVXAmount::amountWithString("5.00"));
        t->setTip(TVXAmount::amountWithString("1.00"));
        return t;
    }

    testsupport::TempDirectory dir;
    std::shared_ptr<platform::CapturingLogDestination> log = std::make_shared<platform::CapturingLogDestination>();
    double clock = 1700000000;
};

}  // namespace

// The store file is made 0600 in a directory the store makes 0700.
TEST_F(StoreTest, Open_NewStore_PrivateDirectoryAndFile) {
    auto store = newStore();
    store->persistTransaction(*plainSale("A"), nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(storeDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store->storePath(), storeFile());
}

// Persisting twice gives one row: createdDate kept, modifiedDate moved.
TEST_F(StoreTest, Persist_Twice_OneRowCreatedKeptModifiedMoved) {
    auto store = newStore();
    auto sale = plainSale("A");
    store->persistTransaction(*sale, nullptr);
    clock += 60;
    sale->setNotes(std::string("second"));
    store->persistTransaction(*sale, nullptr);
    EXPECT_EQ(rowCount(), 1);
    auto row = store->queryTransactionWithId("A");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->createdDate(), platform::Date(1700000000));
    EXPECT_EQ(row->modifiedDate(), platform::Date(1700000060));
    EXPECT_EQ(row->textForKey("notes"), "second");
    EXPECT_EQ(row->transaction()->notes(), "second");
}

// A nil property leaves its column as it was on update.
TEST_F(StoreTest, Persist_NilTip_ColumnUntouched) {
    auto store = newStore();
    auto sale = plainSale("A");
    store->persistTransaction(*sale, nullptr);
    sale->setTip(nullptr);
    store->persistTransaction(*sale, nullptr);
    auto row = store->queryTransactionWithId("A");
    EXPECT_EQ(row->decimalForKey("tip"), platform::Decimal::fromString("1"));
    EXPECT_FALSE(row->transaction()->tip());
}

// An enciphered text set to empty empties its column (it enciphers to nothing), where a nil one leaves it.
TEST_F(StoreTest, Persist_EncipheredTextEmptied_ColumnEmptied) {
    auto store = newStore();
    auto sale = storefixtures::fullEmvSale("E1");
    store->persistTransaction(*sale, nullptr);
    sale->setCustomerEmail(std::string());
    sale->setCustomerPhone(std::nullopt);
    store->persistTransaction(*sale, nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rawColumn("customerEmail", "E1")));
    auto row = store->queryTransactionWithId("E1");
    EXPECT_FALSE(row->textForKey("customerEmail"));
    EXPECT_EQ(row->textForKey("customerPhone"), "+15550100");

    auto fresh = storefixtures::fullEmvSale("E2");
    fresh->setAddress(std::string());
    store->persistTransaction(*fresh, nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rawColumn("address", "E2")));
}

// The columns a card sale fills: names match exactly, CVV2 never reaches cvv2, cardReader is the model's name.
TEST_F(StoreTest, Persist_CardSale_ColumnsByExactName) {
    auto store = newStore();
    auto sale = storefixtures::fullEmvSale("E1");
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*sale, &error);
    ASSERT_FALSE(error) << error->message().value_or("");
    auto row = store->queryTransactionWithId("E1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->cardReader(), "Orrin ZR2");
    EXPECT_TRUE(row->valueForKey("cvv2").isNull());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rawColumn("cvv2", "E1")));
    EXPECT_TRUE(row->valueForKey("isApproved").isNull());
    EXPECT_EQ(row->instanceClassName(), "TVXEmvTransaction");
    EXPECT_EQ(row->decimalForKey("totalAmount"), platform::Decimal::fromString("12.74"));
    EXPECT_EQ(row->decimalForKey("tax"), platform::Decimal::fromString("0.82"));
    EXPECT_EQ(row->transactionTypeValue(), TVXTransactionType::SALE);
    EXPECT_EQ(row->currentStatusValue(), TVXTransactionStatus::APPROVED);
    EXPECT_EQ(row->paymentMethodValue(), TVXPaymentMethod::CREDIT);
    EXPECT_EQ(row->dateForKey("transactionTime"), platform::Date(1704164645.25));
    EXPECT_EQ(row->textForKey("cardNumber"), "4111111111111111");
    EXPECT_EQ(row->textForKey("customerEmail"), "ann@example.com");
    EXPECT_EQ(row->textForKey("ksn"), "FFFF9876543210E00001");
    EXPECT_EQ(row->encryptedSwipe(), sale->encryptedSwipe());
    // Columns no transaction property names stay empty.
    for (const char* column : {"comments", "uniqueRef", "transactionID", "approvalStatus", "latitude"}) {
        EXPECT_TRUE(row->valueForKey(column).isNull()) << column;
    }
}

// Card data is never in the file in the clear: enciphered texts (the cardholder name and postal code among
// them), the card-data record and the archive.
TEST_F(StoreTest, Persist_CardSale_NoCardDataInClearInFile) {
    auto store = newStore();
    store->persistTransaction(*storefixtures::fullEmvSale("E1"), nullptr);
    auto cardNumber = rawColumn("cardNumber", "E1");
    ASSERT_TRUE(std::holds_alternative<platform::Bytes>(cardNumber));
    EXPECT_EQ(std::get<platform::Bytes>(cardNumber), *TVXUtilities::encryptStringToData(std::string("4111111111111111")));
    EXPECT_EQ(std::get<platform::Bytes>(rawColumn("cardHolderName", "E1")),
              *TVXUtilities::encryptStringToData(std::string("ANN EXAMPLE")));
    EXPECT_TRUE(std::holds_alternative<platform::Bytes>(rawColumn("postalCode", "E1")));
    EXPECT_TRUE(std::holds_alternative<platform::Bytes>(rawColumn("encryptedSwipe", "E1")));
    store.reset();
    for (const auto& entry : std::filesystem::directory_iterator(storeDirectory())) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        for (const char* secret : {"4111111111111111", "ann@example.com", "1 Main St", "+15550100", "ANN EXAMPLE",
                                   "12345"}) {
            EXPECT_EQ(content.str().find(secret), std::string::npos) << entry.path() << " holds " << secret;
        }
    }
}

// A save from a background thread is visible to a read on this thread once the call returns.
TEST_F(StoreTest, Persist_FromBackgroundThread_VisibleAfterReturn) {
    auto store = newStore();
    auto sale = plainSale("BG");
    std::thread([&] { store->persistTransaction(*sale, nullptr); }).join();
    auto restored = store->getTransactionWithId("BG");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->internalID(), "BG");
}

// Persists from several threads at once all land, each transaction in its own row.
TEST_F(StoreTest, Persist_FromSeveralThreads_EveryRowStored) {
    auto store = newStore();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 8; ++i) {
                store->persistTransaction(*plainSale("T" + std::to_string(t) + "-" + std::to_string(i)), nullptr);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(rowCount(), 32);
    EXPECT_EQ(store->fetchAllTransactions().size(), 32u);
}

// Reads of an empty store: no rows is nil and an empty list; an unknown identifier is nil.
TEST_F(StoreTest, Reads_EmptyStoreOrUnknownID_NilOrEmpty) {
    auto store = newStore();
    EXPECT_FALSE(store->getAllTransactions());
    EXPECT_TRUE(store->fetchAllTransactions().empty());
    EXPECT_FALSE(store->getTransactionWithId("nope"));
    EXPECT_FALSE(store->queryTransactionWithId("nope"));
}

// With 1001 rows both lists give the 1000 oldest, oldest first.
TEST_F(StoreTest, Reads_1001Rows_The1000Oldest) {
    auto store = newStore();
    for (int i = 0; i < 1001; ++i) {
        clock = 1700000000 + i;
        store->persistTransaction(*plainSale("T" + std::to_string(1000 + i)), nullptr);
    }
    auto rows = store->getAllTransactions();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1000u);
    EXPECT_EQ(rows->front()->internalID(), "T1000");
    EXPECT_EQ(rows->back()->internalID(), "T1999");
    auto all = store->fetchAllTransactions();
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all.front()->internalID(), "T1000");
    EXPECT_EQ(all.back()->internalID(), "T1999");
}

// createNewTransaction for a stored identifier returns the stored row without changing it.
TEST_F(StoreTest, CreateNew_StoredID_RowUnchanged) {
    auto store = newStore();
    auto sale = plainSale("A");
    auto first = store->createNewTransaction(*sale, nullptr);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->objectID().isTemporaryID());
    clock += 30;
    sale->setNotes(std::string("changed"));
    auto again = store->createNewTransaction(*sale, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->objectID(), first->objectID());
    EXPECT_EQ(again->modifiedDate(), platform::Date(1700000000));
    EXPECT_FALSE(again->textForKey("notes"));
    EXPECT_FALSE(store->queryTransactionWithId("A")->transaction()->notes());
}

// Delete removes the row with that identifier and leaves the others.
TEST_F(StoreTest, Delete_StoredID_RowGone) {
    auto store = newStore();
    store->persistTransaction(*plainSale("A"), nullptr);
    store->persistTransaction(*plainSale("B"), nullptr);
    std::shared_ptr<TVXMeaningfulError> error;
    store->deleteTransactionWithID("A", &error);
    store->deleteTransactionWithID("missing", &error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(store->queryTransactionWithId("A"));
    EXPECT_TRUE(store->queryTransactionWithId("B"));
}

// A new process on the same directory and password lists and restores what was stored.
TEST_F(StoreTest, Restart_NewProcessSameDirectory_ListsAndRestores) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TVXSQLitePersistenceService writer(storeDirectory());
        std::shared_ptr<TVXMeaningfulError> error;
        writer.persistTransaction(*storefixtures::fullEmvSale("E1"), &error);
        writer.persistTransaction(*plainSale("P1"), &error);
        ::_exit(error ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto reader = newStore();
    auto all = reader->fetchAllTransactions();
    ASSERT_EQ(all.size(), 2u);
    auto emv = std::dynamic_pointer_cast<TVXEmvTransaction>(all[0]);
    ASSERT_TRUE(emv);
    EXPECT_TRUE(storefixtures::sameCoding(*emv, *storefixtures::fullEmvSale("E1")));
    EXPECT_EQ(all[1]->internalID(), "P1");
}

// Without a store password every operation fails with an error and nothing is written.
TEST_F(StoreTest, NoStorePassword_EveryOperation_FailsAndWritesNothing) {
    TVXUtilities::setStorePassword(std::nullopt);
    auto store = newStore();
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*plainSale("A"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TVXSQLitePersistenceService::kNoStorePasswordError);
    EXPECT_NE(error->message().value_or("").find("store password"), std::string::npos);
    error.reset();
    EXPECT_FALSE(store->createNewTransaction(*plainSale("A"), &error));
    EXPECT_TRUE(error);
    error.reset();
    store->deleteTransactionWithID("A", &error);
    EXPECT_TRUE(error);
    EXPECT_FALSE(store->getAllTransactions());
    EXPECT_TRUE(store->fetchAllTransactions().empty());
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
    store->persistTransaction(*plainSale("A"), nullptr);
    EXPECT_TRUE(logged("no store password is set"));
}

// A save that fails is reported through the error out-parameter, and to the log at error level when there is none.
TEST_F(StoreTest, SaveFailure_WithAndWithoutErrorParameter_ReportedOrLogged) {
    auto store = newStore();
    store->persistTransaction(*plainSale("A"), nullptr);
    ASSERT_TRUE(rawFile()->execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON \"Transaction\" BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*plainSale("A"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TVXSQLitePersistenceService::kSaveError);
    EXPECT_FALSE(logged("disk says no"));

    store->persistTransaction(*plainSale("A"), nullptr);
    EXPECT_TRUE(logged("disk says no"));
    for (const auto& m : log->messages()) EXPECT_EQ(m.flag, platform::LogFlag::Error);
}

// A store that cannot be opened logs "Unresolved error" and tries again on the next operation.
TEST_F(StoreTest, Open_NewerOrDamagedFile_LoggedAndRetried) {
    std::filesystem::create_directories(storeDirectory());
    {
        auto raw = platform::SQLiteDatabase::open(storeFile());
        raw->execute("PRAGMA user_version = 9");
    }
    auto store = newStore();
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*plainSale("A"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TVXSQLitePersistenceService::kStoreNotOpenError);
    EXPECT_TRUE(logged("Unresolved error store was written by a newer version, layout 9"));

    std::filesystem::remove(storeFile());
    std::ofstream(storeFile()) << std::string(8192, 'z');
    EXPECT_FALSE(store->getAllTransactions());
    std::filesystem::remove(storeFile());
    error.reset();
    store->persistTransaction(*plainSale("A"), &error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(store->queryTransactionWithId("A"));
}

// A text column that does not decipher reads as empty, logged; the rest of the row stands.
TEST_F(StoreTest, Read_DamagedCipherColumn_EmptyAndLogged) {
    auto store = newStore();
    store->persistTransaction(*storefixtures::fullEmvSale("E1"), nullptr);
    ASSERT_TRUE(rawFile()->execute("UPDATE \"Transaction\" SET \"cardNumber\" = ? WHERE \"internalID\" = ?",
                                   {platform::Bytes(32, 0x5A), std::string("E1")}));
    auto row = store->queryTransactionWithId("E1");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->textForKey("cardNumber"));
    EXPECT_EQ(row->textForKey("maskedPAN"), "411111******1111");
    EXPECT_TRUE(logged("cardNumber"));
    EXPECT_TRUE(row->transaction());
}

// Rows whose archive cannot be restored (another password) are left out of fetchAllTransactions.
TEST_F(StoreTest, FetchAll_ArchiveUnderOtherPassword_LeftOut) {
    auto store = newStore();
    store->persistTransaction(*plainSale("OLD"), nullptr);
    TVXUtilities::setStorePassword(std::string("new password"));
    store->persistTransaction(*plainSale("NEW"), nullptr);
    auto rows = store->getAllTransactions();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 2u);
    auto all = store->fetchAllTransactions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->internalID(), "NEW");
}

// The look-up by internalID uses its index, so a persist costs the same at 5,000 rows as at 10.
TEST_F(StoreTest, Schema_LookUpByInternalID_UsesIndex) {
    auto store = newStore();
    store->persistTransaction(*plainSale("A"), nullptr);
    auto plan = rawFile()->query(
        "EXPLAIN QUERY PLAN SELECT rowID FROM \"Transaction\" WHERE \"internalID\" = ? LIMIT 1", {std::string("A")});
    ASSERT_TRUE(plan && !plan->rows.empty());
    std::string detail;
    for (const auto& r : plan->rows) detail += std::get<std::string>(r.back()) + ";";
    EXPECT_NE(detail.find("USING COVERING INDEX TransactionInternalID"), std::string::npos) << detail;
    auto unique = rawFile()->query("SELECT \"unique\" FROM pragma_index_list('Transaction') WHERE name = ?",
                                   {std::string("TransactionInternalID")});
    EXPECT_EQ(std::get<std::int64_t>(unique->rows.at(0).at(0)), 1);
}

// The SDK's transactions reach the SDK's own store in the host app's documents directory, and the host reads them back.
TEST_F(StoreTest, SharedStore_PersistAndCancel_ReadBackThroughDatabase) {
    platform::AppDirectories::setDataDirectory(dir.path());
    auto sale = storefixtures::fullEmvSale("S1");
    sale->persist();
    sale->cancel();
    auto all = TVXDatabase::getAllTransactions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->pendingStatus(), TVXTransactionStatus::CANCELLED);
    EXPECT_TRUE(TVXDatabase::getTransactionWithId("S1"));
    EXPECT_EQ(TVXPersistenceService::sharedInstance()->queryTransactionWithId("S1")->pendingStatusValue(),
              TVXTransactionStatus::CANCELLED);
    EXPECT_TRUE(std::filesystem::exists(storeFile()));
}

// A file of the first layout, with the cardholder name and postal code in the clear, has them enciphered in
// place when the store opens it; they read back as they were.
TEST_F(StoreTest, Open_FirstLayoutWithClearCardholder_EncipheredInPlace) {
    newStore()->persistTransaction(*storefixtures::fullEmvSale("E1"), nullptr);
    ASSERT_TRUE(rawFile()->execute("UPDATE \"Transaction\" SET \"cardHolderName\" = 'ANN EXAMPLE', "
                                   "\"postalCode\" = '12345'"));
    ASSERT_TRUE(rawFile()->execute("PRAGMA user_version = 1"));
    auto store = newStore();
    auto row = store->queryTransactionWithId("E1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textForKey("cardHolderName"), "ANN EXAMPLE");
    EXPECT_EQ(row->textForKey("postalCode"), "12345");
    EXPECT_TRUE(std::holds_alternative<platform::Bytes>(rawColumn("cardHolderName", "E1")));
    EXPECT_TRUE(std::holds_alternative<platform::Bytes>(rawColumn("postalCode", "E1")));
    EXPECT_EQ(std::get<std::int64_t>(rawFile()->query("PRAGMA user_version")->rows[0][0]),
              TVXSQLitePersistenceService::kSchemaVersion);
}
