// The renderer's worker pool hands every index to exactly one call, on its helpers and the
// caller, and can be used again at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "../src/worker_pool.hpp"

namespace platform::vector {
namespace {

TEST(WorkerPool, EveryIndexIsDoneOnceAndTheCallWaitsForAll) {
    WorkerPool pool(3);
    for (std::size_t count : {0u, 1u, 7u, 64u, 1000u, 4099u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> seen(count);
            std::atomic<int> calls{0};
            pool.run(count, 16, [&](std::size_t begin, std::size_t end) {
                ASSERT_LE(begin, end);
                ASSERT_LE(end, count);
                ASSERT_LE(end - begin, 16u);
                for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
                calls.fetch_add(1);
            });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << i;
            EXPECT_EQ(calls.load(), count == 0 ? 0 : int((count + 15) / 16));
        }
    }
}

TEST(WorkerPool, WorkSpreadsOverThreadsAndAPoolWithoutHelpersWorksAlone) {
    WorkerPool pool(3);
    std::mutex m;
    std::vector<std::thread::id> ids;
    pool.run(64, 1, [&](std::size_t, std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(m);
        ids.push_back(std::this_thread::get_id());
    });
    std::sort(ids.begin(), ids.end());
    EXPECT_GT(std::unique(ids.begin(), ids.end()) - ids.begin(), 1);

    WorkerPool alone(0);
    std::size_t total = 0;
    const std::thread::id caller = std::this_thread::get_id();
    alone.run(100, 8, [&](std::size_t begin, std::size_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        total += end - begin;
    });
    EXPECT_EQ(total, 100u);
}

}  // namespace
}  // namespace platform::vector
