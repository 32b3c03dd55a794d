// Scans arbitrary bytes as a container and reads every record. Whatever scans
// must compact into a container that scans again with the same records.
// Mutants get their CRCs recomputed, so most of them reach the size and
// offset checks behind the CRC checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ContainerCrcFixer.h"
#include "core/ErrorState.h"
#include "store/XStream.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

size_t CountRecords(const velmora::TXQStream& c) {
  size_t n = 0;
  for (const auto& g : c.Groups()) {
    for (const auto& b : g->Blocks)
      n += b->Records.size();
  }
  return n;
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  return velmora::MutateWithFixedCrcs(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  TMemoryStream host(std::span(data, size));
  TXQStream c;
  if (!c.OpenStream(ofRead, host)) {
    const int32_t code = LastErrorCode();
    Check(code == errc::Mismatch || code == errc::BadHeader || code == errc::ScanFailed);
    return 0;
  }
  for (const auto& g : c.Groups()) {
    for (const auto& b : g->Blocks) {
      for (int32_t r = 0; r < b->Count(); ++r) {
        TMemoryStream record;
        if (!c.ReadRecordStream(*b, r, nullptr, record))
          Check(LastErrorCode() == errc::Mismatch || LastErrorCode() == errc::ReadFailed);
      }
    }
  }
  TMemoryStream compact;
  Check(c.CompactTo(compact, nullptr));
  TXQStream again;
  Check(again.OpenStream(ofRead, compact));
  Check(again.EndSeen());
  size_t kept = 0;
  for (const auto& g : c.Groups()) {
    if (g->Skip != 0) continue;
    for (const auto& b : g->Blocks)
      kept += b->Skip == 0 ? b->Records.size() : 0;
  }
  Check(CountRecords(again) == kept);
  return 0;
}
