// Input scripts (docs/SCRIPTING.md) are files the user hands the program. A script reads or
// names the line that stops it; what reads holds only actions a player can carry out.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/ScriptPlayer.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = eng::ParseScript(text, &error);
    if (!script) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const auto& a : script->actions) {
        FUZZ_CHECK(a.frames >= 0);
        FUZZ_CHECK(a.line >= 1);
        if (a.kind == eng::ScriptAction::Kind::Key) FUZZ_CHECK(a.key != eng::Key::Count);
    }
    return 0;
}
