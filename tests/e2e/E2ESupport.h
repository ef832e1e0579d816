#pragma once
// What the end-to-end tests share: running the built program and reading what it wrote (text,
// scene dumps and the rectangles in them), the application's own layout measured offline, and a
// fixture whose scratch folder is kept when a test fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/scene/MainScene.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "tests/support/TempDir.h"

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Box {
    float x = 0, y = 0, w = 0, h = 0;  // canvas units, from the top-left corner
    bool empty() const { return w <= 0 || h <= 0; }
    eng::Vector2 At(float u, float v) const { return {x + u * w, y + v * h}; }
    eng::Vector2 Center() const { return At(0.5f, 0.5f); }
    bool Contains(eng::Vector2 p) const {
        return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
    }
};

// The first active object named path[0], then inside it the first active path[1], and so on.
// Pointers into `dump`: children are walked by reference, never copied.
inline const Json* Find(const Json& dump, const std::vector<std::string>& path) {
    std::function<const Json*(const Json&, const std::string&)> walk =
        [&](const Json& o, const std::string& name) -> const Json* {
        if (!o.value("activeInHierarchy", false)) return nullptr;
        if (o.value("name", "") == name) return &o;
        if (o.contains("children"))
            for (const auto& c : o["children"])
                if (const Json* hit = walk(c, name)) return hit;
        return nullptr;
    };
    const Json* at = nullptr;
    for (size_t i = 0; i < path.size(); ++i) {
        const Json* found = nullptr;
        if (i == 0) {
            for (const auto& root : dump["objects"])
                if ((found = walk(root, path[0]))) break;
        } else {
            if (at->contains("children"))
                for (const auto& c : (*at)["children"])
                    if ((found = walk(c, path[i]))) break;
        }
        if (!found) return nullptr;
        at = found;
    }
    return at;
}

inline Box RectOf(const Json& dump, const std::vector<std::string>& path) {
    const Json* o = Find(dump, path);
    if (!o || !o->contains("rect")) return {};
    const auto& r = (*o)["rect"];
    return {r["x"].get<float>(), r["y"].get<float>(), r["w"].get<float>(), r["h"].get<float>()};
}

inline std::string TextOf(const Json& dump, const std::vector<std::string>& path) {
    const Json* o = Find(dump, path);
    return o ? o->value("text", "") : "";
}

// Builds the main scene offline (no backend), lays it out and hands it to `measure`: where the
// application's own layout puts things, without a run of the program.
inline void MeasureMainScene(const fs::path& scratch,
                             const std::function<void(Qor::MainScene&)>& measure) {
    eng::Log::SetConsoleEnabled(false);
    {
        eng::Application app(std::make_unique<eng::ManualClock>());
        Qor::MainSceneOptions options;
        options.dataDirectory = scratch;
        options.withNetwork = false;
        Qor::MainScene scene;
        app.scene().Load([&](eng::Scene& s) { scene = Qor::BuildMainScene(s, options); });
        scene.ui->canvas->RebuildLayout();
        measure(scene);
    }
    Qor::Controllers::Clear();
    Qor::Pool::ClearAll();
    eng::Log::SetConsoleEnabled(true);
}

// Runs the program and waits for it; its output goes to `log`. Returns the exit code, or -1.
inline int RunProgram(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string logPath = log.string();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::freopen(logPath.c_str(), "w", stderr);
        if (out) dup2(fileno(stderr), STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder per test, removed when the test passes and kept (and named) when it fails.
class E2ETest : public ::testing::Test {
protected:
    void SetUp() override { dir = sbtest::MakeTempDir("sb-e2e"); }
    void TearDown() override {
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        } else {
            std::cerr << "screenshots, dumps and the program's logs are kept in " << dir << "\n";
        }
    }
    // A scene dump the program wrote into the folder (null when it is missing or unreadable).
    Json Dump(const std::string& name) {
        std::string text = ReadText(dir / name);
        return text.empty() ? Json() : Json::parse(text, nullptr, false);
    }
    std::string P(const std::string& name) { return (dir / name).string(); }
    // settings.json in the folder: the program's every backend address at `url`.
    void WriteSettings(const std::string& url) {
        std::ofstream(dir / "settings.json") << Json{
            {"baseUrls", {{"LIVE", url}, {"DEV", url}, {"PRE_LIVE", url}}},
            {"internetProbeUrl",
             url + "/api/health"}}.dump();
    }

    fs::path dir;
};

}  // namespace e2e
