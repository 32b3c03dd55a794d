#include "install/PackageReader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/ErrorState.h"
#include "install/PackageFiler.h"
#include "store/Stream.h"
#include "store/XStream.h"

namespace velmora {
namespace {

std::atomic<TXPackageStreaming> gStreaming{std::thread::hardware_concurrency() > 1
                                               ? TXPackageStreaming::ReadAhead
                                               : TXPackageStreaming::Direct};

// Raised to the item that installs a payload when the payload cannot be read;
// the message names the package, the record and the reason.
class EPayloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The open package file and its container, shared by the data sources of the
// file items. With read-ahead, one thread of its own reads the payloads in
// script order and hands their inflated bytes over in pieces; the container
// is then used by that thread alone.
class TXPackagePayloads {
 public:
  TXPackagePayloads(std::string fileName, TXPackageStreaming mode)
      : fileName_(std::move(fileName)),
        file_(fileName_, TFileMode::fmOpenRead),
        container_(New<TXQStream>()),
        mode_(mode) {}
  ~TXPackagePayloads() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    if (reader_.joinable()) reader_.join();
  }
  TXPackagePayloads(const TXPackagePayloads&) = delete;
  TXPackagePayloads& operator=(const TXPackagePayloads&) = delete;

  const std::string& FileName() const { return fileName_; }
  TFileStream& File() { return file_; }
  TXRStream& Container() { return *container_; }

  // While loading: the payloads, numbered in script order.
  int32_t Add(const TXHeaderBlock& block, int32_t record) {
    payloads_.push_back({&block, record});
    return static_cast<int32_t>(payloads_.size()) - 1;
  }

  // Writes every byte of payload `index` to `target` (from its position);
  // throws EPayloadError when the payload cannot be read, and lets a failure
  // of the target through.
  void CopyTo(int32_t index, TStream& target) {
    std::lock_guard one(consumer_);
    if (mode_ == TXPackageStreaming::Direct) {
      const Payload& p = payloads_.at(static_cast<size_t>(index));
      TXForward forward(target);
      if (!container_->ReadRecordStream(*p.Block, p.Record, nullptr, forward)) {
        if (forward.Failure()) std::rethrow_exception(forward.Failure());
        throw EPayloadError(Describe(index, LastErrorData()));
      }
      return;
    }
    Receive(index, target);
  }

 private:
  struct Payload {
    const TXHeaderBlock* Block;
    int32_t Record;
  };

  // A piece of a payload's bytes, or (Last) the end of the payload with the
  // outcome of reading it.
  struct Piece {
    uint64_t Generation = 0;
    int32_t Index = 0;
    std::vector<uint8_t> Bytes;
    bool Last = false;
    bool Ok = false;
    TXErrorData Error;
  };

  // Passes the payload's bytes to the target at the target's position; the
  // record reader rewinds its destination and asks its size, so those answer
  // for the bytes passed on. A failure of the target is kept to be raised as
  // it was.
  class TXForward : public TStream {
   public:
    explicit TXForward(TStream& target) : target_(target) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
      try {
        target_.WriteBuffer(buffer, count);
      } catch (...) {
        failure_ = std::current_exception();
        throw;
      }
      written_ += count;
      return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
    int64_t Size() override { return written_; }
    void SetSize(int64_t) override {}
    std::exception_ptr Failure() const { return failure_; }

   private:
    TStream& target_;
    int64_t written_ = 0;
    std::exception_ptr failure_;
  };

  // The read-ahead thread's destination: hands each piece over, waiting
  // while the pieces not yet taken fill the budget.
  class TXHandOver : public TStream {
   public:
    TXHandOver(TXPackagePayloads& owner, uint64_t generation, int32_t index)
        : owner_(owner), generation_(generation), index_(index) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
      if (!owner_.Deliver(generation_, index_, buffer, count)) {
        abandoned_ = true;
        throw std::runtime_error("read-ahead abandoned");
      }
      written_ += count;
      return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
    int64_t Size() override { return written_; }
    void SetSize(int64_t) override {}
    bool Abandoned() const { return abandoned_; }

   private:
    TXPackagePayloads& owner_;
    uint64_t generation_;
    int32_t index_;
    int64_t written_ = 0;
    bool abandoned_ = false;
  };

