// The bounded generator queue: a place at once or a refusal at once.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "server/GenerationQueue.h"

namespace sbserver {
namespace {

// A job that reports it started and then waits for the test to let it finish.
struct Gate {
    std::promise<void> release;
    std::shared_future<void> opened = release.get_future().share();
};

TEST(GenerationQueue, RunsJobsAndReportsTheirEnd) {
    GenerationQueue q(2, 4);
    std::atomic<int> ran{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < 6; ++i) {
        auto f = q.TrySubmit([&] { ++ran; });
        ASSERT_TRUE(f);
        f->wait();  // one at a time: never more than the capacity waits
        done.push_back(std::move(*f));
    }
    EXPECT_EQ(ran.load(), 6);
}

TEST(GenerationQueue, RefusesAtOnceWhenWorkersAndWaitListAreFull) {
    struct Case {
        int workers, capacity;
    };
    for (Case c : {Case{1, 0}, Case{1, 1}, Case{2, 3}, Case{3, 0}}) {
        GenerationQueue q(c.workers, c.capacity);
        Gate gate;
        std::latch started(c.workers);
        std::vector<std::future<void>> accepted;
        for (int i = 0; i < c.workers; ++i) {
            auto f = q.TrySubmit([&] {
                started.count_down();
                gate.opened.wait();
            });
            ASSERT_TRUE(f);
            accepted.push_back(std::move(*f));
        }
        started.wait();  // every worker is busy now
        for (int i = 0; i < c.capacity; ++i) {
            auto f = q.TrySubmit([&] { gate.opened.wait(); });
            ASSERT_TRUE(f) << "waiting place " << i;
            accepted.push_back(std::move(*f));
        }
        EXPECT_FALSE(q.TrySubmit([] {})) << c.workers << " workers, " << c.capacity << " places";
        auto load = q.CurrentLoad();
        EXPECT_EQ(load.running, c.workers);
        EXPECT_EQ(load.waiting, c.capacity);
        gate.release.set_value();
        for (auto& f : accepted) f.wait();
        // Room again once the jobs are done.
        auto again = q.TrySubmit([] {});
        ASSERT_TRUE(again);
        again->wait();
    }
}

TEST(GenerationQueue, JobExceptionsReachTheCaller) {
    GenerationQueue q(1, 1);
    auto f = q.TrySubmit([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(f);
    EXPECT_THROW(f->get(), std::runtime_error);
    auto next = q.TrySubmit([] {});
    ASSERT_TRUE(next);
    EXPECT_NO_THROW(next->get());
}

TEST(GenerationQueue, DestructionFinishesAcceptedJobs) {
    std::atomic<int> ran{0};
    Gate gate;  // outlives the queue: its destructor still runs the waiting jobs
    {
        GenerationQueue q(1, 8);
        std::latch started(1);
        auto first = q.TrySubmit([&] {
            started.count_down();
            gate.opened.wait();
            ++ran;
        });
        ASSERT_TRUE(first);
        started.wait();
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(q.TrySubmit([&] { ++ran; }));
        gate.release.set_value();
    }
    EXPECT_EQ(ran.load(), 9);
}

}  // namespace
}  // namespace sbserver
