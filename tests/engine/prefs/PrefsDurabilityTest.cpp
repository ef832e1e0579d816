// What happens to the stored file when a save fails or the process dies while saving. Each case
// runs the saving side in a child process, so resource limits, lowered rights and SIGKILL stay
// out of the test runner.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

using eng::FilePreferenceStore;
using sbtest::LogCapture;
using sbtest::ReadFile;
using sbtest::ScratchDir;

constexpr int kChildSkipped = 77;

// Runs `body` in a child and returns its exit code (or 128 + signal).
template <class F>
int RunInChild(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = body();
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// The child's verdict on a save that must fail: 0 when it failed, said so, logged an error and
// kept the new value in memory.
int SaveMustFail(const std::filesystem::path& dir) {
    LogCapture log;
    auto store = FilePreferenceStore::Open(dir);
    store->SetString("new", std::string(8000, 'n'));
    auto result = store->Save();
    if (result.ok) return 1;
    if (result.error.empty()) return 2;
    if (log.Count(eng::LogLevel::Error) != 1) return 3;
    if (store->GetString("new").size() != 8000) return 4;
    if (!store->dirty()) return 5;
    return 0;
}

struct PrefsDurabilityTest : ::testing::Test {
    ScratchDir dir;
    LogCapture log;
    std::string oldBytes;

    void SetUp() override {
        auto store = FilePreferenceStore::Open(dir.path());
        store->SetString("old", "the previous record");
        ASSERT_TRUE(store->Save());
        oldBytes = ReadFile(dir.path() / "prefs.json");
    }

    void ExpectOldFileIntact() {
        EXPECT_EQ(ReadFile(dir.path() / "prefs.json"), oldBytes);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"prefs.json"}))
            << "no temporary file is left";
        auto store = FilePreferenceStore::Open(dir.path());
        EXPECT_EQ(store->GetString("old"), "the previous record");
        EXPECT_FALSE(store->HasKey("new"));
    }
};

TEST_F(PrefsDurabilityTest, AFullDiskLeavesThePreviousFileIntact) {
    // A file size limit makes the write fail part-way, as a full disk does.
    int code = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kChildSkipped;
        return SaveMustFail(dir.path());
    });
    if (code == kChildSkipped) GTEST_SKIP() << "cannot limit the file size here";
    EXPECT_EQ(code, 0);
    ExpectOldFileIntact();
}

TEST_F(PrefsDurabilityTest, AReadOnlyDirectoryLeavesThePreviousFileIntact) {
    std::filesystem::permissions(dir.path() / "prefs.json", std::filesystem::perms(0644));
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
    int code = RunInChild([&] {
        // Root writes anywhere; the child gives its rights up to see what a user sees.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return kChildSkipped;
        }
        if (::access(dir.path().c_str(), W_OK) == 0) return kChildSkipped;
        return SaveMustFail(dir.path());
    });
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    if (code == kChildSkipped) GTEST_SKIP() << "cannot make a directory read-only for this process";
    EXPECT_EQ(code, 0);
    ExpectOldFileIntact();
}

// A record whose content says which generation wrote it, large enough that a write takes time.
std::string RecordFor(int generation) {
    std::string record = "generation " + std::to_string(generation) + ":";
    record.resize(24 * 1024, static_cast<char>('a' + generation % 26));
    return record;
}

// Saves generation after generation until killed, reporting each completed save on `ackFd`.
[[noreturn]] void SaveForever(const std::filesystem::path& dir, int ackFd) {
    eng::Log::SetConsoleEnabled(false);
    auto store = FilePreferenceStore::Open(dir);
    int generation = store->GetInt("generation", 0);
    for (int i = 0; i < 100000; ++i) {
        ++generation;
        store->SetString("record", RecordFor(generation));
        store->SetInt("generation", generation);
        if (!store->Save()) ::_exit(3);
        if (::write(ackFd, &generation, sizeof generation) != sizeof generation)
            ::_exit(4);  // parent gone
    }
    ::_exit(0);
}

TEST(PrefsCrashTest, KillingASaveAtAnyMomentLeavesTheOldOrTheNewRecord) {
    ScratchDir dir;
    LogCapture log;
    std::mt19937 rng(20240601);
    int lastAcked = 0;
    constexpr int kKills = 120;

    for (int kill = 0; kill < kKills; ++kill) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            SaveForever(dir.path(), fds[1]);
        }
        ::close(fds[1]);

        // Let the child finish 0..2 saves, then kill it a varied while into the next one (or
        // into opening the store, when it has finished none).
        int waitForAcks = kill % 3;
        int got = 0;
        for (int seen = 0; seen < waitForAcks; ++seen) {
            if (::read(fds[0], &got, sizeof got) != sizeof got) break;
            lastAcked = got;
        }
        volatile uint64_t spin = 0;
        for (uint64_t n = std::uniform_int_distribution<uint64_t>(0, 400000)(rng); n > 0; --n)
            spin = spin + 1;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own with " << status;
        // Every save the child finished before it died counts as done.
        while (::read(fds[0], &got, sizeof got) == sizeof got) lastAcked = got;
        ::close(fds[0]);

        auto store = FilePreferenceStore::Open(dir.path());
        ASSERT_TRUE(store->quarantinedPath().empty())
            << "kill " << kill << " left a store that does not load";
        int generation = store->GetInt("generation", 0);
        // The save under way when the kill came may or may not have landed; nothing else.
        ASSERT_GE(generation, lastAcked) << "kill " << kill << " lost a finished save";
        ASSERT_LE(generation, lastAcked + 1) << "kill " << kill;
        if (generation > 0) {
            ASSERT_EQ(store->GetString("record"), RecordFor(generation))
                << "kill " << kill << " mixed two saves";
        }
        lastAcked = generation;
        for (const auto& name : dir.Entries())
            ASSERT_EQ(name, "prefs.json") << "after kill " << kill;
    }
    EXPECT_GT(lastAcked, 0) << "no save ever completed";
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0);
}

}  // namespace
