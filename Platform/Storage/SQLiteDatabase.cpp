/*
 * Wraps one SQLite connection behind a recursive lock, with prepared statements cached by their
 * SQL text. Opening for writing first makes the file private, then sets up the connection and
 * tests that it can be used; opening read-only leaves the file and its mode alone. Both execute
 * and query go through run, which binds, steps and copies the rows out before it returns, while
 * scripts go straight to SQLite. Failures of SQLite calls that prepare or run SQL pass through
 * noteFailure, which keeps what they say about the file. A transaction holds the lock from BEGIN
 * to its end, so calls from other threads wait.
 */
#include "Platform/Storage/SQLiteDatabase.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace platform {

namespace {

// How long a statement waits for a lock another process holds on the file
// before it fails as busy. Inside one process the connection's own lock
// serialises callers, so only a second process ever makes SQLite wait.
constexpr int kBusyTimeoutMilliseconds = 2000;

// Joins the general text of the code with the connection's own message when they differ, as in
// constraint failed: UNIQUE constraint failed: t.a. The message belongs to the latest call on the
// connection, so this has to run before another call replaces it. The handle can be null when an
// open fails for lack of memory.
std::string describe(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* message = sqlite3_errmsg(db);
        if (message && text != message) text += std::string(": ") + message;
    }
    return text;
}

// Creates the file with mode 0600 when it is missing and narrows an existing
// one to 0600, so that SQLite (which gives its journal files the mode of the
// database) never makes a file others can read.
bool preparePrivateFile(const std::string& path, std::string* error) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // mode of a link's target is never changed.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Type and mode are read and changed through the descriptor, so they concern the file that was
    // opened even if the path is renamed meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type: 0100644 becomes 0644, which is not 0600, so the mode is set.
        ok = false;
    } else if (ok && (st.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
        if (!ok && error) *error = "cannot set the mode of " + path + ": " + std::strerror(errno);
    } else if (!ok && error) {
        *error = "cannot inspect " + path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return ok;
}

bool exists(const std::string& path) {
    struct stat st {};
    // Uses lstat, so a symbolic link counts as present even when its target is missing. Any
    // failure counts as absent.
    return ::lstat(path.c_str(), &st) == 0;
}

// A "file:" URI for the path: every byte outside a plain set is %-escaped,
// so that '?', '#' and '%' in a directory name stay part of the path.
std::string fileURI(const std::string& path, const char* query) {
    std::string uri = "file:";
    // The byte must be unsigned: 0xC3 then prints as %C3, while a negative char would widen to
    // eight hex digits and be cut off by the buffer. As an example, the path /a b?.db with the
    // query mode=ro gives file:/a%20b%3F.db?mode=ro.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "?" + query;
}

}  // namespace

struct SQLiteDatabase::Connection {
    sqlite3* db = nullptr;
    // Prepared statements by SQL text, reused from call to call.
    std::map<std::string, sqlite3_stmt*> statements;

    ~Connection() {
        // Statements are finalized before the close, because sqlite3_close_v2 keeps a connection
        // open in the background for as long as it has unfinalized statements.
        for (auto& entry : statements) sqlite3_finalize(entry.second);
        if (db) sqlite3_close_v2(db);
    }
};

SQLiteDatabase::SQLiteDatabase(std::string path, std::unique_ptr<Connection> connection, bool readOnly)
    : path_(std::move(path)), connection_(std::move(connection)), readOnly_(readOnly) {}

