/*
 * Gives the game an asynchronous way to its database, along with the embedded SQLite backend and
 * the snapshot type through which results are read. A request becomes a job in a queue, a single
 * worker thread runs it against the backend, and Deliver posts the result to the main thread,
 * where the caller's completion runs. The queue and its flags sit behind one mutex, while a shared
 * alive flag tells late completions that their Database has gone. The embedded backend calls
 * DbService directly and turns its outcome into a DbResult.
 */
#include "platform/online/Database.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/online/MainThread.h"

namespace km::online {

using json = nlohmann::json;

// --- snapshots -----------------------------------------------------------------------------

std::vector<DbSnapshot> DbSnapshot::Children() const {
  std::vector<DbSnapshot> out;
  if (!value_.is_object()) return out;
  out.reserve(value_.size());
  // Without an explicit order the JSON object's own order applies, which is by key. A key in
  // order_ with no matching child is passed over.
  if (!order_.empty()) {
    for (const std::string& key : order_)
      if (auto it = value_.find(key); it != value_.end()) out.emplace_back(key, *it);
  } else {
    for (auto it = value_.begin(); it != value_.end(); ++it) out.emplace_back(it.key(), it.value());
  }
  return out;
}

bool DbSnapshot::HasChild(const std::string& name) const {
  // contains has to come first: indexing a const JSON object with a missing key is undefined. A
  // null child counts as absent.
  return value_.is_object() && value_.contains(name) && !value_[name].is_null();
}

DbSnapshot DbSnapshot::Child(const std::string& name) const {
  if (!value_.is_object()) return DbSnapshot(name, json());
  auto it = value_.find(name);
  return DbSnapshot(name, it == value_.end() ? json() : *it);
}

std::string DbSnapshot::Text() const {
  if (value_.is_string()) return value_.get<std::string>();
  if (value_.is_null()) return "";
  return value_.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) {
    if (s.size() < 3) continue;  // too short to look for without blanking ordinary words
    for (size_t at; (at = text.find(s)) != std::string::npos;) text.replace(at, s.size(), "***");
  }
  return text;
}

// --- the embedded backend ----------------------------------------------------------------------

namespace {

DbResult FromOutcome(const std::vector<std::string>& path, const DbQuery& query, DbOutcome outcome) {
  DbResult r;
  r.status = outcome.status;
  r.ok = outcome.status == 200;
  // A player's own log may say what the store said; a server's client is never told.
  r.error = outcome.internal.empty() ? outcome.error : outcome.internal;
  std::vector<std::string> order;
  // A JSON object cannot keep the sorted order itself, so it travels as a separate list of keys,
  // taken before the value is moved into the snapshot.
  if (r.ok && outcome.value.is_object() && !query.orderBy.empty()) order = OrderedKeys(outcome.value, query);
  r.snapshot = DbSnapshot(path.empty() ? "" : path.back(), std::move(outcome.value), std::move(order));
  return r;
}

// Answers requests in the calling thread from a local store. service_ refers to the store, so
// store_ has to be declared first: it is then built before service_ and destroyed after it.
class EmbeddedBackend final : public DbBackend {
 public:
  EmbeddedBackend(std::unique_ptr<SqliteRecordStore> store, std::string secret)
      : store_(std::move(store)), service_(*store_), secret_(std::move(secret)) {}
  DbResult Get(const std::vector<std::string>& path, const DbQuery& query) override {
    // The operator token is left empty, so this client sees its own records whole and at most the
    // public part of others.
    return FromOutcome(path, query, service_.Read(path, query, Requester{secret_, ""}));
  }
  DbResult Patch(const std::vector<std::string>& path, const json& children) override {
    return FromOutcome(path, {}, service_.Write(path, children, secret_));
  }
  const char* Kind() const override { return "embedded database"; }

 private:
  std::unique_ptr<SqliteRecordStore> store_;
  DbService service_;
  std::string secret_;
};

}  // namespace