  std::string Describe(int32_t index, const TXErrorData& error) const {
    const Payload& p = payloads_.at(static_cast<size_t>(index));
    std::string text = fileName_ + ": record " + std::to_string(p.Record) + " of block at " +
                       std::to_string(p.Block->Position) + ": error " + std::to_string(error.Code);
    if (!error.Text.empty()) text += " (" + error.Text + ")";
    return text;
  }

  // Called by the reader thread: false when it should give the payload up.
  bool Deliver(uint64_t generation, int32_t index, const void* buffer, int64_t count) {
    std::unique_lock lock(mu_);
    wake_.wait(lock,
               [&] { return stop_ || generation != generation_ || held_ < kReadAheadBudget; });
    if (stop_ || generation != generation_) return false;
    Piece piece;
    piece.Generation = generation;
    piece.Index = index;
    // A kept buffer serves large pieces only: small pieces of small files
    // would each hold a buffer of the largest size.
    if (count >= kSpareMinimum && !spare_.empty()) {
      piece.Bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    piece.Bytes.assign(static_cast<const uint8_t*>(buffer),
                       static_cast<const uint8_t*>(buffer) + count);
    held_ += static_cast<int64_t>(piece.Bytes.capacity());
    pieces_.push_back(std::move(piece));
    lock.unlock();
    wake_.notify_all();
    return true;
  }

  void ReadAhead() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || next_ < static_cast<int32_t>(payloads_.size()); });
      if (stop_) return;
      const int32_t index = next_++;
      const uint64_t generation = generation_;
      lock.unlock();
      const Payload& p = payloads_[static_cast<size_t>(index)];
      TXHandOver out(*this, generation, index);
      const bool ok = container_->ReadRecordStream(*p.Block, p.Record, nullptr, out);
      Piece end;
      end.Generation = generation;
      end.Index = index;
      end.Last = true;
      end.Ok = ok;
      if (!ok) end.Error = LastErrorData();
      lock.lock();
      if (out.Abandoned() || generation != generation_) continue;
      pieces_.push_back(std::move(end));
      wake_.notify_all();
    }
  }

  // Takes the pieces of payload `index` as the reader thread hands them over
  // and writes them to the target while the reader goes on.
  void Receive(int32_t index, TStream& target) {
    std::unique_lock lock(mu_);
    if (!Queued(index)) Restart(index);
    bool done = false;
    try {
      while (!done) {
        wake_.wait(lock, [&] { return !pieces_.empty(); });
        Piece piece = std::move(pieces_.front());
        pieces_.pop_front();
        held_ -= static_cast<int64_t>(piece.Bytes.capacity());
        wake_.notify_all();
        if (piece.Generation != generation_ || piece.Index < index) continue;
        if (piece.Index > index) throw std::logic_error("read-ahead passed its payload");
        lock.unlock();
        if (piece.Last) {
          done = true;
          if (!piece.Ok) throw EPayloadError(Describe(index, piece.Error));
        } else {
          target.WriteBuffer(piece.Bytes.data(), static_cast<int64_t>(piece.Bytes.size()));
        }
        lock.lock();
        if (static_cast<int64_t>(piece.Bytes.capacity()) >= kSpareMinimum &&
            spare_.size() < kSparePieces)
          spare_.push_back(std::move(piece.Bytes));
      }
    } catch (...) {
      // The rest of this payload must not be taken for the start of another.
      if (!lock.owns_lock()) lock.lock();
      if (!done) resync_ = true;
      throw;
    }
  }

  // Whether the reader has the payload in hand or in the pieces it holds, so
  // that taking the pieces in order reaches it.
  bool Queued(int32_t index) const {
    if (!reader_.joinable() || resync_) return false;
    for (const Piece& piece : pieces_) {
      if (piece.Generation == generation_ && piece.Index >= index) return piece.Index == index;
    }
    return next_ - 1 == index;
  }

  // Drops what the reader holds and lets it start over at `index`.
  void Restart(int32_t index) {
    ++generation_;
    for (const Piece& piece : pieces_)
      held_ -= static_cast<int64_t>(piece.Bytes.capacity());
    pieces_.clear();
    next_ = index;
    resync_ = false;
    if (!reader_.joinable()) reader_ = std::thread([this] { ReadAhead(); });
    wake_.notify_all();
  }

  std::string fileName_;
  TFileStream file_;
  std::unique_ptr<TXQStream> container_;
  TXPackageStreaming mode_;
  std::vector<Payload> payloads_;

  std::mutex consumer_;  // one item at a time
  std::mutex mu_;        // everything below
  std::condition_variable wake_;
  std::deque<Piece> pieces_;
  // Buffers of pieces already written, kept for the next pieces.
  static constexpr size_t kSparePieces = 2;
  static constexpr int64_t kSpareMinimum = 256 * 1024;
  std::vector<std::vector<uint8_t>> spare_;
  int64_t held_ = 0;
  int32_t next_ = 0;
  uint64_t generation_ = 0;
  bool resync_ = false;
  bool stop_ = false;
  std::thread reader_;
};

