/*
 * Runs queued jobs on a fixed set of threads and keeps jobs of one key in order on top of them.
 * TSerialJobs posts to the pool only when a key's queue was empty; RunNext then runs the front job
 * and posts itself again while more wait, so a key occupies at most one worker. Shutdown lets the
 * workers empty the queue before it joins them.
 */
#include "platform/webform/worker_pool.h"

#include <utility>

namespace ormi::webserver {

TWorkerPool::TWorkerPool(int threads, std::function<void(const TJob&)> around)
    : Around_(std::move(around)) {
  for (int i = 0; i < threads; ++i) Threads_.emplace_back([this] { Work(); });
}

TWorkerPool::~TWorkerPool() { Shutdown(); }

void TWorkerPool::Post(TJob job) {
  {
    std::lock_guard lock(Mutex_);
    Jobs_.push_back(std::move(job));
  }
  Changed_.notify_one();
}

void TWorkerPool::Shutdown() {
  {
    std::lock_guard lock(Mutex_);
    Stopping_ = true;
  }
  Changed_.notify_all();
  for (std::thread& t : Threads_) {
    if (t.joinable()) t.join();
  }
}

void TWorkerPool::Work() {
  std::unique_lock lock(Mutex_);
  for (;;) {
    Changed_.wait(lock, [&] { return !Jobs_.empty() || Stopping_; });
    // Reached with an empty queue only when stopping, so queued jobs still run first.
    if (Jobs_.empty()) return;
    TJob job = std::move(Jobs_.front());
    Jobs_.pop_front();
    lock.unlock();
    if (Around_) {
      Around_(job);
    } else {
      job();
    }
    // Destroys what the job captured before the lock is taken again.
    job = nullptr;
    lock.lock();
  }
}

void TSerialJobs::Run(const std::string& key, TWorkerPool::TJob job) {
  {
    std::lock_guard lock(Mutex_);
    auto& queue = Queues_[key];
    queue.push_back(std::move(job));
    if (queue.size() > 1) return;
  }
  Pool_.Post([this, key] { RunNext(key); });
}

void TSerialJobs::RunNext(const std::string& key) {
  TWorkerPool::TJob job;
  {
    std::lock_guard lock(Mutex_);
    // A Run arriving meanwhile sees a non-empty queue and does not post a second RunNext.
    job = std::move(Queues_[key].front());  // its place stays taken while it runs
  }
  job();
  bool more = false;
  {
    std::lock_guard lock(Mutex_);
    auto it = Queues_.find(key);
    it->second.pop_front();
    more = !it->second.empty();
    if (!more) Queues_.erase(it);
  }
  // Posted from a worker, which checks the queue again before it ends, so this runs even during
  // Shutdown.
  if (more) Pool_.Post([this, key] { RunNext(key); });
}

}  // namespace ormi::webserver
