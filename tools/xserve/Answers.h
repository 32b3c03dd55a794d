#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::xserve {

// What xserve knows of the folder it serves.
class TRoot {
 public:
  explicit TRoot(std::filesystem::path root);
  const std::filesystem::path& Path() const { return root_; }

  // The regular file that a request path names (already percent-decoded),
  // or nothing when it is missing, not a regular file, or outside the root
  // (through "..", a symbolic link or anything else).
  std::optional<std::filesystem::path> Resolve(std::string_view requestPath) const;

  // The answer text for product `app` in version `ver`
  // (answers/APP-VER.txt), with "${BASE}" replaced by `base` and the
  // fragment "#sha256=DIGEST" after every URL under `base` that names a file;
  // nothing when there is no such answer. Raises std::runtime_error naming
  // the file when it cannot be read.
  std::optional<std::string> Answer(std::string_view app, std::string_view ver,
                                    const std::string& base);

  // The digest of a file, kept while its size and time stamp stay.
  std::string Sha256Of(const std::filesystem::path& file);

 private:
  struct Digest {
    uintmax_t Size;
    std::filesystem::file_time_type Time;
    std::string Hex;
  };
  std::filesystem::path root_;
  std::mutex mutex_;
  std::unordered_map<std::string, Digest> digests_;
};

// The service envelope around an answer text: code 1 with format 0 (text as
// it is) or 1 (digit groups), or code 3 when there is no answer.
std::string Envelope(const std::optional<std::string>& answer, int format);

// Percent-decoding of a URL path; nothing for a broken escape or a NUL.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace velmora::xserve
