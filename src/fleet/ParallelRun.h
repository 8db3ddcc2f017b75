// Runs one piece of work per item on at most `jobs` threads at once. Each
// item is handed out exactly once; a piece of work that fails does not stop
// the others. Returns when every item is done.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace pellum::fleet {

inline void RunParallel(int count, int jobs, const std::function<void(int index)>& work) {
    if (count <= 0)
        return;
    const int threads = std::clamp(jobs, 1, count);
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();
}

} // namespace pellum::fleet
