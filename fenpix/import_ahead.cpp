/*
 * Worker threads run items ahead of a consuming loop, sharing one mutex and one condition
 * variable. Both the queue and the counters change under the mutex, which is released while a task
 * or item runs. Each wait_for call can advance the window and wake workers to start more.
 */
#include "fenpix/import_ahead.h"
#include <algorithm>

work_ahead::work_ahead(size_t count, unsigned jobs, size_t window, std::function<void(size_t)> work)
    : count_(count), window_(std::max<size_t>(window, 1)), work_(std::move(work)), done_(count, false)
{
    for (unsigned t = 0; t < std::max(jobs, 1u); ++t)
        threads_.emplace_back([this] { run(); });
}

work_ahead::~work_ahead()
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void work_ahead::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // Outstanding tasks count against the window: they hold what an item does.
        auto may_start = [&] {
            // The cap leaves room for the awaited item however many tasks pile up, and keeps the
            // subtraction from wrapping. With window_ 4, taken_ 10 and two tasks, items below 12
            // may start.
            const size_t held = std::min(window_ - 1, tasks_.size() + running_tasks_);
            return next_ < count_ && next_ < taken_ + window_ - held;
        };
        changed_.wait(hold, [&] { return stopping_ || !tasks_.empty() || may_start(); });
        // Tested before stopping_, so queued tasks still run during destruction, while unstarted
        // items are dropped.
        if (!tasks_.empty()) {
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            ++running_tasks_;
            hold.unlock();
            task();
            hold.lock();
            --running_tasks_;
            changed_.notify_all();
        } else if (!stopping_ && may_start()) {
            const size_t i = next_++;
            hold.unlock();
            work_(i);
            hold.lock();
            // vector<bool> packs bits, so neighbouring writes need the lock.
            done_[i] = true;
            changed_.notify_all();
        } else {
            return;  // stopping, nothing left to start
        }
    }
}

void work_ahead::wait_for(size_t i)
{
    std::unique_lock<std::mutex> hold(lock_);
    taken_ = std::max(taken_, i);
    changed_.notify_all();
    changed_.wait(hold, [&] { return done_[i]; });
}

void work_ahead::add_task(std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
}

void work_ahead::finish_tasks()
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return tasks_.empty() && running_tasks_ == 0; });
}