// Defined here because destroying the unique_ptr needs the complete Connection type.
SQLiteDatabase::~SQLiteDatabase() = default;

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path, std::string* error,
                                                     JournalMode journalMode) {
    if (!preparePrivateFile(path, error)) return nullptr;
    auto connection = std::make_unique<Connection>();
    // Opens without SQLITE_OPEN_CREATE, since preparePrivateFile has already made the file; SQLite
    // takes an empty file as an empty database.
    int rc = sqlite3_open_v2(path.c_str(), &connection->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite usually hands back a handle even when the open fails. It already sits in the
    // Connection, whose destructor closes it on this return.
    if (rc != SQLITE_OK) {
        if (error) *error = "cannot open " + path + ": " + describe(connection->db, rc);
        return nullptr;
    }
    sqlite3_extended_result_codes(connection->db, 1);
    sqlite3_busy_timeout(connection->db, kBusyTimeoutMilliseconds);
    std::unique_ptr<SQLiteDatabase> database(new SQLiteDatabase(path, std::move(connection), false));
    // Reading the schema is the first access to the file's content: a file
    // that is not a database fails here rather than on the first store call.
    std::string why;
    // The steps stop at the first failure, whose text is left in why. Foreign key enforcement is a
    // setting of the connection, not of the file, so it has to be turned on at each open. A
    // journal mode other than WriteAheadLog leaves the file's mode as it is.
    if ((journalMode == JournalMode::WriteAheadLog && !database->useWriteAheadLog(&why)) ||
        !database->executeScript("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", &why) ||
        !database->query("SELECT count(*) FROM sqlite_schema", {}, &why)) {
        if (error) *error = "cannot use " + path + ": " + why;
        return nullptr;
    }
    return database;
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openReadOnly(const std::string& path, std::string* error) {
    // A log or a journal beside the file holds part of its content (or a
    // recovery to make): read it with the file. Otherwise read the main file
    // alone as unchanging, which takes no lock and creates no -wal or -shm
    // file beside it, whatever journal mode the file names.
    const bool companion = exists(path + "-wal") || exists(path + "-journal");
    // With immutable=1 SQLite does no locking and no change detection, so the file must not change
    // while this connection is open.
    const std::string uri = fileURI(path, companion ? "mode=ro" : "immutable=1");
    auto connection = std::make_unique<Connection>();
    int rc = sqlite3_open_v2(uri.c_str(), &connection->db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = "cannot open " + path + ": " + describe(connection->db, rc);
        return nullptr;
    }
    // No busy timeout is set, so a lock held by another connection fails at once. The schema is
    // not read here either: a file that is not a database shows up at the first statement.
    sqlite3_extended_result_codes(connection->db, 1);
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(path, std::move(connection), true));
}

bool SQLiteDatabase::useWriteAheadLog(std::string* error) {
    // The lock is recursive because executeScript takes it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (readOnly_) {
        if (error) *error = "the connection is read-only";
        return false;
    }
    if (inTransaction_) {
        if (error) *error = "the journal mode cannot change inside a transaction";
        return false;
    }
    return executeScript("PRAGMA journal_mode=WAL;", error);
}

bool SQLiteDatabase::execute(const std::string& sql, const Parameters& parameters, std::string* error) {
    return run(sql, parameters, nullptr, error);
}

std::optional<SQLiteResult> SQLiteDatabase::query(const std::string& sql, const Parameters& parameters,
                                                  std::string* error) {
    SQLiteResult result;
    // A query that matches nothing gives a result with no rows; nullopt is kept for failure, and
    // rows collected before an error are dropped.
    if (!run(sql, parameters, &result, error)) return std::nullopt;
    return result;
}

// Called with the lock held. The low byte of an extended code is its primary code:
// SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF = 5, which is SQLITE_BUSY. Without the mask the
// extended codes would match none of these cases.
void SQLiteDatabase::noteFailure(int rc) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) damaged_ = true;
    // On a read-only connection these codes can mean that the file needs work only a writer may
    // do, such as recovering a log. An attempt to write through the connection raises the same
    // flag.
    if (readOnly_ && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_BUSY)) {
        needsWriter_ = true;
    }
}

