// The workflow upstream against a fake workflow service.
#include <gtest/gtest.h>

#include "engine/graphics/PngWriter.h"
#include "server/WorkflowUpstream.h"
#include "tests/server/FakeWorkflowService.h"

namespace sbserver {
namespace {

using testkit::FakeWorkflowService;

// Waiting moves time on at once, so polls and deadlines cost no real time.
class SteppingClock final : public eng::Clock {
public:
    double Now() override { return now_; }
    // Time never runs backwards: waiting for a moment already past leaves the clock where it is.
    void WaitUntil(double when) override { now_ = std::max(now_, when); }

private:
    double now_ = 0;
};

// Each placeholder is a whole string value, so numbers can take its place with their own type.
// Values such as ["6", 0] link to another node and must survive filling, and node "8" has no
// placeholder at all.
const nlohmann::json kGraph = nlohmann::json::parse(R"({
  "2": {"class_type": "LoadSketch", "inputs": {"image": "{{image}}"}},
  "4": {"class_type": "TextPrompt", "inputs": {"text": "{{prompt}}"}},
  "6": {"class_type": "Sampler", "inputs": {"seed": "{{seed}}", "steps": "{{steps}}",
        "cfg": "{{cfg}}", "denoise": "{{denoise}}", "width": "{{width}}", "model": ["1", 0]}},
  "8": {"class_type": "WritePicture", "inputs": {"images": ["6", 0], "name_prefix": "sb"}}
})");

struct SketchFixture {
    Image pixels{16, 16, {255, 255, 255}};
    // Encoded from pixels, which must therefore be declared first.
    std::vector<uint8_t> png = eng::EncodePng(pixels.rgb.data(), 16, 16, eng::PixelFormat::RGB24);
    // The result holds a view of the bytes in png, so the fixture must outlive each Sketch it
    // hands out.
    Sketch sketch() const {
        return {pixels, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())};
    }
};

// The numbers differ from one another, so two settings swapped while filling the graph would show.
PassSettings Pass() {
    PassSettings p;
    p.steps = 6;
    p.denoisingStrength = 0.5f;
    p.cfgScale = 2.0f;
    p.size = 384;
    p.workflow = std::make_shared<const nlohmann::json>(kGraph);
    return p;
}

TEST(WorkflowUpstream, UploadsQueuesPollsAndFetchesThePicture) {
    FakeWorkflowService fake;
    SteppingClock clock;
    SketchFixture s;
    // The slash added to the address must not lead to doubled slashes in the request paths. The
    // numbers are the time limit and the pause between polls, both in seconds.
    WorkflowUpstream up({fake.url() + "/", 30, 0.5}, clock);
    // One call covers the whole exchange: upload the PNG, queue the filled graph, poll until the
    // entry appears, then fetch the picture it names.
    Generated g = up.Send(s.sketch(), "a red kite", -2, Pass());
    ASSERT_TRUE(g.image) << g.error;
    EXPECT_EQ(g.image->width, 48);
    EXPECT_EQ(g.image->At(3, 3), (Rgb{220, 30, 90}));
    EXPECT_EQ(fake.upload(), std::string(s.png.begin(), s.png.end())) << "the client's PNG";
    EXPECT_EQ(fake.overwrite(), "true");
    EXPECT_EQ(fake.polls(), 3) << "two pending answers, then the entry";
    // Three polls have two pauses between them, 2 x 0.5 = 1.0, so the first poll goes out without
    // waiting.
    EXPECT_DOUBLE_EQ(clock.Now(), 1.0) << "a poll every 0.5 s";
    // The space and the ampersand arrive intact only if the query values are escaped; a bare "&"
    // would split "a&b" in two.
    EXPECT_EQ(fake.viewQuery(), (std::vector<std::string>{"out 1.png", "a&b", "output"}));

    const auto graph = fake.queued()["prompt"];
    EXPECT_TRUE(fake.queued()["client_id"].is_string());
    EXPECT_EQ(graph["4"]["inputs"]["text"], "a red kite");
    // As an unsigned 64-bit number, -2 is 2^64 - 2.
    EXPECT_EQ(graph["6"]["inputs"]["seed"], uint64_t{18446744073709551614u})
        << "negative seeds keep their bits as an unsigned seed";
    EXPECT_TRUE(graph["2"]["inputs"]["image"].get<std::string>().rfind("in-sketch-", 0) == 0)
        << "the name the service gave the upload: " << graph["2"]["inputs"]["image"];
    EXPECT_EQ(graph["6"]["inputs"]["steps"], 6);
    EXPECT_FLOAT_EQ(graph["6"]["inputs"]["cfg"].get<float>(), 2.0f);
    EXPECT_FLOAT_EQ(graph["6"]["inputs"]["denoise"].get<float>(), 0.5f);
    EXPECT_EQ(graph["6"]["inputs"]["width"], 384);
    EXPECT_EQ(graph["8"], kGraph["8"]) << "nodes without placeholders go out unchanged";
}

