// Container throughput against the least work its format allows, on the same
// bytes in the same run: writing a 256 MiB record against zlib deflate (same
// level) plus zlib's CRC-32, reading it back against zlib inflate plus zlib's
// CRC-32 (the container reads through igzip where the build has it, so its
// goal is twice that anchor), and, for reference, bare isal_inflate plus
// ISA-L's CRC-32 on the same bytes. Also the peak memory of reading that
// record from a container file into a file.
//
// Usage: bench_container [MiB] (default 256). Prints ratios; they are no test.
#include <unistd.h>
#include <zlib.h>

#ifdef VELMORA_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "store/Inflater.h"
#include "store/XStream.h"

using namespace velmora;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// Text-like, random and zero runs in 64 KiB stretches.
std::vector<uint8_t> MixedData(int64_t size) {
  static const char* const kWords[] = {"install ", "package ", "folder ", "shortcut ", "registry ",
                                       "velmora ", "undo ",    "log ",    "value ",    "\r\n"};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  constexpr size_t kStretch = 64 * 1024;
  for (size_t at = 0, n = 0; at < data.size(); at += kStretch, ++n) {
    const size_t end = std::min(data.size(), at + kStretch);
    switch (n % 3) {
      case 0:
        for (size_t i = at; i < end;) {
          const char* w = kWords[next() % 10];
          for (; *w && i < end; ++w)
            data[i++] = static_cast<uint8_t>(*w);
        }
        break;
      case 1:
        for (size_t i = at; i < end; ++i)
          data[i] = static_cast<uint8_t>(next());
        break;
      default:
        break;  // zeros
    }
  }
  return data;
}

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_container: %s failed: error %d %s\n", what, LastErrorCode(),
               LastErrorText().c_str());
  std::exit(1);
}

// The container write: one group, one block, one record of kind -2.
void ContainerWrite(TMemoryStream& source, TStream& host) {
  TXQStream c;
  Require(c.OpenStream(ofCreate | ofWrite, host), "open for writing");
  Require(c.AddGroupNamed("Bench", nullptr), "add group");
  Require(c.BeginBlockInGroup("Bench", 3, false, nullptr, 1), "begin block");
  Require(c.WriteStreamRecord(-2, source), "write record");
  Require(c.EndBlock(), "end block");
}

uint32_t ZlibCrc(const uint8_t* data, size_t size, uint32_t crc) {
  return static_cast<uint32_t>(crc32_z(crc, data, size));
}

