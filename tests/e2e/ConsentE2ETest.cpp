// The real `sketchbloom` program, headless, in a deployment that requires consent: the consent
// screen comes first and nothing starts behind it (no login); a tap on its accept button starts
// the application, which then logs in against the real reference server. A second start passes
// at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/E2ESupport.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using e2e::ReadText;
using e2e::RunProgram;

// Starts the program three times on one data directory and reads the state it dumps as JSON after
// each scripted run. The first run locates the accept button, the second taps the position found
// there, and the third has no tap, so only the stored acceptance can let it through. The order of
// the runs therefore matters. Malformed dump text parses to a discarded value instead of throwing.
Json Dump(const fs::path& p) {
    return Json::parse(ReadText(p), nullptr, false);
}

// The active element of that name: its rectangle in canvas units, or none.
std::optional<std::array<float, 4>> FindRect(const Json& dump, const std::string& name) {
    std::optional<std::array<float, 4>> found;
    // Held in a `std::function` so that the lambda can call itself. It returns true once a match
    // is stored, which ends the search at every level above.
    std::function<bool(const Json&)> walk = [&](const Json& o) {
        // An inactive element hides its whole subtree, and one without the flag counts as
        // inactive.
        if (!o.value("activeInHierarchy", false)) return false;
        // A matching name without a rectangle is not a hit; the search goes on into its children.
        if (o.value("name", "") == name && o.contains("rect")) {
            const auto& r = o["rect"];
            found = std::array<float, 4>{r["x"].get<float>(), r["y"].get<float>(),
                                         r["w"].get<float>(), r["h"].get<float>()};
            return true;
        }
        for (const auto& c : o.value("children", Json::array()))
            if (walk(c)) return true;
        return false;
    };
    // Depth first, parents before children, so the first match in dump order wins when a name
    // occurs twice.
    for (const auto& root : dump["objects"])
        if (walk(root)) break;
    return found;
}

TEST(ConsentE2ETest, TheConsentScreenHoldsTheStartUntilTheUserAccepts) {
    sbtest::TempDir scratch("sb-e2e-consent");
    // A non-empty SB_KEEP_E2E keeps the scratch directory, with its scripts, logs and screenshot.
    if (const char* keep = std::getenv("SB_KEEP_E2E"); keep && *keep) scratch.Keep();
    const fs::path dir = scratch.path();
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    {
        // The enclosing block closes the stream, so the settings are fully written before the
        // first start reads them.
        std::ofstream config(dir / "settings.json");
        config << Json{
            {"baseUrls",
             {{"LIVE", server.baseUrl()},
              {"DEV", server.baseUrl()},
              {"PRE_LIVE", server.baseUrl()}}},
            {"internetProbeUrl", server.baseUrl() + "/api/health"},
            {"consentRequired",
             true}}.dump();
    }
    // The name keeps each run's script and log apart, while the data directory is shared on
    // purpose: it carries the acceptance from one run to the next.
    auto run = [&](const std::string& name, const std::string& script) {
        std::ofstream(dir / (name + ".script")) << script;
        return RunProgram(
            {SB_BIN_DIR "/sketchbloom", "--headless", "--size", "216x384", "--data-dir",
             (dir / "data").string(), "--config", (dir / "settings.json").string(), "--script",
             (dir / (name + ".script")).string()},
            dir / (name + ".log"));
    };

    // Where the accept button is: the first start waits on the screen and leaves.
    ASSERT_EQ(run("look", "wait 3\ndump " + (dir / "look.json").string() + "\n"), 0)
        << ReadText(dir / "look.log");
    const Json look = Dump(dir / "look.json");
    const auto accept = FindRect(look, "BtnAccept");
    // Must be an ASSERT, since the rectangle is dereferenced below to build the tap.
    ASSERT_TRUE(accept) << "the consent screen is shown";
    EXPECT_TRUE(FindRect(look, "BtnConsentURL")) << "with the privacy link";
    EXPECT_FALSE(look["flow"]["loggedIn"].get<bool>()) << "nothing started behind it";
    EXPECT_EQ(server.Log().find("/api/auth"), std::string::npos) << server.Log();

    std::ostringstream script;
    // The tap goes to the button's centre: x 100 with width 200 gives 200. The 6 s wait after it
    // leaves time for the login before the state is dumped.
    script << "wait 1\n"
           << "screenshot " << (dir / "consent.png").string() << "\n"
           << "tap " << (*accept)[0] + (*accept)[2] / 2 << " " << (*accept)[1] + (*accept)[3] / 2
           << "\n"
           << "wait 6\n"
           << "dump " << (dir / "after.json").string() << "\n";
    ASSERT_EQ(run("accept", script.str()), 0) << ReadText(dir / "accept.log");
    const Json after = Dump(dir / "after.json");
    EXPECT_FALSE(FindRect(after, "BtnAccept")) << "the screen went away";
    EXPECT_TRUE(after["flow"]["loggedIn"].get<bool>()) << "the start ran after the tap";
    // The login has to show on the server's side too, not just in the program's own dump.
    EXPECT_NE(server.LogOnceItHolds("/api/auth").find("/api/auth"), std::string::npos);

    ASSERT_EQ(run("again", "wait 6\ndump " + (dir / "again.json").string() + "\n"), 0);
    const Json again = Dump(dir / "again.json");
    EXPECT_FALSE(FindRect(again, "BtnAccept")) << "acceptance is kept";
    EXPECT_TRUE(again["flow"]["loggedIn"].get<bool>());
}

}  // namespace
