#pragma once
// A few threads kept for the renderer's CPU work that splits into independent pieces (the
// coverage of edge tiles). The caller works too and returns when every piece is done.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::vector {

class WorkerPool {
  public:
    // `threads` helpers besides the caller (started on first use).
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Calls job(begin, end) over [0, count) in chunks of `chunk`, on the helpers and the caller.
    void run(std::size_t count, std::size_t chunk,
             const std::function<void(std::size_t, std::size_t)>& job);

  private:
    void work();
    bool take(std::size_t& begin, std::size_t& end);

    unsigned wanted_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t, std::size_t)>* job_ = nullptr;
    std::size_t next_ = 0, count_ = 0, chunk_ = 1, busy_ = 0;
    unsigned long generation_ = 0;
    bool stop_ = false;
};

}  // namespace platform::vector