class TXPackageDataSource : public IXFileItemSource {
 public:
  TXPackageDataSource(std::shared_ptr<TXPackagePayloads> payloads, int32_t index)
      : payloads_(std::move(payloads)), index_(index) {}
  void CopyTo(TStream& target) override { payloads_->CopyTo(index_, target); }

 private:
  std::shared_ptr<TXPackagePayloads> payloads_;
  int32_t index_;
};

// Gives each file item a source in the package instead of reading its bytes.
class TXStreamingFilerGroup : public TXInstallFilerGroup {
  VELMORA_CLASS(TXStreamingFilerGroup)
 public:
  std::shared_ptr<TXPackagePayloads> Payloads;

 protected:
  bool LoadFileData(TXRStream& container, int32_t block, int32_t record,
                    TXUIFileItem& item) override {
    if (record == 0) return true;
    const TXStreamGroup* group = container.FindGroup(Name);
    const TXHeaderBlock& header = *group->Blocks.at(static_cast<size_t>(block));
    if (record < 0 || record >= header.Count()) {
      SetError(errc::ReadFailed, 0,
               "the data of item " + std::to_string(block) + " names a missing record");
      return false;
    }
    item.SetDataSource(
        std::make_unique<TXPackageDataSource>(Payloads, Payloads->Add(header, record)));
    return true;
  }
};

const ClassInfo& TXStreamingFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXStreamingFilerGroup, TXInstallFilerGroup>("TXStreamingFilerGroup").Build();
  return info;
}

// Loads the package's script into `script`; its file items then read from
// the package. False with the reason, naming the file, in the error record.
bool LoadStreaming(const std::string& fileName, TXInstall& script, bool raise) {
  ClearError();
  const auto fail = [&](int32_t code, int32_t extra, const std::string& text) {
    SetErrorOverwrite(code, extra, text, raise);
    return false;
  };
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return fail(errc::FileMissing, 0, fileName);
  std::shared_ptr<TXPackagePayloads> payloads;
  try {
    payloads = std::make_shared<TXPackagePayloads>(fileName, PackageStreaming());
  } catch (const EFileStreamError& e) {
    return fail(errc::CannotOpen, e.SysError(), e.what());
  }
  try {
    TXRStream& container = payloads->Container();
    container.OpenStream(ofRead, payloads->File(), true);
    if (LastErrorCode() == errc::NoEndMarker)
      return fail(errc::NoEndMarker, 0, fileName + ": the package has no end chunk (cut short?)");
    ClearError();
    script.Items().Clear();
    auto group = New<TXStreamingFilerGroup>();
    group->Object = &script;
    group->Items = &script.Items();
    group->Payloads = payloads;
    if (!group->Load(container)) {
      const TXErrorData error = LastErrorData();
      return fail(error.Code ? error.Code : errc::ReadFailed, error.Extra,
                  fileName + ": " + error.Text);
    }
  } catch (const std::exception& e) {
    const TXErrorData error = LastErrorData();
    const std::string why = error.Text.empty() ? e.what() : error.Text;
    return fail(error.Code ? error.Code : errc::ReadFailed, error.Extra, fileName + ": " + why);
  }
  return true;
}

}  // namespace

void SetPackageStreaming(TXPackageStreaming mode) {
  gStreaming = mode;
}

TXPackageStreaming PackageStreaming() {
  return gStreaming;
}

bool OpenInstallPackage(const std::string& fileName, TXInstall& script, bool raise) {
  script.Clear();
  if (!LoadStreaming(fileName, script, raise)) {
    script.Clear();
    return false;
  }
  script.SplitItems();
  return true;
}

bool AppendInstallPackageFile(const std::string& fileName, TXInstall& script, bool raise) {
  auto further = New<TXInstall>();
  if (!LoadStreaming(fileName, *further, raise)) return false;
  AppendPackageItems(*further, script);
  return true;
}

}  // namespace velmora
