// The local transaction store: one SQLite file, "Trovix.sqlite", in the host
// app's documents directory, with one table for the entity "Transaction"
// keyed (unique index) by the transaction's `internalID`. Each row holds the
// searchable columns copied from the transaction (TVXObjectMapperService),
// with card and customer texts enciphered by the string cipher, the reader's
// card-data record and the whole transaction as encrypted archives under the
// store password (TVXUtilities).
//
// The directory is the host app's documents directory
// (platform::AppDirectories) unless one is given; it is made with mode 0700
// when missing, and the file is made with mode 0600; when the documents
// directory changes, the next operation opens the store in the new one. The
// store opens on first use, and decides on an existing file before it
// writes a byte into it: a read-only look checks the file's integrity, its
// layout version, its tables and the columns of its table. A file that is no
// database (cut short, garbage) or has a damaged page is refused as damaged
// ("store is damaged", never read as an empty store); a file of a newer
// layout, one missing a column the store writes, or one holding tables that
// are not the store's (named in the error) is refused as incompatible. A
// refused file is left byte for byte as it was (no write-ahead log mode, no
// layout version, no table or index). An accepted file of an older layout is
// migrated in one transaction that checks the layout again first and sets
// the layout version last. Every refusal is logged at error level and the
// next operation tries again. A file in which a page cannot be read after opening is treated as
// damaged for the rest of the process: every operation fails with a store error and nothing
// more is written into it. The store never deletes or moves the file.
// Without a store password every operation fails with an error and writes
// nothing.
//
// Every cell is read as the kind the store writes: a cell of another kind is
// a store error (in the row number, the operation fails; in a column, it is
// logged with the row's identifier and the column reads as empty). A row
// whose transaction cannot be restored is logged with its identifier and
// left out of fetchAllTransactions; the other rows are listed.
//
// Failures go to the error out-parameter when one is given and are otherwise
// written to the SDK log at error level; reads report theirs to the log.
//
// Threads: any thread may call any operation. The store has one SQLite
// connection behind one lock; each operation runs to its end (a write
// committed to the file) before it returns, so a transaction stored on a
// background thread is visible to the main thread once the call returns.
// Enciphering and archiving run outside the lock.
//
// Column storage: texts as TEXT; enciphered texts and the two archives as
// BLOB; decimals as their exact text; dates as REAL seconds since 1970; the
// 16-bit integers and the flag as INTEGER; the floats as REAL.
#pragma once

#include "Trovix/Core/Services/TVXPersistenceService.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class LogSource;
class SQLiteDatabase;
}

namespace trovix {

class TVXCoreTransaction;

class TVXSQLitePersistenceService : public TVXPersistenceService {
public:
    using Error = std::shared_ptr<TVXMeaningfulError>;

    static constexpr const char* kStoreFileName = "Trovix.sqlite";
    // At most this many rows are listed, the oldest first.
    static constexpr int kFetchLimit = 1000;
    // The version of the table layout this store writes (the file's user_version).
    // Layout 2 enciphers the cardholder name and the postal code.
    static constexpr int kSchemaVersion = 2;

    // Error codes of the store's failures.
    enum ErrorCode {
        kStoreNotOpenError = 1,
        kNoStorePasswordError = 2,
        kNoTransactionIDError = 3,
        kArchiveError = 4,
        kSaveError = 5,
        // The file failed its integrity check, or a page could not be read.
        kDamagedStoreError = 6,
        // A column holds a value of another kind than the store writes.
        kColumnTypeError = 7,
    };
    static constexpr const char* kErrorSource = "TVXPersistenceService";

    // A store in the host app's documents directory, or in `directory`.
    TVXSQLitePersistenceService();
    explicit TVXSQLitePersistenceService(std::string directory);
    ~TVXSQLitePersistenceService() override;

    void persistTransaction(const TVXTransaction& transaction, Error* error) override;
    std::shared_ptr<TVXCoreTransaction> createNewTransaction(const TVXTransaction& transaction,
                                                             Error* error) override;
    void deleteTransactionWithID(const std::string& internalID, Error* error) override;
    std::shared_ptr<TVXCoreTransaction> queryTransactionWithId(const std::string& internalID) override;
    std::optional<Rows> getAllTransactions() override;
    std::shared_ptr<TVXTransaction> getTransactionWithId(const std::string& internalID) override;
    std::vector<std::shared_ptr<TVXTransaction>> fetchAllTransactions() override;

    // The store file's path once it is open.
    std::optional<std::string> storePath() const;

private:
    struct Store;

    // The open database, opening it first when needed; nullptr (with `why`
    // and `code` set) when it cannot be opened or is damaged.
    platform::SQLiteDatabase* database(std::string* why, int* code);
    // What the store makes of a file before it writes into it
    // (TVXSQLitePersistenceService_Layout.cpp).
    struct FileVerdict {
        int failure = 0;  // 0 when the store takes the file, else the error code
        std::string error;  // the failure, and what was found, for the log line
        std::string info;
        std::int64_t layout = 0;  // the file's layout version (user_version)
        bool hasTable = false;    // the file holds the store's table
        // The file needs a recovery only a writer can make (a journal left by
        // a crash): it is decided on, in full, once it is open for writing.
        bool undecided = false;
    };
    // Decides on the file at `path` through a read-only connection that
    // writes nothing; a missing or empty file is a new store.
    static FileVerdict inspectFile(const std::string& path);
    // Decides on a file from its content, read through `db` (read-only, or
    // the store's own inside a transaction): integrity (when
    // `checkIntegrity`), layout version, tables and columns.
    static FileVerdict checkLayout(platform::SQLiteDatabase& db, bool checkIntegrity);
    // Takes the file, opened with its journal mode as found, over in one
    // transaction: checks the layout again, then makes the table and brings
    // an older layout to this one, the layout version last; rolled back (with
    // `verdict` telling why) when refused. Write-ahead logging is turned on
    // once the transaction has committed.
    static bool adopt(platform::SQLiteDatabase& db, FileVerdict* verdict);
    // Brings the rows of an older layout to this one (inside adopt's
    // transaction).
    static bool migrate(platform::SQLiteDatabase& db, std::int64_t layout, std::string* why);
    // Checks the password and the store for an operation.
    platform::SQLiteDatabase* ready(std::string* why, int* code);
    std::shared_ptr<TVXCoreTransaction> upsert(const TVXTransaction& transaction, bool update, Error* error);
    std::shared_ptr<TVXCoreTransaction> fetchOne(platform::SQLiteDatabase& db, const std::string& internalID,
                                                 std::string* why, const platform::LogSource& source);

    std::optional<std::string> directory_;
    mutable std::mutex openMutex_;
    std::unique_ptr<Store> store_;
    std::vector<std::unique_ptr<Store>> retired_;  // stores of directories the host app has left
};

}  // namespace trovix
