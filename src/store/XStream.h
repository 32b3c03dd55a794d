#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Persistent.h"
#include "store/HelperStreams.h"
#include "store/Stream.h"

namespace velmora {

// Open flags of a container; combinable.
enum : uint8_t {
  ofCreate = 1,        // write a new file header
  ofOpenOrCreate = 2,  // create when the host holds nothing at the base offset
  ofRead = 4,          // groups and records may be read
  ofWrite = 8,         // groups and header blocks may be appended
};

// The six integers and the name of a container's file header.
struct TXStreamIdentity {
  int32_t Version = 1;
  int32_t Kind = 0;  // 100 for a language table
  int32_t AppID = 0;
  int32_t AppVer = 0;
  int32_t Id5 = 0;
  int32_t Id6 = 0;
  std::string Name;  // at most 50 bytes are stored
};

// One record of a header block.
struct TXRResRec {
  uint32_t Crc = 0;         // of the payload's uncompressed bytes
  int32_t Kind = 0;         // negative: the payload is zlib-compressed
  uint64_t StoredSize = 0;  // bytes on disk (compressed size when compressed)
};

// Sizes of the chunks on disk.
inline constexpr int64_t kFileHeaderSize = 8 + 75;
inline constexpr int64_t kChainStart = kFileHeaderSize + 24;
inline constexpr int64_t kLinkSize = 16;
inline constexpr int64_t kGroupChunkSize = 8 + 85;
inline constexpr int64_t kBlockChunkSize = 8 + 28;
inline constexpr int64_t kRecordSize = 16;
inline constexpr int64_t kEndChunkSize = 16;
inline constexpr size_t kMaxStoredName = 50;
// Group data is held in memory: larger data is refused on writing and on reading.
inline constexpr int64_t kMaxGroupDataSize = kMaxInMemoryPayload;

class TXHeaderBlock {
 public:
  int64_t Position = -1;  // of the "XXHQ" identifier, relative to the base offset
  int32_t GroupID = 0;
  int32_t Kind = 0;
  uint8_t Skip = 0;
  std::vector<TXRResRec> Records;

  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  // Offset of record `index`'s payload, relative to the base offset.
  int64_t PayloadPosition(int32_t index) const;
  // Chunk, records and payloads.
  int64_t TotalSize() const;
};

class TXStreamGroup {
 public:
  int64_t Position = -1;  // of the "XXGQ" identifier; -1 for a placeholder
  bool Loaded = false;
  uint32_t Crc = 0;  // of the uncompressed data
  int32_t ID = 0;
  std::string Name;
  uint8_t Skip = 0;
  uint64_t StoredSize = 0;
  TMemoryStream Data;  // uncompressed
  std::vector<std::unique_ptr<TXHeaderBlock>> Blocks;

  bool IsPlaceholder() const { return Position < 0; }
};

// The XStream container: a file header, then a chain of links to groups and
// header blocks, ended by an end chunk. Every public operation clears the
// calling thread's error first and records the reason of a failure; with
// `raise` a failure also throws EXError.
class TXRStream : public TXPersistent {
  VELMORA_CLASS(TXRStream)
 public:
  using HeaderCheck = std::function<bool(TXRStream&)>;

  TXRStream();
  ~TXRStream() override;

  virtual void SetChunkIDs(uint32_t base) = 0;
  virtual void Reset();

  virtual bool AddGroup(int32_t id, std::string_view name, IXProgress* progress, TStream* data,
                        bool raise = false);
  virtual bool BeginBlock(int32_t groupID, int32_t kind, IXProgress* progress, int32_t count,
                          bool raise = false);
  virtual bool WriteRecord(int32_t kind, std::span<const uint8_t> bytes, IXProgress* progress,
                           bool raise = false);
  virtual bool WriteRecordStream(int32_t kind, TStream& source, IXProgress* progress, int64_t start,
                                 int64_t count, bool raise = false);
  // The next record from a payload already in its stored form (zlib data
  // for a negative kind) with the CRC of its uncompressed bytes, so that a
  // writer can compress payloads elsewhere, several at once. An empty
  // payload is stored as nothing, with CRC 0.
  bool WriteStoredRecord(int32_t kind, std::span<const uint8_t> stored, uint32_t crc,
                         bool raise = false);
  // The same from `size` bytes of `stored` at its position.
  bool WriteStoredRecord(int32_t kind, TStream& stored, int64_t size, uint32_t crc,
                         bool raise = false);
  virtual bool EndBlock(bool raise = false);
  virtual bool ReadRecord(const TXHeaderBlock& block, int32_t index, IXProgress* progress,
                          std::vector<uint8_t>& bytes, bool raise = false);
  virtual bool ReadRecordStream(const TXHeaderBlock& block, int32_t index, IXProgress* progress,
                                TStream& dest, bool raise = false);

