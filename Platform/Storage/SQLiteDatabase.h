// A local SQLite 3 database file, the storage under the kit's local store.
//
// Every statement takes its values as bound parameters (`?` in the SQL text);
// nothing a caller passes is ever spliced into SQL. The file is created with
// mode 0600 (owner read and write only; SQLite gives its journal the same
// mode), an existing file is narrowed to 0600, and a symbolic link in its
// place is refused. The directory is the caller's to make private.
//
// Threads: one connection per object, guarded by one lock, so any thread may
// call any operation; a statement runs to completion (and, outside a
// transaction, is committed) before the call returns, so what one thread
// wrote is visible to every other thread, and to any other process, once its
// call has returned. A transaction holds the lock from begin to end, so other
// threads wait for it rather than see half of it. Owned by its user (the
// store service); closed when destroyed.
//
// The file is kept in write-ahead-log mode with normal synchronisation: a
// committed change survives a crash of the app, and the file stays whole
// after a power loss (which may take back the last commits). A caller that
// must look at a file before it changes anything in it opens it leaving its
// journal mode as found, and turns write-ahead logging on once it takes the
// file (useWriteAheadLog).
//
// A read-only connection (openReadOnly) never writes into the file, never
// changes its mode and creates nothing beside it: without a log or journal
// beside the file it reads the main file alone, as unchanging; with one, it
// reads what the log holds too, and fails where only a writer could go on
// (needsWriter).
#pragma once

#include "Platform/Storage/SQLiteResult.h"
#include "Platform/Storage/SQLiteValue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SQLiteDatabase {
public:
    using Parameters = std::vector<SQLiteValue>;

    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // What open() does with the file's journal mode.
    enum class JournalMode {
        WriteAheadLog,  // switches the file to write-ahead logging at once
        AsFound,        // leaves it as it is until useWriteAheadLog()
    };

    // Opens the file for reading and writing, creating it when missing;
    // nothing (with `error` set) when it cannot be opened or is not a
    // database.
    static std::unique_ptr<SQLiteDatabase> open(const std::string& path, std::string* error = nullptr,
                                                JournalMode journalMode = JournalMode::WriteAheadLog);
    // Opens an existing file for reading only; nothing (with `error` set)
    // when it is missing, is a symbolic link or cannot be opened. The content
    // is first read by the first statement, so a file that is no database
    // fails there (and hasSeenDamage()). Statements that would write fail.
    // A statement meets a lock another process holds at once, without waiting.
    static std::unique_ptr<SQLiteDatabase> openReadOnly(const std::string& path, std::string* error = nullptr);

    const std::string& path() const { return path_; }
    bool isReadOnly() const { return readOnly_; }

    // Switches a file opened with JournalMode::AsFound to write-ahead logging
    // (nothing to do when it is in that mode already). False, with `error`
    // set, inside a transaction, on a read-only connection, or when SQLite
    // fails.
    bool useWriteAheadLog(std::string* error = nullptr);

    // Runs one statement that returns no rows (rows it does return are
    // dropped). False, with `error` set, on failure.
    bool execute(const std::string& sql, const Parameters& parameters = {}, std::string* error = nullptr);
    // Runs several statements without parameters (schema set-up).
    bool executeScript(const std::string& sql, std::string* error = nullptr);
    // Runs one statement and collects its rows; nothing on failure.
    std::optional<SQLiteResult> query(const std::string& sql, const Parameters& parameters = {},
                                      std::string* error = nullptr);

    // Runs `body` inside one immediate transaction: committed when it answers
    // true, rolled back when it answers false or throws (the exception goes
    // on). False, with `error` set, when begin or commit fails or the body
    // answered false. Transactions do not nest.
    bool transaction(const std::function<bool(SQLiteDatabase&)>& body, std::string* error = nullptr);

    // True once a statement on this connection failed because the file is
    // damaged (SQLite found a malformed page, or the file is no database).
    bool hasSeenDamage() const { return damaged_; }
    // On a read-only connection: true once a statement failed because only a
    // connection that may write can go on (a journal left by a crash to roll
    // back, a log to recover, a lock a writer holds, or a write).
    bool needsWriter() const { return needsWriter_; }

    // Of the last successful insert / statement on this connection.
    std::int64_t lastInsertRowId() const;
    int changes() const;

private:
    struct Connection;
    SQLiteDatabase(std::string path, std::unique_ptr<Connection> connection, bool readOnly);

    bool run(const std::string& sql, const Parameters& parameters, SQLiteResult* result, std::string* error);
    void noteFailure(int rc);

    std::string path_;
    std::unique_ptr<Connection> connection_;
    mutable std::recursive_mutex mutex_;
    const bool readOnly_;
    bool inTransaction_ = false;
    std::atomic<bool> damaged_{false};
    std::atomic<bool> needsWriter_{false};
};

}  // namespace platform