// The anchor: deflate at the default level in 1 MiB pieces plus CRC-32.
std::vector<uint8_t> DeflateAnchor(const std::vector<uint8_t>& data, uint32_t& crc) {
  std::vector<uint8_t> out(deflateBound(nullptr, data.size()));
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(std::min<size_t>(out.size(), UINT32_MAX));
  crc = 0;
  for (size_t at = 0; at < data.size(); at += kMiB) {
    const size_t n = std::min<size_t>(kMiB, data.size() - at);
    crc = ZlibCrc(data.data() + at, n, crc);
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(n);
    deflate(&z, at + n == data.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The anchor: inflate into a 1 MiB buffer plus CRC-32.
uint32_t InflateAnchor(std::span<const uint8_t> packed) {
  std::vector<uint8_t> piece(kMiB);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  uint32_t crc = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    rc = inflate(&z, Z_NO_FLUSH);
    crc = ZlibCrc(piece.data(), piece.size() - z.avail_out, crc);
  }
  inflateEnd(&z);
  return crc;
}

#ifdef VELMORA_HAVE_ISAL
// The ceiling: isal_inflate (zlib wrapper) into a 1 MiB buffer plus ISA-L's CRC-32.
uint32_t IgzipBare(std::span<const uint8_t> packed) {
  std::vector<uint8_t> piece(kMiB);
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_ZLIB;
  state->next_in = const_cast<uint8_t*>(packed.data());
  state->avail_in = static_cast<uint32_t>(packed.size());
  uint32_t crc = 0;
  while (state->block_state != ISAL_BLOCK_FINISH) {
    state->next_out = piece.data();
    state->avail_out = static_cast<uint32_t>(piece.size());
    if (isal_inflate(state.get()) < 0) break;
    crc = crc32_gzip_refl(crc, piece.data(), piece.size() - state->avail_out);
  }
  return crc;
}
#endif

int64_t PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

// Child mode: read record 0 of the container file into a file; print the peak
// memory growth in KiB.
int ReadIntoFile(const std::string& container, const std::string& dest) {
  const int64_t before = PeakRssKiB();
  {
    TXQStream c;
    Require(c.OpenFile(ofRead, container), "open container file");
    TFileStream out(dest, TFileMode::fmCreate);
    Require(c.ReadRecordStream(*c.FindGroup("Bench")->Blocks[0], 0, nullptr, out), "read record");
    out.Flush();
  }
  std::printf("%lld\n", static_cast<long long>(PeakRssKiB() - before));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--read-into-file")
    return ReadIntoFile(argv[2], argv[3]);
  const int64_t size = (argc > 1 ? std::atoll(argv[1]) : 256) * kMiB;
  std::printf("payload: %lld MiB of text-like, random and zero stretches\n",
              static_cast<long long>(size / kMiB));
  const std::vector<uint8_t> data = MixedData(size);
  TMemoryStream source(data);

  // Best of two runs each, alternating, so neither side gets a warmer cache.
  double anchorWrite = 1e9, containerWrite = 1e9, anchorRead = 1e9, containerRead = 1e9;
  uint32_t crc = 0;
  std::vector<uint8_t> packed;
  TMemoryStream host;
  for (int round = 0; round < 2; ++round) {
    anchorWrite = std::min(anchorWrite, Seconds([&] { packed = DeflateAnchor(data, crc); }));
    host.Clear();
    containerWrite = std::min(containerWrite, Seconds([&] { ContainerWrite(source, host); }));
  }
  TXQStream reader;
  Require(reader.OpenStream(ofRead, host), "open for reading");
  const TXHeaderBlock& block = *reader.FindGroup("Bench")->Blocks[0];
  Require(block.Records[0].StoredSize == packed.size(), "same compressed size as zlib");
  [[maybe_unused]] double bareRead = 1e9;
  for (int round = 0; round < 2; ++round) {
    uint32_t check = 0;
    anchorRead = std::min(anchorRead, Seconds([&] { check = InflateAnchor(packed); }));
    Require(check == crc, "anchor inflate");
#ifdef VELMORA_HAVE_ISAL
    bareRead = std::min(bareRead, Seconds([&] { check = IgzipBare(packed); }));
    Require(check == crc, "bare igzip");
#endif
    TNullStream sink;
    containerRead = std::min(containerRead, Seconds([&] {
                               Require(reader.ReadRecordStream(block, 0, nullptr, sink), "read");
                             }));
  }
  const double mib = static_cast<double>(size) / kMiB;
  std::printf("write: container %.1f MiB/s, deflate+crc %.1f MiB/s, ratio %.3f (goal >= 0.9)\n",
              mib / containerWrite, mib / anchorWrite, anchorWrite / containerWrite);
  std::printf(
      "read: container (%s) %.1f MiB/s, zlib inflate+crc %.1f MiB/s, ratio %.3f (goal >= 2.0)\n",
      TXInflater::Engine(), mib / containerRead, mib / anchorRead, anchorRead / containerRead);
#ifdef VELMORA_HAVE_ISAL
  std::printf(
      "read bare igzip: isal_inflate+crc %.1f MiB/s, zlib inflate+crc %.1f MiB/s, ratio %.3f "
      "(reference, no goal: the container's ceiling)\n",
      mib / bareRead, mib / anchorRead, anchorRead / bareRead);
#endif

  // Peak memory of a fresh process reading the record from a file into a file.
  const auto dir =
      std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "bench.xs").string();
  {
    TFileStream f(file, TFileMode::fmCreate);
    f.WriteBuffer(host.Bytes().data(), host.Size());
    f.Flush();
  }
  const std::string cmd = "\"/proc/" + std::to_string(getpid()) + "/exe\" --read-into-file \"" +
                          file + "\" \"" + (dir / "out.bin").string() + "\"";
  FILE* child = popen(cmd.c_str(), "r");
  long long grewKiB = -1;
  if (!child || std::fscanf(child, "%lld", &grewKiB) != 1) grewKiB = -1;
  if (child) pclose(child);
  const bool same = std::filesystem::file_size(dir / "out.bin") == static_cast<uintmax_t>(size);
  std::filesystem::remove_all(dir);
  std::printf("peak memory reading one %lld MiB record into a file: +%.1f MiB (goal < 64 MiB)%s\n",
              static_cast<long long>(size / kMiB), static_cast<double>(grewKiB) / 1024.0,
              same ? "" : " [output size differs]");
  return 0;
}
