// The sketchbloom-server program itself: help, exit codes, clean stop, restart on its data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/server/ServerTestKit.h"
#include "tests/server/TempDir.h"

namespace sbserver {
namespace {

struct Finished {
    // Stays -1 when the program could not be started or did not exit normally.
    int exitCode = -1;
    std::string output;
};

// Runs the program to its end with the given arguments (standard error folded in).
Finished RunProgram(const std::string& args) {
    Finished r;
    // The arguments reach the shell unquoted and are split at spaces, so paths passed in must not
    // contain spaces or shell characters.
    std::string cmd = std::string(SB_BIN_DIR) + "/sketchbloom-server " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // The output has been read to its end first; a program blocked on a full pipe would otherwise
    // not finish.
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Program, HelpListsTheOptionsAndExitsCleanly) {
    Finished r = RunProgram("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* o : {"--bind", "--port", "--data-dir", "--generator", "--forward-url",
                          "--workers", "--public-url", "--config", "--events-summary", "--help"})
        EXPECT_NE(r.output.find(o), std::string::npos) << o;
}

TEST(Program, ExitCodesSayWhatWentWrong) {
    testing_support::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the program runs.
    std::ofstream(dir.File("not-a-dir")) << "a file where a folder should be";
    struct Case {
        std::string args;
        int code;
        const char* mentions;
    };
    // The bad port and the missing --forward-url give code 2; the unusable folder, catalogue and
    // forward URL give 1. The text to look for makes sure the code came from the intended cause.
    const Case cases[] = {
        {"--port nope", 2, "--port"},
        {"--generator forward", 2, "--forward-url"},
        {"--data-dir " + dir.File("not-a-dir") + "/sub", 1, "data directory"},
        {"--port 0 --data-dir " + dir.File("d") + " --catalogue " + dir.File("missing"), 1,
         "--catalogue"},
        {"--port 0 --data-dir " + dir.File("d2") + " --generator forward --forward-url gpu:1", 1,
         "forward URL"},
    };
    for (const auto& c : cases) {
        Finished r = RunProgram(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
    }
}

TEST(Program, PortInUseIsReported) {
    sbtest::ServerProcess first;
    ASSERT_TRUE(first.ok()) << first.error();
    testing_support::TempDir dir;
    // The data directory is a new one, so the taken port is the only thing left to fail on.
    Finished r =
        RunProgram("--port " + std::to_string(first.port()) + " --data-dir " + dir.File("d"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("cannot listen"), std::string::npos) << r.output;
}

TEST(Program, StopsCleanlyAndKeepsItsDataAcrossRestarts) {
    testing_support::TempDir dir;
    const std::string data = dir.File("data");
    std::string token;
    {
        // Both servers are given the same data directory; that folder is all that links them.
        sbtest::ServerProcess server({}, data);
        ASSERT_TRUE(server.ok()) << server.error();
        auto c = testkit::Client(server);
        token = testkit::Login(c, "restart-device");
        ASSERT_FALSE(token.empty());
        // Stopped explicitly to check the exit code, and before the second server opens the same
        // data.
        EXPECT_EQ(server.Stop(), 0) << "SIGTERM is a clean stop";
    }
    sbtest::ServerProcess again({}, data);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.Log().find("catalogue written"), std::string::npos)
        << "an unchanged seed is not written again";
    auto c = testkit::Client(again);
    // The token was issued by the first process and there is no new login, so it must have been
    // read back from disk.
    auto res =
        testkit::Generate(c, token, testkit::GenerateBody("still me", testkit::SketchDataUrl(32)));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << "tokens survive a restart: " << res->body.substr(0, 200);
}

}  // namespace
}  // namespace sbserver
