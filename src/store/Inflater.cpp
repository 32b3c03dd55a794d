/*
 * Implements TXInflater over one of two engines, chosen at build time by VELMORA_HAVE_ISAL:
 * ISA-L's isal_inflate or zlib's inflate. Both versions cap each input and output step at 32 bits
 * and add the bytes consumed and produced to totalIn_ and totalOut_. Once status_ leaves More it
 * stays there, so later Inflate calls return it at once with produced 0. Callers set input, then
 * call Inflate until the input is used up or the status changes.
 */
#include "store/Inflater.h"

#include <algorithm>
#include <limits>

#ifdef VELMORA_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

namespace velmora {
namespace {
// Both engines count in 32 bits.
constexpr size_t kMaxStep = std::numeric_limits<uint32_t>::max();
}  // namespace

#ifdef VELMORA_HAVE_ISAL

struct TXInflater::State {
  inflate_state s{};
};

TXInflater::TXInflater() : state_(std::make_unique<State>()) {
  isal_inflate_init(&state_->s);
  state_->s.crc_flag = ISAL_ZLIB;  // parse the zlib header, verify its Adler-32
}

TXInflater::~TXInflater() = default;

const char* TXInflater::Engine() {
  return "igzip";
}

void TXInflater::SetInput(const uint8_t* data, size_t size) {
  state_->s.next_in = const_cast<uint8_t*>(data);
  // Input past kMaxStep is not taken in this call, and InputLeft reports only the capped count, so
  // the caller must pass the rest again.
  state_->s.avail_in = static_cast<uint32_t>(std::min(size, kMaxStep));
}

size_t TXInflater::InputLeft() const {
  return state_->s.avail_in;
}

TXInflater::Status TXInflater::Inflate(uint8_t* out, size_t room, size_t& produced) {
  produced = 0;
  if (status_ != Status::More) return status_;
  inflate_state& s = state_->s;
  const uint32_t inBefore = s.avail_in;
  const auto step = static_cast<uint32_t>(std::min(room, kMaxStep));
  s.next_out = out;
  s.avail_out = step;
  const int rc = isal_inflate(&s);
  // The bytes produced are the room given minus the room left, for example a step of 4096 with
  // 1000 left is 3096.
  produced = step - s.avail_out;
  totalIn_ += inBefore - s.avail_in;
  totalOut_ += produced;
  // Asking for a preset dictionary counts as failure, because no dictionary is ever supplied.
  if (rc < 0 || rc == ISAL_NEED_DICT) {
    status_ = Status::Failed;
  } else if (s.block_state == ISAL_BLOCK_FINISH) {
    status_ = Status::End;
  } else if (produced == 0 && s.avail_in == inBefore && inBefore > 0 && step > 0) {
    status_ = Status::Failed;
  }
  return status_;
}

#else

struct TXInflater::State {
  z_stream z{};
};

TXInflater::TXInflater() : state_(std::make_unique<State>()) {
  // Window bits 15 makes zlib expect and check the zlib header and Adler-32. An init failure
  // latches Failed, so the first Inflate returns it.
  if (inflateInit2(&state_->z, 15) != Z_OK) status_ = Status::Failed;
}

TXInflater::~TXInflater() {
  inflateEnd(&state_->z);
}

const char* TXInflater::Engine() {
  return "zlib";
}

void TXInflater::SetInput(const uint8_t* data, size_t size) {
  state_->z.next_in = const_cast<Bytef*>(data);
  state_->z.avail_in = static_cast<uInt>(std::min(size, kMaxStep));
}

size_t TXInflater::InputLeft() const {
  return state_->z.avail_in;
}

TXInflater::Status TXInflater::Inflate(uint8_t* out, size_t room, size_t& produced) {
  produced = 0;
  if (status_ != Status::More) return status_;
  z_stream& z = state_->z;
  const uInt inBefore = z.avail_in;
  const auto step = static_cast<uInt>(std::min(room, kMaxStep));
  z.next_out = out;
  z.avail_out = step;
  const int rc = inflate(&z, Z_NO_FLUSH);
  produced = step - z.avail_out;
  totalIn_ += inBefore - z.avail_in;
  totalOut_ += produced;
  if (rc == Z_STREAM_END) {
    status_ = Status::End;
  } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
    status_ = Status::Failed;  // damaged data, or no progress possible with input left
  }
  return status_;
}

#endif

}  // namespace velmora
