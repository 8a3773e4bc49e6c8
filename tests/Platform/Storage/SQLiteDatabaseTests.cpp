#include "Platform/Storage/SQLiteDatabase.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in `dir` other than `file` (a -wal, -shm or -journal beside it).
std::vector<std::string> beside(const std::string& dir, const std::string& file) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename() != file) found.push_back(e.path().filename().string());
    }
    return found;
}

std::string journalMode(SQLiteDatabase& db) {
    auto rows = db.query("PRAGMA journal_mode");
    return rows && !rows->rows.empty() ? std::get<std::string>(rows->rows[0][0]) : std::string();
}

}  // namespace

// A new database file, and its journal, are readable by the owner only.
TEST(SQLiteDatabase, Open_NewFile_CreatedWithMode0600) {
    testsupport::TempDirectory dir;
    auto db = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE t (v TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?)", {std::string("x")}));
    EXPECT_EQ(modeOf(dir.path("t.sqlite")), 0600u);
    for (const char* side : {"t.sqlite-wal", "t.sqlite-shm"}) {
        if (std::filesystem::exists(dir.path(side))) {
            EXPECT_EQ(modeOf(dir.path(side)), 0600u) << side;
        }
    }
}

// An existing file that others could read is narrowed to 0600; a link in its place is refused.
TEST(SQLiteDatabase, Open_ExistingWideFileOrLink_NarrowedOrRefused) {
    testsupport::TempDirectory dir;
    std::ofstream(dir.path("wide.sqlite")).close();
    ::chmod(dir.path("wide.sqlite").c_str(), 0644);
    EXPECT_TRUE(SQLiteDatabase::open(dir.path("wide.sqlite")));
    EXPECT_EQ(modeOf(dir.path("wide.sqlite")), 0600u);

    std::filesystem::create_symlink(dir.path("wide.sqlite"), dir.path("link.sqlite"));
    std::string error;
    EXPECT_FALSE(SQLiteDatabase::open(dir.path("link.sqlite"), &error));
    EXPECT_FALSE(error.empty());
}

// A file that is not a database, and a directory that does not exist, fail at open with a reason.
TEST(SQLiteDatabase, Open_DamagedFileOrMissingDirectory_FailsWithError) {
    testsupport::TempDirectory dir;
    std::ofstream(dir.path("junk.sqlite")) << std::string(4096, 'x');
    std::string error;
    EXPECT_FALSE(SQLiteDatabase::open(dir.path("junk.sqlite"), &error));
    EXPECT_NE(error.find("junk.sqlite"), std::string::npos);
    error.clear();
    EXPECT_FALSE(SQLiteDatabase::open(dir.path("missing/x.sqlite"), &error));
    EXPECT_FALSE(error.empty());
}

// Bound values keep their kind and are never read as SQL, whatever text they hold.
TEST(SQLiteDatabase, BoundParameters_EveryKindAndHostileText_StoredVerbatim) {
    testsupport::TempDirectory dir;
    auto db = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(db->execute("CREATE TABLE t (a, b, c, d, e)"));
    const std::string hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                            {std::monostate{}, std::int64_t{-7}, 2.5, hostile, Bytes{0, 1, 0}}));
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                            {std::monostate{}, std::int64_t{0}, 0.0, std::string(), Bytes{}}));
    auto rows = db->query("SELECT a, b, c, d, e FROM t WHERE d = ?", {hostile});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->rows.size(), 1u);
    const auto& r = rows->rows[0];
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r[0]));
    EXPECT_EQ(std::get<std::int64_t>(r[1]), -7);
    EXPECT_EQ(std::get<double>(r[2]), 2.5);
    EXPECT_EQ(std::get<std::string>(r[3]), hostile);
    EXPECT_EQ(std::get<Bytes>(r[4]), (Bytes{0, 1, 0}));
    EXPECT_EQ(rows->columnIndex("d"), 3u);

    auto empty = db->query("SELECT e FROM t WHERE b = 0");
    ASSERT_TRUE(empty && empty->rows.size() == 1);
    EXPECT_TRUE(std::holds_alternative<Bytes>(empty->rows[0][0]));
}

