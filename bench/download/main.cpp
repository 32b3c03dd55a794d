// Downloads one URL with TNxHTTP::Download, as the installer fetches a
// package, and prints the throughput and the peak memory growth:
//   bench_download URL [RUNS] [--null]
// With --null the body goes to a stream that keeps nothing (the transport
// alone, as curl -o /dev/null).
// One line: "MiB/s PEAK_KIB BYTES" (the best run's speed). run.sh compares it
// with the curl command line on the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/ErrorState.h"
#include "service/Http.h"

using namespace velmora;

namespace {

int64_t PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_download URL [RUNS]\n");
    return 2;
  }
  const std::string url = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool toNull = argc > 3 && std::string(argv[3]) == "--null";
  const int64_t before = PeakRssKiB();
  double best = 0;
  int64_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TStream> stream;
    if (toNull) {
      stream = std::make_unique<TNullStream>();
      if (!TNxHTTP::DownloadTo(url, *stream)) stream.reset();
    } else {
      stream = TNxHTTP::Download(url);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stream) {
      std::fprintf(stderr, "bench_download: %s\n", LastErrorText().c_str());
      return 1;
    }
    bytes = stream->Size();
    best = std::max(best, static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds);
  }
  std::printf("%.1f %lld %lld\n", best, static_cast<long long>(PeakRssKiB() - before),
              static_cast<long long>(bytes));
  return 0;
}
