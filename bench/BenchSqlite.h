#pragma once
// The sqlite3 baselines: each file is made once, row by row in one
// transaction, then opened read-only for the timed searches.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace benchsqlite {

// Makes `file` with `schema` and begins its rows; `insert` is the statement
// each row is bound to and stepped with (StepRow).
inline sqlite3* BeginFile(const std::string& file, const char* schema, const char* insert, sqlite3_stmt*& statement) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, (std::string(schema) + " BEGIN;").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    if (sqlite3_prepare_v2(db, insert, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return db;
}

inline void StepRow(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
    sqlite3_reset(statement);
}

// Commits the rows, then runs `afterRows` (its index; may be empty).
inline void EndFile(sqlite3* db, sqlite3_stmt* statement, const char* afterRows) {
    sqlite3_finalize(statement);
    if (sqlite3_exec(db, (std::string("COMMIT; ") + afterRows).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
}

// Read-only; null, and the row skipped, when it does not open.
inline sqlite3* OpenForSearches(const std::string& path, benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("sqlite3 file did not open");
        return nullptr;
    }
    return db;
}

} // namespace benchsqlite