// Wrong parameter counts, bad SQL and several statements in one call are refused with a reason.
TEST(SQLiteDatabase, Execute_CallerErrors_FailWithError) {
    testsupport::TempDirectory dir;
    auto db = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(db->execute("CREATE TABLE t (v)"));
    for (auto [sql, params] : std::vector<std::pair<std::string, SQLiteDatabase::Parameters>>{
             {"INSERT INTO t VALUES (?)", {}},
             {"INSERT INTO t VALUES (?)", {std::int64_t{1}, std::int64_t{2}}},
             {"INSERT INTO nowhere VALUES (1)", {}},
             {"INSERT INTO t VALUES (1); DELETE FROM t", {}}}) {
        SCOPED_TRACE(sql);
        std::string error;
        EXPECT_FALSE(db->execute(sql, params, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(std::get<std::int64_t>(db->query("SELECT count(*) FROM t")->rows[0][0]), 0);
}

// A transaction whose body gives up, or throws, leaves nothing behind.
TEST(SQLiteDatabase, Transaction_BodyFailsOrThrows_RolledBack) {
    testsupport::TempDirectory dir;
    auto db = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(db->execute("CREATE TABLE t (v)"));
    EXPECT_TRUE(db->transaction([](SQLiteDatabase& d) { return d.execute("INSERT INTO t VALUES (1)"); }));
    EXPECT_FALSE(db->transaction([](SQLiteDatabase& d) {
        d.execute("INSERT INTO t VALUES (2)");
        return false;
    }));
    EXPECT_THROW(db->transaction([](SQLiteDatabase& d) -> bool {
        d.execute("INSERT INTO t VALUES (3)");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(db->transaction([](SQLiteDatabase& d) { return d.transaction([](SQLiteDatabase&) { return true; }); }));
    EXPECT_EQ(std::get<std::int64_t>(db->query("SELECT count(*) FROM t")->rows[0][0]), 1);
}

// Writes from several threads at once all land, and a second connection sees them after the calls return.
TEST(SQLiteDatabase, Threads_ConcurrentWriters_AllRowsVisibleToSecondConnection) {
    testsupport::TempDirectory dir;
    auto db = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(db->execute("CREATE TABLE t (v INTEGER)"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&db, t] {
            for (int i = 0; i < 50; ++i) {
                db->transaction([&](SQLiteDatabase& d) {
                    return d.execute("INSERT INTO t VALUES (?)", {std::int64_t{t * 100 + i}});
                });
            }
        });
    }
    for (auto& th : threads) th.join();
    auto other = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(other);
    EXPECT_EQ(std::get<std::int64_t>(other->query("SELECT count(DISTINCT v) FROM t")->rows[0][0]), 200);
}

// A statement that meets a malformed page fails and marks the connection as having seen damage; other failures
// do not.
TEST(SQLiteDatabase, Query_DamagedPage_FailsAndDamageSeen) {
    testsupport::TempDirectory dir;
    const std::string path = dir.path("t.sqlite");
    {
        auto db = SQLiteDatabase::open(path);
        ASSERT_TRUE(db->execute("CREATE TABLE t (v TEXT)"));
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?)", {std::string(100, 'x')}));
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 8192u);
    std::fill(bytes.begin() + 4096, bytes.begin() + 4108, '\xFF');
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

    auto db = SQLiteDatabase::open(path);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->query("SELECT no_such_column FROM t"));
    EXPECT_FALSE(db->hasSeenDamage());
    std::string error;
    EXPECT_FALSE(db->query("SELECT count(*) FROM t", {}, &error));
    EXPECT_TRUE(db->hasSeenDamage()) << error;
}

// A read-only connection reads a file in either journal mode, whatever its name holds ('?', '#', '%'), and refuses
// every write: the file keeps its bytes and nothing is made beside it.
TEST(SQLiteDatabase, OpenReadOnly_ExistingFile_ReadsButNeverWrites) {
    for (auto mode : {SQLiteDatabase::JournalMode::AsFound, SQLiteDatabase::JournalMode::WriteAheadLog}) {
        SCOPED_TRACE(mode == SQLiteDatabase::JournalMode::AsFound ? "rollback journal" : "write-ahead log");
        testsupport::TempDirectory dir;
        const std::string name = "a?b#c%20.sqlite";
        {
            auto db = SQLiteDatabase::open(dir.path(name), nullptr, mode);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->execute("CREATE TABLE t (v TEXT)"));
            ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?)", {std::string("kept")}));
        }
        ASSERT_TRUE(beside(dir.path(), name).empty());
        const std::string before = bytesOf(dir.path(name));
        {
            std::string error;
            auto db = SQLiteDatabase::openReadOnly(dir.path(name), &error);
            ASSERT_TRUE(db) << error;
            EXPECT_TRUE(db->isReadOnly());
            auto rows = db->query("SELECT v FROM t");
            ASSERT_TRUE(rows && rows->rows.size() == 1);
            EXPECT_EQ(std::get<std::string>(rows->rows[0][0]), "kept");
            EXPECT_FALSE(db->needsWriter());

            EXPECT_FALSE(db->execute("INSERT INTO t VALUES ('new')", {}, &error));
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(db->needsWriter());
            EXPECT_FALSE(db->executeScript("PRAGMA user_version = 7; CREATE TABLE u (x);"));
            EXPECT_FALSE(db->transaction([](SQLiteDatabase& d) { return d.execute("DELETE FROM t"); }));
            EXPECT_FALSE(db->useWriteAheadLog());
            EXPECT_FALSE(db->hasSeenDamage());
            EXPECT_TRUE(beside(dir.path(), name).empty());
        }
        EXPECT_TRUE(bytesOf(dir.path(name)) == before) << "the file was changed";
        EXPECT_TRUE(beside(dir.path(), name).empty());
    }
}

// With a log beside the file (a writer still has it open), a read-only connection reads what the log holds too.
TEST(SQLiteDatabase, OpenReadOnly_LogBesideFile_ReadsLoggedRows) {
    testsupport::TempDirectory dir;
    auto writer = SQLiteDatabase::open(dir.path("t.sqlite"));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->execute("CREATE TABLE t (v INTEGER)"));
    ASSERT_TRUE(writer->execute("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(std::filesystem::exists(dir.path("t.sqlite-wal")));
    auto reader = SQLiteDatabase::openReadOnly(dir.path("t.sqlite"));
    ASSERT_TRUE(reader);
    auto rows = reader->query("SELECT count(*) FROM t");
    ASSERT_TRUE(rows);
    EXPECT_EQ(std::get<std::int64_t>(rows->rows[0][0]), 1);
}

// A missing file and a link are refused at open; a file that is no database opens and fails on its first
// statement as damage.
TEST(SQLiteDatabase, OpenReadOnly_MissingLinkOrJunk_Refused) {
    testsupport::TempDirectory dir;
    std::string error;
    EXPECT_FALSE(SQLiteDatabase::openReadOnly(dir.path("missing.sqlite"), &error));
    EXPECT_NE(error.find("missing.sqlite"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing.sqlite")));

    ASSERT_TRUE(SQLiteDatabase::open(dir.path("real.sqlite")));
    std::filesystem::create_symlink(dir.path("real.sqlite"), dir.path("link.sqlite"));
    error.clear();
    EXPECT_FALSE(SQLiteDatabase::openReadOnly(dir.path("link.sqlite"), &error));
    EXPECT_FALSE(error.empty());

    std::ofstream(dir.path("junk.sqlite")) << std::string(4096, 'x');
    auto junk = SQLiteDatabase::openReadOnly(dir.path("junk.sqlite"));
    ASSERT_TRUE(junk);
    EXPECT_FALSE(junk->query("PRAGMA user_version"));
    EXPECT_TRUE(junk->hasSeenDamage());
    EXPECT_EQ(bytesOf(dir.path("junk.sqlite")), std::string(4096, 'x'));
}

// Opened with its journal mode as found, a file keeps a rollback journal, through a transaction too, until the
// caller turns write-ahead logging on; that is refused inside a transaction.
TEST(SQLiteDatabase, Open_JournalModeAsFound_LogOnlyWhenAsked) {
    testsupport::TempDirectory dir;
    auto db = SQLiteDatabase::open(dir.path("t.sqlite"), nullptr, SQLiteDatabase::JournalMode::AsFound);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->transaction([](SQLiteDatabase& d) { return d.execute("CREATE TABLE t (v)"); }));
    EXPECT_EQ(journalMode(*db), "delete");
    std::string error;
    EXPECT_FALSE(db->transaction([&](SQLiteDatabase& d) { return d.useWriteAheadLog(&error); }));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(journalMode(*db), "delete");
    EXPECT_TRUE(db->useWriteAheadLog(&error)) << error;
    EXPECT_EQ(journalMode(*db), "wal");
    db.reset();
    // The mode is the file's: the next connection finds it.
    auto again = SQLiteDatabase::open(dir.path("t.sqlite"), nullptr, SQLiteDatabase::JournalMode::AsFound);
    ASSERT_TRUE(again);
    EXPECT_EQ(journalMode(*again), "wal");
}
