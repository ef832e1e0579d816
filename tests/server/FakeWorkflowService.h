/*
 * Runs an HTTP server inside the test that plays the four calls of a picture workflow: upload,
 * queue, history polling and fetching the result. The constructor registers the handlers, binds a
 * port and starts a listening thread, so url() is usable as soon as the object exists. Handlers
 * run on the server's threads while the test scripts and reads the fake from its own, and one
 * mutex covers the script and the recorded data. Queuing a workflow restarts the poll count that
 * decides when history stops answering pending.
 */
#pragma once
// A stand-in for a node-graph workflow service on a free loopback port: takes an upload, a
// queued workflow, answers its history as pending for a set number of polls and then done, and
// serves the output picture. Each step can be told to fail; everything sent is recorded.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

#include "engine/graphics/PngWriter.h"
#include "server/Image.h"

namespace sbserver::testkit {

class FakeWorkflowService {
public:
    // What the fake does wrong, if anything.
    struct Script {
        int uploadStatus = 200;
        std::string uploadAnswer;  // empty: {"name": <stored>, "subfolder": "", "type": "input"}
        int queueStatus = 200;
        std::string promptId = "3f1c-77ab";
        // Polls are counted before the comparison, so with 2 the first and second history calls
        // answer {} and the third carries the result.
        int pendingPolls = 2;        // history answers {} this many times first
        bool workflowFails = false;  // history reports an error
        bool neverFinishes = false;  // history stays pending
        std::string viewBody;        // empty: the picture
    };

    FakeWorkflowService() {
        Image picture(48, 40, {220, 30, 90});
        png_ = eng::EncodePng(picture.rgb.data(), 48, 40, eng::PixelFormat::RGB24);
        server_.Post("/upload/image", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // The upload is recorded before the scripted status is applied, so a test that makes
            // the upload fail can still look at what arrived.
            if (req.has_file("image")) {
                auto f = req.get_file_value("image");
                upload_ = f.content;
                uploadName_ = f.filename;
            }
            overwrite_ = req.has_file("overwrite") ? req.get_file_value("overwrite").content : "";
            res.status = script_.uploadStatus;
            res.set_content(script_.uploadAnswer.empty()
                                ? nlohmann::json{{"name", "in-" + uploadName_},
                                                 {"subfolder", ""},
                                                 {"type", "input"}}
                                      .dump()
                                : script_.uploadAnswer,
                            "application/json");
        });
        server_.Post("/prompt", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // With exceptions off, a body that is not JSON becomes a discarded value instead of
            // throwing inside the handler.
            queued_ = nlohmann::json::parse(req.body, nullptr, false);
            polls_ = 0;
            res.status = script_.queueStatus;
            res.set_content(
                script_.queueStatus == 200
                    ? nlohmann::json{{"prompt_id", script_.promptId}, {"number", 1}}.dump()
                    : R"({"error":"invalid prompt","node_errors":{}})",
                "application/json");
        });
        server_.Get(
            R"(/history/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                ++polls_;
                // The entry goes under whatever id the URL carried, without comparing it with
                // promptId.
                std::string id = req.matches[1];
                nlohmann::json answer = nlohmann::json::object();
                // A finished answer names one picture under node "8". Its file name holds a space
                // and its subfolder an ampersand, so both reach /view intact only if the client
                // percent-encodes them.
                if (!script_.neverFinishes && polls_ > script_.pendingPolls) {
                    if (script_.workflowFails)
                        answer[id] = {{"outputs", nlohmann::json::object()},
                                      {"status", {{"status_str", "error"}, {"completed", false}}}};
                    else
                        answer[id] = {{"outputs",
                                       {{"8",
                                         {{"images",
                                           {{{"filename", "out 1.png"},
                                             {"subfolder", "a&b"},
                                             {"type", "output"}}}}}}}},
                                      {"status", {{"status_str", "success"}, {"completed", true}}}};
                }
                res.set_content(answer.dump(), "application/json");
            });
        server_.Get("/view", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Kept in the fixed order filename, subfolder, type; a parameter missing from the
            // query is stored as an empty string.
            viewQuery_ = {req.get_param_value("filename"), req.get_param_value("subfolder"),
                          req.get_param_value("type")};
            if (!script_.viewBody.empty())
                res.set_content(script_.viewBody, "image/png");
            else
                res.set_content(std::string(png_.begin(), png_.end()), "image/png");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeWorkflowService() {
        // Stopping makes listen_after_bind return, so the join can finish. The handlers use the
        // members, so the thread has to end before they are destroyed.
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Replaces the whole script, so fields left unset in s go back to their defaults; recorded
    // data and the poll count stay.
    void Set(Script s) {
        std::lock_guard lock(mutex_);
        script_ = std::move(s);
    }
    std::string upload() {
        std::lock_guard lock(mutex_);
        return upload_;
    }
    std::string overwrite() {
        std::lock_guard lock(mutex_);
        return overwrite_;
    }
    nlohmann::json queued() {
        std::lock_guard lock(mutex_);
        return queued_;
    }
    int polls() {
        std::lock_guard lock(mutex_);
        return polls_;
    }
    std::vector<std::string> viewQuery() {
        std::lock_guard lock(mutex_);
        return viewQuery_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::vector<uint8_t> png_;
    std::mutex mutex_;
    Script script_;
    std::string upload_, uploadName_, overwrite_;
    nlohmann::json queued_;
    int polls_ = 0;
    std::vector<std::string> viewQuery_;
};

}  // namespace sbserver::testkit
