#pragma once
// A temporary folder for one test, removed with everything in it at the end; its path as text,
// as the server's options take it.
#include <string>

#include "tests/support/TempDir.h"

namespace sbserver::testing_support {

class TempDir : public sbtest::TempDir {
public:
    TempDir() : sbtest::TempDir("sb-server-test") {}
    std::string path() const { return sbtest::TempDir::path().string(); }
};

}  // namespace sbserver::testing_support
