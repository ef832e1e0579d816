/*
 * Holds the PostgreSQL schema as SQL text built into the program, as one step that creates the
 * tables and indexes the store works with; schema_migrations is not among them, since the
 * migration code creates that itself. Tables come in dependency order: installations before the
 * tokens and generations that reference it, levels before level_categories. The whole text runs as
 * one script inside the caller's open transaction, so it must hold no BEGIN or COMMIT of its own.
 */
#include "server/PgMigrations.h"

namespace sbserver {

// Entries must stand in ascending version order, because Migrate takes the last one as the newest
// version known.
const std::vector<Migration>& PgMigrations() {
    // Built once, on the first call; later calls get a reference to the same list.
    static const std::vector<Migration> steps = {
        {1, "initial schema", R"sql(
CREATE TABLE meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE installations (
    id BIGSERIAL PRIMARY KEY,
    uuid TEXT NOT NULL UNIQUE,
    platform TEXT NOT NULL,
    idfa TEXT NOT NULL,
    pseudo_id TEXT NOT NULL,
    device_token TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    last_login_at BIGINT NOT NULL
);
CREATE TABLE tokens (
    hash TEXT PRIMARY KEY,
    seq BIGSERIAL NOT NULL,
    installation_id BIGINT NOT NULL REFERENCES installations(id),
    created_at BIGINT NOT NULL
);
CREATE INDEX tokens_by_installation ON tokens(installation_id, created_at);
CREATE TABLE generations (
    id BIGSERIAL PRIMARY KEY,
    installation_id BIGINT NOT NULL REFERENCES installations(id),
    level INTEGER NOT NULL,
    prompt TEXT NOT NULL,
    seed BIGINT NOT NULL,
    generate_type TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    duration_ms BIGINT NOT NULL
);
CREATE TABLE categories (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    description TEXT NOT NULL,
    status INTEGER NOT NULL
);
CREATE TABLE levels (
    id INTEGER PRIMARY KEY,
    version TEXT NOT NULL,
    level INTEGER NOT NULL,
    title TEXT NOT NULL,
    prompt TEXT NOT NULL,
    description TEXT NOT NULL,
    background_color TEXT NOT NULL,
    categories TEXT NOT NULL,
    like_text TEXT NOT NULL,
    sketch TEXT NOT NULL,
    ink TEXT NOT NULL,
    UNIQUE (version, level)
);
CREATE INDEX levels_by_level ON levels(level);
CREATE TABLE level_categories (
    level_id INTEGER NOT NULL REFERENCES levels(id),
    code TEXT NOT NULL,
    PRIMARY KEY (level_id, code)
);
CREATE TABLE level_pictures (
    version TEXT NOT NULL,
    level INTEGER NOT NULL,
    png BYTEA NOT NULL,
    PRIMARY KEY (version, level)
);
)sql"},
    };
    return steps;
}

}  // namespace sbserver
