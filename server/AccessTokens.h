#pragma once
// Access tokens: 256 random bits from OpenSSL's generator, handed to the client as 64 hex
// characters and kept by the store only as their SHA-256, so a copy of the database cannot be
// used to sign in.
#include <optional>
#include <string>
#include <string_view>

namespace sbserver {

// A fresh token; nullopt only when the system's random source fails.
std::optional<std::string> NewAccessToken();
// Lower-case hex SHA-256 of the token text; throws std::bad_alloc when OpenSSL cannot hash.
std::string HashAccessToken(std::string_view token);
// Tokens we issue are exactly 64 lower-case hex characters; anything else is refused unhashed.
bool LooksLikeAccessToken(std::string_view token);

}  // namespace sbserver
