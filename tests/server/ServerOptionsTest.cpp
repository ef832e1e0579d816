// Command line and settings file of the server.
#include <gtest/gtest.h>

#include <fstream>

#include "server/ServerOptions.h"
#include "tests/server/TempDir.h"

namespace sbserver {
namespace {

// Turns argument lists, and the settings file they may name, into server options and compares the
// result field by field or by its error text. The helper below puts a program name in front, since
// argv[0] is not an option, and hands a C-style array to ParseServerOptions. Its pointers borrow
// from the strings in args, so args must be complete before they are collected and must outlive
// the call. A refused line is reported as text in error and an accepted one leaves it empty, so
// the tests need no exception handling.
ParsedOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "sketchbloom-server");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    return ParseServerOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ServerOptions, DefaultsAreTheHandedOutValues) {
    auto p = Parse({});
    ASSERT_EQ(p.error, "");
    const auto& o = p.options;
    EXPECT_EQ(o.bind, "127.0.0.1");
    EXPECT_EQ(o.port, 8787);
    EXPECT_EQ(o.generator, GeneratorKind::Builtin);
    EXPECT_FLOAT_EQ(o.refreshRate, 0.5f);
    EXPECT_EQ(o.realtimeRender, 1);
    EXPECT_EQ(o.customPromptLogic, 1);
    EXPECT_EQ(o.homeTab, 0);
    EXPECT_EQ(o.recapTime, 5);
    EXPECT_EQ(o.maxRecapFrames, 30);
    EXPECT_EQ(o.minRecapFrames, 3);
}

// Every generation a worker runs or the queue holds has a thread, and threads remain for the
// other calls, so a full queue is reached and answered with 503 before the threads run out.
TEST(ServerOptions, DefaultThreadsOutnumberWorkersAndQueue) {
    // The nested type is spelled out because a range-for cannot deduce it from bare braces. With 3
    // workers and a queue of 500 the thread count has to be at least 504.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--workers", "15"}, {"--workers", "3", "--queue", "500"}, {"--queue", "0"}}) {
        auto p = Parse(args);
        ASSERT_EQ(p.error, "");
        EXPECT_GT(EffectiveHttpThreads(p.options), EffectiveWorkers(p.options) + p.options.queue);
    }
    // An explicit thread count is used as given and is not raised to fit workers plus queue.
    auto fixed = Parse({"--http-threads", "8"});
    EXPECT_EQ(EffectiveHttpThreads(fixed.options), 8);
    auto limits = Parse(
        {"--request-timeout", "2.5", "--max-connections-per-address", "5", "--stop-timeout", "3"});
    ASSERT_EQ(limits.error, "");
    EXPECT_FLOAT_EQ(limits.options.requestTimeoutSeconds, 2.5f);
    EXPECT_EQ(limits.options.maxConnectionsPerAddress, 5);
    EXPECT_FLOAT_EQ(limits.options.stopTimeoutSeconds, 3.0f);
    // Zero is refused, not read as "no limit".
    EXPECT_NE(Parse({"--request-timeout", "0"}).error, "");
}

TEST(ServerOptions, EveryValueCanBeSetOnTheCommandLine) {
    // "--port=0" uses the joined form while the other options take their value from the next
    // argument, so one parse covers both spellings.
    auto p = Parse({"--bind",
                    "0.0.0.0",
                    "--port=0",
                    "--data-dir",
                    "/d",
                    "--generator",
                    "forward",
                    "--forward-url",
                    "http://gpu:7860",
                    "--workers",
                    "3",
                    "--queue",
                    "5",
                    "--public-url",
                    "https://x.example",
                    "--refresh-rate",
                    "1.25",
                    "--realtime-render",
                    "0",
                    "--custom-prompt-logic",
                    "0",
                    "--home-tab",
                    "1",
                    "--recap-time",
                    "9",
                    "--max-recap-frames",
                    "12",
                    "--min-recap-frames",
                    "2",
                    "--prompt",
                    "one",
                    "--prompt",
                    "two"});
    ASSERT_EQ(p.error, "");
    const auto& o = p.options;
    EXPECT_EQ(o.bind, "0.0.0.0");
    // Port 0 lies inside the accepted range, unlike 70000 in the bad cases further down.
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.dataDir, "/d");
    EXPECT_EQ(o.generator, GeneratorKind::Forward);
    EXPECT_EQ(o.forwardUrls, std::vector<std::string>{"http://gpu:7860"});
    EXPECT_EQ(o.workers, 3);
    EXPECT_EQ(o.queue, 5);
    EXPECT_EQ(o.publicUrl, "https://x.example");
    EXPECT_FLOAT_EQ(o.refreshRate, 1.25f);
    EXPECT_EQ(o.realtimeRender, 0);
    EXPECT_EQ(o.customPromptLogic, 0);
    EXPECT_EQ(o.homeTab, 1);
    EXPECT_EQ(o.recapTime, 9);
    EXPECT_EQ(o.maxRecapFrames, 12);
    EXPECT_EQ(o.minRecapFrames, 2);
    // Repeating --prompt appends, and the order of the command line is kept.
    EXPECT_EQ(o.prompts, (std::vector<std::string>{"one", "two"}));
}