std::unique_ptr<DbBackend> MakeEmbeddedBackend(const std::string& path, const std::string& secret,
                                               std::string& error) {
  // The first attempt may find a damaged file and move it aside; the second then opens a fresh
  // one. Other errors end the loop with the file left where it is, and error keeps the reason for
  // the caller.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      return std::make_unique<EmbeddedBackend>(std::make_unique<SqliteRecordStore>(path, 1), secret);
    } catch (const StoreError& e) {
      error = e.what();
      if (!e.damaged || attempt == 1) break;
      // The records are a copy of what the profile already holds, but the file is kept for
      // whoever wants to look at it, under a name no earlier damaged copy holds, with its
      // journal files beside it under the same name.
      const std::string aside = RegularFile::UnusedName(path + ".damaged").string();
      std::error_code ec;
      std::filesystem::rename(path, aside, ec);
      for (const char* extra : {"-wal", "-shm"})
        if (std::filesystem::exists(path + extra, ec)) std::filesystem::rename(path + extra, aside + extra, ec);
      LogWarning("[OnlineNames] " + path + " is not a database (" + error + "); kept as " + aside +
                 ", starting a new one");
    }
  }
  return nullptr;
}

// --- the asynchronous face ---------------------------------------------------------------------

struct Database::Worker {
  std::unique_ptr<DbBackend> backend;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool busy = false;  // a job is running
  std::condition_variable idle;
  // Cleared when the Database goes: completions already posted then do nothing.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::thread thread;

  void Run() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        // Set under the same lock that takes the job out, so FinishWithin cannot find an empty
        // queue while that job has yet to run.
        busy = true;
      }
      job();
      {
        std::lock_guard<std::mutex> lock(mutex);
        busy = false;
      }
      idle.notify_all();
    }
  }

  void Push(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }
};

// kind_ is read from the backend in the initializer list, before the body moves the backend away.
Database::Database(std::unique_ptr<DbBackend> backend) : worker_(std::make_shared<Worker>()), kind_(backend->Kind()) {
  worker_->backend = std::move(backend);
  worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

// The order matters. alive goes false first, so completions already posted do nothing. stopping is
// set before the cancel, so the worker cannot take up another job once its request has ended.
Database::~Database() {
  worker_->alive->store(false);
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->stopping = true;
    worker_->jobs.clear();
  }
  worker_->backend->Cancel();
  worker_->wake.notify_one();
  if (worker_->thread.joinable()) worker_->thread.join();
}

bool Database::FinishWithin(double seconds) {
  std::unique_lock<std::mutex> lock(worker_->mutex);
  // True means the backend work is done. Completions may still be waiting to run on the main
  // thread, so Outstanding can be above zero.
  return worker_->idle.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return worker_->jobs.empty() && !worker_->busy; });
}

namespace {

// Hands a finished request to the main thread, unless its Database has gone meanwhile.
void Deliver(const std::shared_ptr<std::atomic<bool>>& alive, std::atomic<int>* outstanding, Database::Done done,
             DbResult result) {
  PostToMainThread([alive, outstanding, done = std::move(done), result = std::move(result)]() mutable {
    // outstanding points into the Database, so alive has to be tested before it is touched.
    if (!alive->load()) return;
    outstanding->fetch_sub(1);
    if (done) done(std::move(result));
  });
}

}  // namespace

void Database::Get(std::vector<std::string> path, DbQuery query, Prepare prepare, Done done) {
  EnsureCompletionPump();
  outstanding_.fetch_add(1);
  Worker* w = worker_.get();
  w->Push([w, alive = w->alive, outstanding = &outstanding_, path = std::move(path), query = std::move(query),
           prepare = std::move(prepare), done = std::move(done)]() mutable {
    // Runs on the worker thread. The plain pointer w stays valid because the destructor joins that
    // thread before the Worker is released.
    DbResult result = w->backend->Get(path, query);
    if (prepare) prepare(result);
    Deliver(alive, outstanding, std::move(done), std::move(result));
  });
}

void Database::Patch(std::vector<std::string> path, json children, Done done) {
  EnsureCompletionPump();
  outstanding_.fetch_add(1);
  Worker* w = worker_.get();
  w->Push([w, alive = w->alive, outstanding = &outstanding_, path = std::move(path),
           children = std::move(children), done = std::move(done)]() mutable {
    DbResult result = w->backend->Patch(path, children);
    Deliver(alive, outstanding, std::move(done), std::move(result));
  });
}

}  // namespace km::online
