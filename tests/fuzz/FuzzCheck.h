#pragma once
// What every fuzz target shares: a check that stops the run with a message (a broken property is
// a finding like a crash), and quiet logging so the run measures the code, not the console.
#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace sbfuzz {

inline void QuietLog() {
    static const bool done = [] {
        eng::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)done;
}

}  // namespace sbfuzz