TEST(ServerOptions, DatabaseTakesAPostgresUrlAndDefaultsToSqlite) {
    EXPECT_EQ(Parse({}).options.database, "") << "SQLite in the data directory";
    EXPECT_EQ(Parse({"--database", "postgresql://app@db:5432/sb"}).options.database,
              "postgresql://app@db:5432/sb");
    EXPECT_EQ(Parse({"--database=postgres://db/sb"}).options.database, "postgres://db/sb");
}

TEST(ServerOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Some values are bad only in context. 70000 is above 65535, the largest port. "12ab" starts
    // with digits, so leftovers after the number must be noticed. A minimum of 40 recap frames is
    // a fine number but exceeds the default maximum of 30, and "forward" is a known generator that
    // lacks its URL.
    const Case cases[] = {
        {{"--port", "70000"}, "--port"},
        {{"--port", "12ab"}, "--port"},
        {{"--port"}, "--port expects"},
        {{"--workers", "-1"}, "--workers"},
        {{"--generator", "magic"}, "builtin or forward"},
        {{"--generator", "forward"}, "--forward-url"},
        {{"--refresh-rate", "fast"}, "--refresh-rate"},
        {{"--min-recap-frames", "40"}, "--min-recap-frames"},
        {{"--public-url", "pictures.example.org"}, "--public-url"},
        {{"--database", "mysql://db/x"}, "--database expects a postgresql:// URL"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"stray"}, "unexpected argument"},
        {{"--config", "/no/such/file.json"}, "cannot read"},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.args);
        // If a bad line were accepted, error would be empty and the search would give npos, so
        // this one check covers both a missing error and a wrong one.
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << "got: " << p.error;
    }
}

TEST(ServerOptions, SettingsFileIsReadAndTheCommandLineWins) {
    testing_support::TempDir dir;
    std::string path = dir.File("settings.json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Parse opens the file.
    std::ofstream(path)
        << R"({"port": 9000, "refresh-rate": 2, "home-tab": "1", "prompts": ["a", "b"],
                              "generator": "forward", "forward-url": "http://h:1"})";
    auto p = Parse({"--config", path, "--port", "9100", "--prompt", "c"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.port, 9100);
    EXPECT_FLOAT_EQ(p.options.refreshRate, 2.0f);
    // The file holds "1" as a string and it still becomes a number, just as the integer 2 became a
    // float above.
    EXPECT_EQ(p.options.homeTab, 1);
    EXPECT_EQ(p.options.generator, GeneratorKind::Forward);
    // Prompts from the command line replace the file's list and are not added to it: "a", "b" in
    // the file and "c" here leave only "c".
    EXPECT_EQ(p.options.prompts, std::vector<std::string>{"c"});
}

TEST(ServerOptions, BadSettingsFilesAreRefused) {
    testing_support::TempDir dir;
    struct Case {
        const char* text;
        const char* mentions;
    };
    // The cases separate valid JSON of the wrong shape, known settings with a value of the wrong
    // type, an unknown name, and text that does not parse.
    for (const Case& c :
         {Case{"[1,2]", "not a JSON object"}, Case{"{\"port\": \"x\"}", "port"},
          Case{"{\"colour\": 1}", "unknown setting"}, Case{"{\"prompts\": [1]}", "prompts"},
          Case{"{\"bind\": null}", "bind"}, Case{"{oops", "not a JSON object"}}) {
        std::string path = dir.File("s.json");
        // Opening the stream truncates the file, so nothing of a longer earlier case remains
        // behind a shorter one.
        std::ofstream(path) << c.text;
        auto p = Parse({"--config", path});
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << c.text << " -> " << p.error;
    }
}

TEST(ServerOptions, HelpListsEveryOption) {
    auto p = Parse({"--help"});
    EXPECT_TRUE(p.options.help);
    std::string usage = ServerUsage();
    // This list is kept by hand, so an option's usage text is checked only if its name stands
    // here.
    for (const char* o :
         {"--bind", "--port", "--data-dir", "--generator", "--forward-url", "--workers",
          "--public-url", "--config", "--help", "--refresh-rate", "--min-recap-frames"})
        EXPECT_NE(usage.find(o), std::string::npos) << o;
}

}  // namespace
}  // namespace sbserver
