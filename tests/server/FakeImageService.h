#pragma once
// A small stand-in for an external img2img service, run inside the test on a free loopback
// port: it records what it was sent and answers a fixed picture, an error, or holds requests
// until the test opens the gate.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "engine/graphics/Base64.h"
#include "engine/graphics/PngWriter.h"
#include "server/Image.h"

namespace sbserver::testkit {

class FakeImageService {
public:
    FakeImageService() {
        Image picture(64, 64, {10, 200, 120});
        png_ = eng::EncodePng(picture.rgb.data(), 64, 64, eng::PixelFormat::RGB24);
        server_.Post(
            "/sdapi/v1/img2img", [this](const httplib::Request& req, httplib::Response& res) {
                std::shared_future<void> gate;
                {
                    std::lock_guard lock(mutex_);
                    last_ = nlohmann::json::parse(req.body, nullptr, false);
                    ++received_;
                    gate = gate_;
                }
                arrived_.notify_all();
                if (gate.valid()) gate.wait();
                std::lock_guard lock(mutex_);
                res.status = status_;
                res.set_content(answer_.empty()
                                    ? nlohmann::json{{"images", {eng::Base64Encode(png_)}}}.dump()
                                    : answer_,
                                "application/json");
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeImageService() {
        Open();
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::vector<uint8_t>& png() const { return png_; }

    void AnswerWith(int status, std::string body = {}) {
        std::lock_guard lock(mutex_);
        status_ = status;
        answer_ = std::move(body);
    }
    // From now on requests wait until Open().
    void Hold() {
        std::lock_guard lock(mutex_);
        release_ = std::promise<void>();
        gate_ = release_.get_future().share();
    }
    void Open() {
        std::lock_guard lock(mutex_);
        if (gate_.valid()) {
            release_.set_value();
            gate_ = {};
        }
    }
    // Blocks until at least n requests have arrived (an event, not a sleep).
    void WaitForRequests(int n) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return received_ >= n; });
    }
    int received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    nlohmann::json last() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::vector<uint8_t> png_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int received_ = 0;
    int status_ = 200;
    std::string answer_;
    nlohmann::json last_;
    std::promise<void> release_;
    std::shared_future<void> gate_;
};

}  // namespace sbserver::testkit