  // `host` is not owned and must outlive the open container.
  virtual bool OpenStream(uint8_t flags, TStream& host, bool raise = false,
                          IXProgress* progress = nullptr, int64_t baseOffset = 0);
  virtual bool OpenFile(uint8_t flags, const std::string& fileName, bool raise = false,
                        IXProgress* progress = nullptr, int64_t baseOffset = 0);
  virtual bool OpenStreamForAppend(uint8_t flags, TStream& host, bool raise = false,
                                   IXProgress* progress = nullptr, int64_t baseOffset = 0);
  virtual bool OpenFileForAppend(uint8_t flags, const std::string& fileName, bool raise = false,
                                 IXProgress* progress = nullptr, int64_t baseOffset = 0);
  virtual bool CompactTo(TStream& dest, IXProgress* progress, bool raise = false);

  // Appends between BeginBatch and CommitBatch become reachable together:
  // they are chained behind the end that readers stop at and linked to it by
  // one last write in CommitBatch, so an interruption reads back to the old
  // end. Outside a batch every append commits itself. Closing without the
  // commit leaves the container as it was before the batch.
  void BeginBatch();
  bool CommitBatch(bool raise = false);

  void Close();
  bool IsOpen() const { return open_; }
  bool IsWritable() const { return open_ && (flags_ & ofWrite) != 0; }
  bool IsReadable() const { return open_ && (flags_ & ofRead) != 0; }
  bool AppendMode() const { return append_; }
  bool Damaged() const { return damaged_; }
  bool EndSeen() const { return endSeen_; }

  // Exact, case-sensitive comparison of the stored names (a name longer than
  // 50 bytes is compared as it is stored, cut); remembered as the current group.
  TXStreamGroup* FindGroup(std::string_view name);
  TXStreamGroup* FindGroupByID(int32_t id) const;
  TXStreamGroup* CurrentGroup() const { return current_; }
  int32_t NextGroupID() const;
  const std::vector<std::unique_ptr<TXStreamGroup>>& Groups() const { return groups_; }

  const TXStreamIdentity& Identity() const { return identity_; }
  void SetIdentity(const TXStreamIdentity& identity);
  bool SameKind(const TXStreamIdentity& other) const;             // Kind, AppID, AppVer
  bool SameIdentity(const TXStreamIdentity& other) const;         // and the two further integers
  bool SameIdentityAndName(const TXStreamIdentity& other) const;  // and the name

  HeaderCheck OnCheckHeader;
  int CompressionLevel = kDefaultCompressionLevel;
  int32_t LastRecordCount() const { return lastRecordCount_; }
  int64_t BaseOffset() const { return base_; }
  // Where readers stop: the next append is linked here.
  int64_t EndOffset() const { return end_; }
  TStream* Host() const { return host_; }
  uint32_t ChunkID(size_t index) const { return ids_[index]; }

