/*
 * Checks that the first module host lives on across scenes with its modules cached, and that
 * creating a host sets the frame rate and the log filter. Fake modules report a role fixed by
 * their template argument, and the host is asked for them by role and type. The parameterised test
 * first puts filter and frame rate into a state the case does not expect, so leftover values
 * cannot make it pass. The filter and the editor flag are static, so they are put back afterwards.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <unistd.h>

#include <filesystem>

#include "CoreTestSupport.h"
#include "app/core/ModuleController.h"
#include "app/core/RunMode.h"
#include "engine/platform/prefs/FilePreferenceStore.h"

using namespace _QorModules;
using coretest::CoreTest;

namespace {

// The role is a template argument, so each alias is a component type of its own and Cached<T>()
// can be asked for exactly that type.
template <ModuleRole R>
class FakeModule : public eng::Behaviour, public IModuleBehaviour {
public:
    ModuleRole moduleRole() const override { return R; }
};
using FakeNotification = FakeModule<ModuleRole::Notification>;
using FakeCheatCode = FakeModule<ModuleRole::CheatCode>;
using FakeSheetTool = FakeModule<ModuleRole::GoogleSheetToCsv>;

class ModuleControllerTest : public CoreTest {
protected:
    // Runs even when a test stops early, so an editor flag set by one case does not carry over
    // into the next test.
    ~ModuleControllerTest() override { Qor::RunMode::SetEditor(false); }
};

TEST_F(ModuleControllerTest, FirstHostCachesItsModulesAndASecondHostDestroysItself) {
    ModuleController* first = nullptr;
    FakeNotification* notification = nullptr;
    FakeCheatCode* cheat = nullptr;
    FakeSheetTool* sheet = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        auto& host = s.CreateObject("modules");
        first = &host.AddComponent<ModuleController>();
        auto& hidden = host.AddChild("debug");
        cheat = &hidden.AddComponent<FakeCheatCode>();
        hidden.SetActive(false);  // inactive modules are cached too
        // This module is two levels down and the one on b just one, yet this one must win: the
        // search follows child order in depth, not level by level.
        notification =
            &host.AddChild("a").AddChild("notification").AddComponent<FakeNotification>();
        host.AddChild("b").AddComponent<FakeNotification>();  // not the first: ignored
        sheet = &host.AddChild("sheet").AddComponent<FakeSheetTool>();
    });
    ASSERT_EQ(ModuleController::instance(), first);
    EXPECT_EQ(first->Cached<FakeNotification>(ModuleRole::Notification), notification);
    EXPECT_EQ(first->Cached<FakeCheatCode>(ModuleRole::CheatCode), cheat);
    EXPECT_EQ(first->Cached<FakeSheetTool>(ModuleRole::GoogleSheetToCsv), sheet);
    EXPECT_TRUE(app.scene().IsKeptOnLoad(first->gameObject()));

    // A later scene brings its own host.
    app.scene().Load([&](eng::Scene& s) {
        auto& host = s.CreateObject("modules2");
        host.AddComponent<ModuleController>();
        host.AddChild("n").AddComponent<FakeNotification>();
    });
    // The second host is only marked during Load, so it is still the last root here; the next Step
    // removes it.
    EXPECT_TRUE(app.scene().roots().back()->IsDestroyRequested());
    app.Step();
    EXPECT_EQ(app.scene().Find("modules2"), nullptr);
    EXPECT_EQ(ModuleController::instance(), first);
    // The surviving host must still point to its own module, not to the one that came with the
    // second host.
    EXPECT_EQ(first->notificationBehaviour.Get(), notification);
}

// hasKey tells a missing key from a stored 0; value is used just when hasKey is set.
struct LogSwitchCase {
    const char* what;
    bool editor;
    bool hasKey;
    int value;
    eng::LogLevel expected;
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const LogSwitchCase& c, std::ostream* os) {
    *os << c.what;
}

class LogSwitchTest : public ModuleControllerTest,
                      public ::testing::WithParamInterface<LogSwitchCase> {};

TEST_P(LogSwitchTest, FrameRateAndLogFilterAreSetAtCreation) {
    const auto c = GetParam();
    // The process id in the path gives each test process its own store directory.
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("module-prefs-" + std::to_string(::getpid()));
    auto prefs = eng::FilePreferenceStore::Open(dir);
    if (c.hasKey) prefs->SetInt(ModuleController::LOG_ENABLED_KEY, c.value);
    Qor::RunMode::SetEditor(c.editor);
    // Starts from a filter the case does not expect: Error when Info is expected, Info when
    // Warning is. A host that left the filter alone would fail.
    eng::Log::SetFilter(c.expected == eng::LogLevel::Info ? eng::LogLevel::Error
                                                          : eng::LogLevel::Info);
    app.SetTargetFrameRate(0);

    app.scene().Load([&](eng::Scene& s) {
        // The store is attached inside the callback, so it is in place when creation reads the log
        // switch.
        s.CreateObject("modules").AddComponent<ModuleController>().preferences = prefs.get();
    });
    EXPECT_EQ(eng::Log::Filter(), c.expected);
    EXPECT_EQ(app.targetFrameRate(), 60);
    eng::Log::SetFilter(eng::LogLevel::Info);
}

// Outside the editor a stored 1 gives Info, while a missing key, 0 and 2 give Warning, so a
// nonzero value is not enough. In the editor Info applies without a key.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogSwitchTest,
    ::testing::Values(LogSwitchCase{"no key", false, false, 0, eng::LogLevel::Warning},
                      LogSwitchCase{"key holds 1", false, true, 1, eng::LogLevel::Info},
                      LogSwitchCase{"key holds 0", false, true, 0, eng::LogLevel::Warning},
                      LogSwitchCase{"key holds 2", false, true, 2, eng::LogLevel::Warning},
                      LogSwitchCase{"editor", true, false, 0, eng::LogLevel::Info}),
    [](const auto& info) {
        std::string name = info.param.what;
        // gtest accepts no spaces in names, so "key holds 1" becomes "key_holds_1". The cast is
        // needed because isalnum is undefined for negative char values.
        for (auto& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A host with no store attached behaves like one whose store lacks the key.
TEST_F(ModuleControllerTest, NoPreferenceStoreMeansWarningsAndErrors) {
    app.scene().Load(
        [&](eng::Scene& s) { s.CreateObject("modules").AddComponent<ModuleController>(); });
    EXPECT_EQ(eng::Log::Filter(), eng::LogLevel::Warning);
    eng::Log::SetFilter(eng::LogLevel::Info);
}

}  // namespace
