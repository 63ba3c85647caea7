/*
 * Splits an index range into chunks that helper threads and the calling thread claim one at a time
 * under one mutex. run starts the helpers on first need, publishes the job and bumps a generation
 * number; woken helpers take chunks until none remain, and run returns once the busy count reaches
 * zero.
 */
#include "worker_pool.hpp"

#include <algorithm>

namespace platform::vector {

WorkerPool::WorkerPool(unsigned threads) : wanted_(threads) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::take(std::size_t& begin, std::size_t& end) {
    if (!job_ || next_ >= count_) return false;
    begin = next_;
    end = std::min(count_, next_ + chunk_);
    next_ = end;
    ++busy_;
    return true;
}

void WorkerPool::work() {
    unsigned long seen = 0;
    std::unique_lock lock(m_);
    for (;;) {
        // A helper acts once per generation and only while job_ is set, so waking after run has
        // cleared job_ does nothing.
        wake_.wait(lock, [&] { return stop_ || (generation_ != seen && job_); });
        if (stop_) return;
        seen = generation_;
        std::size_t begin, end;
        while (take(begin, end)) {
            const auto* job = job_;
            lock.unlock();
            (*job)(begin, end);
            lock.lock();
            // Only the last finisher, once the range is used up, signals run; run's own decrements
            // need no signal, since it then waits with its predicate checked under the lock.
            if (--busy_ == 0 && next_ >= count_) done_.notify_all();
        }
    }
}

void WorkerPool::run(std::size_t count, std::size_t chunk,
                     const std::function<void(std::size_t, std::size_t)>& job) {
    if (count == 0) return;
    chunk = std::max<std::size_t>(chunk, 1);
    if (wanted_ == 0 || count <= chunk) {
        job(0, count);
        return;
    }
    std::unique_lock lock(m_);
    while (threads_.size() < wanted_) threads_.emplace_back([this] { work(); });
    job_ = &job;
    next_ = 0;
    count_ = count;
    chunk_ = chunk;
    ++generation_;
    wake_.notify_all();
    std::size_t begin, end;
    while (take(begin, end)) {
        lock.unlock();
        job(begin, end);
        lock.lock();
        --busy_;
    }
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
}

}  // namespace platform::vector
