#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace velmora {

// Lets background work reach a page on the main thread only while the page
// lives. The page revokes the guardian first thing when it goes away; from
// then on every queued procedure is dropped.
class INxGuardian {
 public:
  virtual ~INxGuardian() = default;

  virtual bool IsRevoked() const = 0;
  // Sets the revoked flag for good.
  virtual void Revoke() = 0;
  // Posts proc to the main thread and returns at once; on the main thread it
  // runs proc before returning. Procedures run in posting order, and not at
  // all once the guardian is revoked. Any thread may call it.
  virtual void Queue(std::function<void()> proc) = 0;
};

using INxGuardianRef = std::shared_ptr<INxGuardian>;

class TNxGuardian final : public INxGuardian, public std::enable_shared_from_this<TNxGuardian> {
 public:
  static std::shared_ptr<TNxGuardian> Create() { return std::make_shared<TNxGuardian>(); }

  bool IsRevoked() const override { return revoked_.load(std::memory_order_acquire); }
  void Revoke() override { revoked_.store(true, std::memory_order_release); }
  void Queue(std::function<void()> proc) override;

 private:
  std::atomic<bool> revoked_{false};
};

}  // namespace velmora
