#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

// The value a task hands back: a 32-bit integer or a byte buffer. A buffer is
// held immutable and shared, so passing the value along a chain of futures
// never copies its bytes.
class TNxValue {
 public:
  TNxValue(int32_t value) : data_(value) {}
  TNxValue(std::string bytes) : data_(std::make_shared<const std::string>(std::move(bytes))) {}
  TNxValue(const char* bytes) : TNxValue(std::string(bytes)) {}

  bool IsInteger() const { return std::holds_alternative<int32_t>(data_); }
  bool IsBytes() const { return !IsInteger(); }
  // The stored integer; raises std::bad_variant_access when it holds bytes.
  int32_t Integer() const { return std::get<int32_t>(data_); }
  // The stored bytes; raises std::bad_variant_access when it holds an integer.
  const std::string& Bytes() const { return *std::get<Buffer>(data_); }

 private:
  using Buffer = std::shared_ptr<const std::string>;
  std::variant<int32_t, Buffer> data_;
};

// The outcome of a future: a value, an error text, or neither while pending.
struct TNxFutureResult {
  std::optional<TNxValue> Value;
  std::optional<std::string> Error;

  bool IsPending() const { return !Value && !Error; }
};

}  // namespace velmora
