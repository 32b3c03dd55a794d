// list, verify and compact: commands that work on any XStream container.
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "Commands.h"
#include "core/ErrorState.h"
#include "store/ReplacingFile.h"
#include "store/XStream.h"

namespace velmora::xpack {
namespace {

// Eight upper-case hex digits, zero-padded, so CRC columns line up: 255 prints as 000000FF.
std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << v;
  return s.str();
}

// "FILE: error N: text" from the thread's error record.
std::string Describe(const std::string& file, std::string_view what = {}) {
  std::string message = file + ": ";
  if (!what.empty()) message += std::string(what) + ": ";
  // The code and text come from the thread's error record, so this must run before anything else
  // overwrites it; the bracketed text is left out when the record has none.
  message += "error " + std::to_string(LastErrorCode());
  const std::string text = LastErrorText();
  if (!text.empty()) message += " (" + text + ")";
  return message;
}

// The failure is printed here, so callers only need to turn false into kExitFailed.
bool OpenForReading(TXQStream& c, const std::string& file) {
  if (c.OpenFile(ofRead, file)) return true;
  PrintError(Describe(file));
  return false;
}

// The count must match exactly: "list a b" is a usage error just as "list" is. True means the
// usage line was printed and the caller should return kExitUsage.
bool WrongArgs(const std::vector<std::string>& args, size_t count, std::string_view usage) {
  if (args.size() == count) return false;
  PrintError("usage: xpack " + std::string(usage));
  return true;
}

constexpr std::string_view kListUsage = "list FILE";
constexpr std::string_view kVerifyUsage = "verify FILE";
constexpr std::string_view kCompactUsage = "compact IN OUT";

int List(const std::vector<std::string>& args) {
  if (WrongArgs(args, 1, kListUsage)) return kExitUsage;
  TXQStream c;
  if (!OpenForReading(c, args[0])) return kExitFailed;
  const TXStreamIdentity& id = c.Identity();
  std::cout << "header kind " << id.Kind << " app " << id.AppID << " version " << id.AppVer
            << " name \"" << id.Name << "\"\n";
  for (const auto& g : c.Groups()) {
    std::cout << "group " << g->ID << " \"" << g->Name << "\"";
    // A placeholder group has no chunk of its own, so there is no position, size or CRC to print,
    // but its blocks are still listed below.
    if (g->IsPlaceholder()) {
      std::cout << " (no group chunk)\n";
    } else {
      std::cout << " at " << g->Position << " data " << g->Data.Size() << " stored "
                << g->StoredSize << " crc " << Hex(g->Crc) << '\n';
    }
    for (size_t b = 0; b < g->Blocks.size(); ++b) {
      const TXHeaderBlock& block = *g->Blocks[b];
      std::cout << "  block " << b << " at " << block.Position << " kind " << block.Kind
                << " records " << block.Count() << '\n';
      // Count() is int32_t, so the index is int32_t and is cast only to index the Records vector.
      for (int32_t r = 0; r < block.Count(); ++r) {
        const TXRResRec& rec = block.Records[static_cast<size_t>(r)];
        std::cout << "    record " << r << " kind " << rec.Kind << " stored " << rec.StoredSize
                  << " crc " << Hex(rec.Crc) << (rec.Kind < 0 ? " compressed" : "") << '\n';
      }
    }
  }
  std::cout << (c.EndSeen() ? "end chunk seen" : "no end chunk") << '\n';
  return kExitOk;
}

int Verify(const std::vector<std::string>& args) {
  if (WrongArgs(args, 1, kVerifyUsage)) return kExitUsage;
  const std::string& file = args[0];
  TXQStream c;
  if (!OpenForReading(c, file)) return kExitFailed;
  // A container with no end chunk fails before any record is read, and it reports the NoEndMarker
  // code rather than the thread's error record.
  if (!c.EndSeen()) {
    PrintError(file + ": error " + std::to_string(errc::NoEndMarker) + " (no end chunk)");
    return kExitFailed;
  }
  int64_t records = 0;
  for (const auto& g : c.Groups()) {
    for (size_t b = 0; b < g->Blocks.size(); ++b) {
      const TXHeaderBlock& block = *g->Blocks[b];
      for (int32_t r = 0; r < block.Count(); ++r) {
        // Each record is streamed into a sink that throws its bytes away, because only whether
        // ReadRecordStream succeeds matters; the first failure stops the run and names its group,
        // block and record.
        TNullStream sink;
        if (!c.ReadRecordStream(block, r, nullptr, sink)) {
          PrintError(Describe(file, "group " + std::to_string(g->ID) + " block " +
                                        std::to_string(b) + " record " + std::to_string(r)));
          return kExitFailed;
        }
        ++records;
      }
    }
  }
  std::cout << file << ": ok, " << c.Groups().size() << " groups, " << records << " records\n";
  return kExitOk;
}

int Compact(const std::vector<std::string>& args) {
  if (WrongArgs(args, 2, kCompactUsage)) return kExitUsage;
  const std::string& in = args[0];
  const std::string& out = args[1];
  TXQStream c;
  if (!OpenForReading(c, in)) return kExitFailed;
  // An EFileStreamError thrown while creating or writing the destination is stored as a
  // WriteFailed error record, so that Describe prints it the same way as the other failures.
  try {
    TXReplacingFile dest(out);
    if (!c.CompactTo(dest.Stream(), nullptr)) {
      PrintError(Describe(out));
      return kExitFailed;
    }
    // Commit is reached only after CompactTo has succeeded; both the early return and the catch
    // leave dest without a Commit.
    dest.Commit();
  } catch (const EFileStreamError& e) {
    SetErrorOverwrite(errc::WriteFailed, e.SysError(), e.what());
    PrintError(Describe(out));
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// AllCommands appends these in this order, and that order is the order shown in the help.
std::vector<Command> ContainerCommands() {
  return {
      {"list", kListUsage, List},
      {"verify", kVerifyUsage, Verify},
      {"compact", kCompactUsage, Compact},
  };
}

}  // namespace velmora::xpack
