#pragma once
// The work of a loop that takes its items in order, done ahead of it on several
// threads: item i is worked on once every item before it has been started, and at
// most `window` items ahead of the one the loop waits for, so that what the work
// holds stays bounded. Side tasks (added by the loop as it goes) are taken first.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class work_ahead {
public:
    work_ahead(size_t count, unsigned jobs, size_t window, std::function<void(size_t)> work);
    ~work_ahead();  // waits for what was started
    work_ahead(const work_ahead&) = delete;
    work_ahead& operator=(const work_ahead&) = delete;

    // Waits until work(i) is done; the items before i are taken, and the window
    // moves on.
    void wait_for(size_t i);
    // A task for the threads, before any item still to start.
    void add_task(std::function<void()> task);
    // Waits until every task added is done.
    void finish_tasks();

private:
    void run();

    size_t count_;
    size_t window_;
    std::function<void(size_t)> work_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<bool> done_;
    size_t next_ = 0;   // the next item to start
    size_t taken_ = 0;  // the item the loop waits for
    std::deque<std::function<void()>> tasks_;
    size_t running_tasks_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