  // Conveniences that address data by group name.
  bool AddGroupNamed(std::string_view name, TStream* data, bool raise = false,
                     IXProgress* progress = nullptr);
  bool AddGroupNamedText(std::string_view name, std::string_view text, bool raise = false,
                         IXProgress* progress = nullptr);
  bool BeginBlockInGroup(std::string_view name, int32_t kind, bool raise, IXProgress* progress,
                         int32_t count);
  // The whole stream, from its start to its size, as the next record.
  bool WriteStreamRecord(int32_t kind, TStream& stream, bool raise = false,
                         IXProgress* progress = nullptr);
  bool WriteTextRecord(int32_t kind, std::string_view text, bool raise = false,
                       IXProgress* progress = nullptr);
  bool EndBlockRaised(IXProgress* progress, bool raise);
  // Record `recordIndex` of the group's block `blockIndex` (in reading order).
  bool ReadGroupRecord(std::string_view name, int32_t blockIndex, bool raise, IXProgress* progress,
                       TStream& dest, int32_t recordIndex);
  bool ReadGroupRecordText(std::string_view name, int32_t blockIndex, bool raise,
                           IXProgress* progress, int32_t recordIndex, std::string& text);
  // As ReadGroupRecord, and the record's kind must equal `kind` in absolute value.
  bool ReadGroupRecordOfKind(std::string_view name, int32_t blockIndex, bool raise,
                             IXProgress* progress, TStream& dest, int32_t recordIndex,
                             int32_t kind);

 protected:
  // Index in the chunk identifier array.
  enum : size_t { kFile, kLink, kGroup, kBlock, kEnd };
  std::array<uint32_t, 5> ids_{};

  virtual bool Scan(IXProgress* progress);

 private:
  bool Finish(bool ok, int32_t code, bool raise);
  bool OpenWith(uint8_t flags, TStream& host, int64_t baseOffset, bool append, bool raise,
                IXProgress* progress);
  bool OpenFileWith(uint8_t flags, const std::string& fileName, int64_t baseOffset, bool append,
                    bool raise, IXProgress* progress);
  // The next record of the block under construction, its payload written by
  // `writePayload` at the write position.
  bool AppendRecord(int32_t kind, bool raise, const std::function<TXPayloadInfo()>& writePayload);
  void WriteFileHeader();
  void ReadFileHeader();
  void ReadBlockAfterLink(int64_t position, int64_t limit);
  void ReadGroupChunk(int64_t position, int64_t limit);
  void ReadHeaderBlock(int64_t position, int64_t limit);
  void WriteEndChunk(int64_t position);
  void WriteLink(int64_t position, uint64_t next);
  // Overwrites the end chunk at `position` with a link so that a cut write
  // leaves one or the other.
  void WriteCommitLink(int64_t position, uint64_t next);
  // Before a chunk is written at tail_ + 16.
  void StartChunk();
  // After a chunk was written up to `chunkEnd`: the end chunk behind it, the
  // link to it, and the commit unless a batch is open.
  void LinkChunk(int64_t chunkEnd);
  // Links what was appended since the last commit to the committed end.
  void CommitPending();
  void WriteBlockChunk(const TXHeaderBlock& block);
  void FlushOwnedFile();
  TXStreamGroup& GroupForBlock(int32_t id);
  const TXHeaderBlock* GroupBlock(std::string_view name, int32_t blockIndex);

  TXStreamIdentity identity_;
  TStream* host_ = nullptr;
  std::unique_ptr<TFileStream> ownedFile_;
  int64_t base_ = 0;
  // Where readers stop (an end chunk is there, or goes there before the next
  // append), and where the next chunk's link goes; they differ while appends
  // wait for their commit.
  int64_t end_ = 0;
  int64_t tail_ = 0;
  uint64_t commitNext_ = 0;  // Next of the link that the commit writes at end_
  bool batch_ = false;
  uint8_t flags_ = 0;
  bool open_ = false;
  bool append_ = false;
  bool damaged_ = false;
  bool endSeen_ = false;
  std::vector<std::unique_ptr<TXStreamGroup>> groups_;
  TXStreamGroup* current_ = nullptr;
  std::unique_ptr<TXHeaderBlock> building_;
  int32_t nextRecord_ = 0;
  int64_t writePosition_ = 0;
  int32_t lastRecordCount_ = 0;
};

// The container whose chunk identifiers end in "Q": "XXFQ", "XXNQ", "XXGQ",
// "XXHQ", "XXEQ".
class TXQStream : public TXRStream {
  VELMORA_CLASS(TXQStream)
 public:
  TXQStream();
  void SetChunkIDs(uint32_t base) override;
};

inline constexpr uint32_t kXStreamChunkBase = 0x00005858;  // "XX"

}  // namespace velmora
