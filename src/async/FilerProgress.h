#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/Object.h"
#include "engine/Interfaces.h"
#include "store/Stream.h"

namespace velmora {

// The progress reporter of the filer and the container operations: the same
// tree of shares as TNxProgress, but a change of the overall position is
// posted as a TXProgressChangedAspect through the owner's observable instead
// of calling back. The caller owns the root; a node owns its current child.
// As an IXProgress it takes the percentages that the filer and the container
// operations report.
class TXProgress : public IXProgress {
 public:
  // A root covering the whole 0 to 1000 scale. The observable (and the sender
  // named in the notifications) must outlive the tree.
  explicit TXProgress(IXObservable& observable, TObject* sender = nullptr);
  ~TXProgress() override;
  TXProgress(const TXProgress&) = delete;
  TXProgress& operator=(const TXProgress&) = delete;

  uint32_t Position() const;
  uint32_t Max() const;
  int32_t Base() const { return base_; }
  int32_t Span() const { return span_; }
  int32_t EndInParent() const { return endInParent_; }
  TXProgress* Parent() const { return parent_; }
  // The overall position of the whole tree, 0 to 1000.
  int32_t OverallPosition() const;

  void SetPosition(uint32_t value);
  void SetMax(uint32_t value);
  void SetCount(uint32_t value);
  void Step();
  void SetPercent(uint8_t value);
  void SetPerMille(uint16_t value);
  TXProgress* SubProgress(uint32_t share);
  void Finish();

  // A percentage from the filer: SetPercent, clamped to 0 to 255.
  void SetProgress(int32_t percent) override;

 private:
  struct Owner;
  TXProgress(std::shared_ptr<Owner> owner, TXProgress* parent, int32_t base, int32_t span,
             int32_t endInParent);

  std::shared_ptr<Owner> owner_;
  uint32_t position_ = 0;
  uint32_t max_ = 1000;
  const int32_t base_;
  const int32_t span_;
  const int32_t endInParent_;
  TXProgress* const parent_;
  std::unique_ptr<TXProgress> child_;
};

}  // namespace velmora
