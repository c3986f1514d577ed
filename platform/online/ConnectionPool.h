#pragma once
// A fixed set of database connections shared by the threads of a store: a thread leases one
// for the length of a statement or a transaction and the lease hands it back however the scope
// is left. A thread that finds every connection busy waits for the next one handed back.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace km::online {

template <typename Connection>
class ConnectionPool {
 public:
  class Lease {
   public:
    Lease(ConnectionPool& pool, Connection& c) : pool_(&pool), c_(&c) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), c_(other.c_) { other.pool_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (pool_) pool_->Return(*c_);
    }
    Connection& operator*() const { return *c_; }
    Connection* operator->() const { return c_; }

   private:
    ConnectionPool* pool_;
    Connection* c_;
  };

  void Add(std::unique_ptr<Connection> c) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(c.get());
    all_.push_back(std::move(c));
  }

  Lease Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    returned_.wait(lock, [&] { return !idle_.empty(); });
    Connection* c = idle_.back();
    idle_.pop_back();
    return Lease(*this, *c);
  }

  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_.size();
  }

 private:
  void Return(Connection& c) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      idle_.push_back(&c);
    }
    returned_.notify_one();
  }

  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
};

}  // namespace km::online
