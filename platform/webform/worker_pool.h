#pragma once
// The threads that run the server's handlers, and the order of a
// session's requests on them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ormi::webserver {

// A fixed pool of threads, so that what a thread keeps between
// calculations (its allocator arena, its font caches) exists that many
// times however many connections are open. The event loop hands a
// request's work over and goes on with the others.
class TWorkerPool {
 public:
  using TJob = std::function<void()>;
  // around, when set, runs each job on its worker (and may count the
  // worker busy meanwhile); it must call the job once.
  TWorkerPool(int threads, std::function<void(const TJob&)> around);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Runs job on a worker, in arrival order; job must not throw.
  void Post(TJob job);
  // Runs what is queued, then ends the threads.
  void Shutdown();

 private:
  void Work();

  const std::function<void(const TJob&)> Around_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::deque<TJob> Jobs_;
  bool Stopping_ = false;
  std::vector<std::thread> Threads_;
};

// Jobs of one key (a session) run one at a time, in arrival order, on a
// pool; the ones waiting for their key wait here, holding no worker.
class TSerialJobs {
 public:
  explicit TSerialJobs(TWorkerPool& pool) : Pool_(pool) {}

  // Runs job on a worker after the jobs of the same key before it.
  void Run(const std::string& key, TWorkerPool::TJob job);

 private:
  void RunNext(const std::string& key);

  TWorkerPool& Pool_;
  std::mutex Mutex_;
  std::unordered_map<std::string, std::deque<TWorkerPool::TJob>> Queues_;
};

}  // namespace ormi::webserver
