/*
 * Drives a server or balancer with parallel clients and gathers what the load tests assert on:
 * latencies, failures and the highest generation id. RunLoad prepares the request bodies, starts
 * one thread per client, and returns only after all of them are joined, so the result needs no
 * locking by the caller. Percentile then condenses the latencies for printing.
 */
#pragma once
// The load run of the load tests: many clients, each logged in as its own installation, each
// sending a row of generations one after the other, against one server or a balancer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ServerTestKit.h"

namespace sbserver::testkit {

inline httplib::Client Client(const std::string& host, int port, int timeoutSeconds = 30) {
    httplib::Client c(host, port);
    c.set_read_timeout(timeoutSeconds, 0);
    c.set_write_timeout(timeoutSeconds, 0);
    c.set_connection_timeout(10, 0);
    return c;
}

// A failed request adds to both lists, so the number of latencies equals the number of requests
// sent, not the number of successes. The id stays 0 if no readable picture came back.
struct LoadRun {
    std::vector<double> latencies;      // ms, one per request
    std::vector<std::string> failures;  // one per request not answered with a picture
    int maxId = 0;                      // the highest generation id answered
};

// Picks the nearest rank without interpolating; p must lie between 0 and 1. For 1600 values and p
// = 0.99 it computes 0.99 * 1599 + 0.5 = 1583.51 and takes index 1583. The vector comes by value,
// so sorting leaves the caller's order alone, and the empty case returns early because size() - 1
// would wrap around.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

inline LoadRun RunLoad(const std::string& host, int port, int clients, int requestsPerClient) {
    LoadRun run;
    std::mutex mutex;
    std::atomic<int> maxId{0};
    std::vector<std::string> bodies;
    // Built before the threads start and only read afterwards, so they can be shared without a
    // lock and their cost stays out of the timings.
    for (int v = 0; v < 16; ++v)
        bodies.push_back(GenerateBody("a lighthouse at night", SketchDataUrl(128, v), -1, v));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            auto client = Client(host, port, 60);
            std::string token = Login(client, "load-" + std::to_string(c));
            std::vector<double> mine;
            for (int i = 0; i < requestsPerClient; ++i) {
                // Staggers the clients over the 16 bodies: client 3 at request 14 sends body 17 %
                // 16 = 1.
                const std::string& body = bodies[(c + i) % bodies.size()];
                auto t0 = std::chrono::steady_clock::now();
                auto res = Generate(client, token, body);
                // Recorded before the status is looked at and before the answer is parsed, so
                // failures count and parsing does not.
                mine.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
                if (!res || res->status != 200) {
                    std::lock_guard lock(mutex);
                    run.failures.push_back(res ? std::to_string(res->status) + " " +
                                                     res->body.substr(0, 120)
                                               : httplib::to_string(res.error()));
                    continue;
                }
                auto answer = Qor::JsonService().FromJson<Qor::GenImageResponse>(res->body);
                if (!answer || !answer->FirstImage()) {
                    std::lock_guard lock(mutex);
                    run.failures.push_back("unreadable answer");
                    continue;
                }
                int id = answer->data->id, seen = maxId.load();
                // Raises the shared maximum without a lock. A failed exchange reloads `seen`: with
                // id 12 and seen 10, if another thread has just stored 15, seen becomes 15 and the
                // loop ends without lowering it.
                while (id > seen && !maxId.compare_exchange_weak(seen, id)) {
                }
            }
            // Each thread keeps its latencies to itself and merges them once, which avoids
            // contention on the mutex during the timed requests.
            std::lock_guard lock(mutex);
            run.latencies.insert(run.latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    run.maxId = maxId.load();
    return run;
}

}  // namespace sbserver::testkit