bool SQLiteDatabase::executeScript(const std::string& sql, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    char* message = nullptr;
    // Runs any number of statements without the cache and stops at the first failure. Outside a
    // transaction, the statements before it keep their effect.
    int rc = sqlite3_exec(connection_->db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        noteFailure(rc);
        if (error) *error = message ? std::string(message) : describe(connection_->db, rc);
        // The message was allocated by SQLite and must go back through sqlite3_free, which accepts
        // null.
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SQLiteDatabase::run(const std::string& sql, const Parameters& parameters, SQLiteResult* result,
                         std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sqlite3* db = connection_->db;
    sqlite3_stmt* statement = nullptr;
    // The key is the exact text, and an entry lives as long as the connection. Values belong in
    // parameters: written into the SQL, each new value would add another statement to the cache.
    auto cached = connection_->statements.find(sql);
    if (cached != connection_->statements.end()) {
        statement = cached->second;
    } else {
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size() + 1), SQLITE_PREPARE_PERSISTENT,
                                    &statement, &tail);
        if (rc != SQLITE_OK) {
            noteFailure(rc);
            if (error) *error = describe(db, rc);
            return false;
        }
        // SQLite reports success with a null statement when the text is blank or holds only a
        // comment.
        if (!statement) {
            if (error) *error = "empty statement";
            return false;
        }
        // The tail points just past the first statement and must be the end of the text. A final
        // semicolon is accepted, but even a space after it is refused. The statement is not in the
        // cache yet, so it is finalized here.
        if (tail && *tail != '\0') {
            sqlite3_finalize(statement);
            if (error) *error = "one statement expected";
            return false;
        }
        connection_->statements.emplace(sql, statement);
    }

    // Leaves the cached statement ready for its next use.
    struct Reset {
        sqlite3_stmt* s;
        // Runs on every return below, after the error text has been taken. The reset ends the
        // statement's hold on the database, and clearing the bindings frees the copied values.
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{statement};

    // SQLite treats unbound parameters as NULL, so a missing one would otherwise pass unnoticed.
    // The count is the highest parameter index, so a numbered parameter used twice counts once.
    if (static_cast<int>(parameters.size()) != sqlite3_bind_parameter_count(statement)) {
        if (error) *error = "statement takes " + std::to_string(sqlite3_bind_parameter_count(statement)) +
                            " parameters, " + std::to_string(parameters.size()) + " given";
        return false;
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // SQLite numbers parameters from 1, so parameters[0] is bound at index 1.
        int index = static_cast<int>(i) + 1;
        int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return sqlite3_bind_null(statement, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(statement, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(statement, index, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    // An empty blob is bound as a zero-length blob, not NULL.
                    return sqlite3_bind_blob64(statement, index, v.empty() ? "" : static_cast<const void*>(v.data()),
                                               v.size(), SQLITE_TRANSIENT);
                }
            },
            parameters[i]);
        if (rc != SQLITE_OK) {
            if (error) *error = describe(db, rc);
            return false;
        }
    }

    // Names are filled in before the first step, so a query without rows still reports its
    // columns.
    if (result) {
        int columns = sqlite3_column_count(statement);
        result->columnNames.clear();
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(statement, c);
            result->columnNames.emplace_back(name ? name : "");
        }
    }
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) {
            noteFailure(rc);
            if (error) *error = describe(db, rc);
            return false;
        }
        // Without a result the rows are stepped over, so a statement that returns rows still runs
        // to its end.
        if (!result) continue;
        int columns = sqlite3_column_count(statement);
        std::vector<SQLiteValue> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // Goes by the type of the value in this row, not the declared type of the column, so
            // one column can give different types in different rows.
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, c)); break;
                case SQLITE_TEXT: {
                    // The text is fetched before its size, because fetching may convert the value
                    // and the size must be that of the converted form. The pointer lasts only
                    // until the next step, hence the copy.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.emplace_back(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
                    break;
                }
                case SQLITE_BLOB: {
                    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, c));
                    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
                    // SQLite returns null for a zero-length blob. It becomes empty Bytes here,
                    // while SQL NULL becomes monostate below, so the two stay distinct.
                    row.emplace_back(blob ? Bytes(blob, blob + size) : Bytes{});
                    break;
                }
                default: row.emplace_back(std::monostate{}); break;
            }
        }
        result->rows.push_back(std::move(row));
    }
}

bool SQLiteDatabase::transaction(const std::function<bool(SQLiteDatabase&)>& body, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (inTransaction_) {
        if (error) *error = "transactions do not nest";
        return false;
    }
    // IMMEDIATE takes the write lock at the start, so a busy database fails here, before the body
    // has run, and not at the body's first write.
    if (!execute("BEGIN IMMEDIATE", {}, error)) return false;
    inTransaction_ = true;
    bool committed = false;
    try {
        // The body runs on this thread under the recursive lock, so it can call execute and query
        // on the same database; only another transaction is refused.
        if (body(*this)) {
            committed = execute("COMMIT", {}, error);
        } else if (error && error->empty()) {
            *error = "transaction abandoned";
        }
    } catch (...) {
        // The flag is cleared before the exception goes on, or every later transaction on this
        // connection would be refused as nested.
        execute("ROLLBACK");
        inTransaction_ = false;
        throw;
    }
    // Covers both a body that returned false and a COMMIT that failed, which can leave the
    // transaction open. If SQLite has already rolled back by itself, this statement fails and its
    // result is ignored.
    if (!committed) execute("ROLLBACK");
    inTransaction_ = false;
    return committed;
}

// The value belongs to the connection, not to the calling thread. Insert and read inside one
// transaction body, where the lock is held throughout, or another thread's insert may come between
// them.
std::int64_t SQLiteDatabase::lastInsertRowId() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return sqlite3_last_insert_rowid(connection_->db);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE on the connection; other statements leave
// the number as it was.
int SQLiteDatabase::changes() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return sqlite3_changes(connection_->db);
}

}  // namespace platform
