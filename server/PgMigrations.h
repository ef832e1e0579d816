#pragma once
// The PostgreSQL schema as numbered steps. A database records the steps it has had in
// schema_migrations; at start the missing ones run in one transaction, under a lock, so several
// instances starting at once apply each step once and a failing step leaves nothing behind.
// Steps are only ever appended: a released step never changes.
#include <string>
#include <vector>

namespace sbserver {

struct Migration {
    int version = 0;  // 1, 2, 3, ... in order
    std::string name;
    std::string sql;  // one or more statements; fixed text, never built from input
};

// Every step this server knows, oldest first.
const std::vector<Migration>& PgMigrations();

}  // namespace sbserver
