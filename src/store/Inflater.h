#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

// Inflates one zlib stream (RFC 1950, window bits 15) in pieces: through
// ISA-L's igzip where the build has it (about 2.6 times zlib's speed), through
// zlib otherwise. The bytes are zlib's either way; zlib stays the writer.
class TXInflater {
 public:
  enum class Status : uint8_t {
    More,    // give more input or more room
    End,     // the stream ended and its checksum holds
    Failed,  // damaged data, a dictionary was asked for, or no progress possible
  };

  TXInflater();
  ~TXInflater();
  TXInflater(const TXInflater&) = delete;
  TXInflater& operator=(const TXInflater&) = delete;

  // Takes the next input; the bytes must stay valid until they are used up.
  void SetInput(const uint8_t* data, size_t size);
  size_t InputLeft() const;
  // Inflates into `out` (at most `room` bytes); `produced` tells how many.
  Status Inflate(uint8_t* out, size_t room, size_t& produced);
  uint64_t TotalIn() const { return totalIn_; }
  uint64_t TotalOut() const { return totalOut_; }

  // "igzip" or "zlib".
  static const char* Engine();

 private:
  struct State;
  std::unique_ptr<State> state_;
  uint64_t totalIn_ = 0;
  uint64_t totalOut_ = 0;
  Status status_ = Status::More;
};

}  // namespace velmora