TEST(WorkflowUpstream, APromptCannotChangeTheWorkflow) {
    // The prompt tries to close its string and add a node "9", and it contains a placeholder
    // itself. The image name passed below is a placeholder too, so replacing text in the
    // serialised graph, or filling it twice, would give a different result.
    const std::string prompt =
        R"(x"}}, "9": {"class_type": "Shell", "inputs": {"cmd": "rm"}}, "z": {"a": "{{seed}})";
    PassSettings pass = Pass();
    auto filled = WorkflowUpstream::Fill(kGraph, prompt, 7, "{{prompt}}", pass);
    auto expected = kGraph;
    expected["2"]["inputs"]["image"] = "{{prompt}}";
    expected["4"]["inputs"]["text"] = prompt;
    expected["6"]["inputs"]["seed"] = 7;
    expected["6"]["inputs"]["steps"] = 6;
    expected["6"]["inputs"]["cfg"] = 2.0f;
    expected["6"]["inputs"]["denoise"] = 0.5f;
    expected["6"]["inputs"]["width"] = 384;
    EXPECT_EQ(filled, expected) << "the same nodes; the texts are values, filled once";
    // And as sent: parsing the request body gives back the same prompt text.
    auto wire = nlohmann::json::parse(nlohmann::json{{"prompt", filled}}.dump());
    EXPECT_EQ(wire["prompt"]["4"]["inputs"]["text"], prompt);
    // Still four nodes: the prompt's braces stayed inside its string.
    EXPECT_EQ(wire["prompt"].size(), kGraph.size());
}

TEST(WorkflowUpstream, FailuresAreUnavailableWithTheStep) {
    SketchFixture s;
    struct Case {
        const char* name;
        FakeWorkflowService::Script script;
        const char* mentions;
    };
    // Starts from a script that succeeds and changes one field, so each case fails at a single
    // step.
    auto with = [](auto change) {
        FakeWorkflowService::Script sc;
        change(sc);
        return sc;
    };
    const Case cases[] = {
        {"upload refused", with([](auto& c) { c.uploadStatus = 500; }), "upload with status 500"},
        {"upload garbage", with([](auto& c) { c.uploadAnswer = "<html>"; }), "without the file"},
        {"workflow refused", with([](auto& c) { c.queueStatus = 400; }),
         "workflow with status 400"},
        // The id goes into a path: one that could climb out of it is not used.
        {"unsafe id", with([](auto& c) { c.promptId = "../../admin"; }), "usable prompt_id"},
        {"workflow error", with([](auto& c) { c.workflowFails = true; }), "workflow failed"},
        {"never done", with([](auto& c) { c.neverFinishes = true; }), "did not finish"},
        {"garbage picture", with([](auto& c) { c.viewBody = "GIF89a..."; }), "unreadable"},
    };
    for (const auto& c : cases) {
        // A new service and clock for each case keep uploads, poll counts and elapsed time from
        // leaking into the next one.
        FakeWorkflowService fake;
        fake.Set(c.script);
        SteppingClock clock;
        WorkflowUpstream up({fake.url(), 5, 0.25}, clock);
        Generated g = up.Send(s.sketch(), "p", 1, Pass());
        EXPECT_FALSE(g.image) << c.name;
        EXPECT_TRUE(g.unavailable) << c.name;
        EXPECT_NE(g.error.find(c.mentions), std::string::npos) << c.name << " -> " << g.error;
        EXPECT_NE(g.error.find(fake.url()), std::string::npos) << "names the service";
        if (std::string(c.name) == "never done") {
            // The limit is 5 seconds with a poll every 0.25, and the last wait must not step past
            // it.
            EXPECT_LE(clock.Now(), 5.0);
        }
    }
}

TEST(WorkflowUpstream, WorkflowNeedsTheThreePlaceholders) {
    EXPECT_EQ(WorkflowUpstream::CheckWorkflow(kGraph), "");
    for (const char* drop : {"{{prompt}}", "{{seed}}", "{{image}}"}) {
        // A fresh copy each round: only the comparison that matches drop replaces its value, so
        // exactly one required placeholder is missing and the message must name it.
        auto g = kGraph;
        if (g["2"]["inputs"]["image"] == drop) g["2"]["inputs"]["image"] = "fixed.png";
        if (g["4"]["inputs"]["text"] == drop) g["4"]["inputs"]["text"] = "fixed";
        if (g["6"]["inputs"]["seed"] == drop) g["6"]["inputs"]["seed"] = 1;
        EXPECT_NE(WorkflowUpstream::CheckWorkflow(g).find(drop), std::string::npos) << drop;
    }
    // An array is valid JSON but has no named nodes, so it is refused as well.
    EXPECT_NE(WorkflowUpstream::CheckWorkflow(nlohmann::json::array()), "");
}

}  // namespace
}  // namespace sbserver
