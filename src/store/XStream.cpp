/*
 * Reads and writes a chunked container inside a host stream, starting at a base offset. The
 * container is a file header padded to kChainStart, then a chain in which each link chunk gives
 * the position of the next link, with a group chunk or a header block between. An end chunk stops
 * readers there. Opening either writes a fresh header or walks the chain, building groups in
 * memory with the blocks of records found for them. New chunks go after the committed end, each
 * followed by an end chunk; they become reachable only when a link replaces the old end chunk,
 * either at once or at CommitBatch. A block is written in three steps: BeginBlock reserves its
 * header and records, each record write appends a payload, and EndBlock rewrites the records and
 * links the chunk.
 */
#include "store/XStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>

#include "core/ErrorState.h"
#include "store/Crc32.h"

namespace velmora {

namespace {

// Little-endian encoding of the chunk fields.
class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Length byte and 50 bytes of text, the rest zero.
  void Name(const std::string& name) {
    // Longer names are truncated by bytes here. The shown callers pass names already cut by
    // CutName. The field is always 1 + kMaxStoredName bytes: a 10-byte name writes its length, its
    // 10 bytes and kMaxStoredName - 10 zeros.
    const size_t n = std::min(name.size(), kMaxStoredName);
    U8(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(n));
    Zeros(kMaxStoredName - n);
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  // Lowest byte first: Put(0x1234, 2) appends 0x34, then 0x12.
  void Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

// Inverse of ByteWriter::Put. It starts from the highest byte and shifts each in, so {0x34, 0x12}
// with n = 2 gives 0x1234.
uint64_t Get(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}
uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(Get(p, 2));
}
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(Get(p, 4));
}
int32_t GetI32(const uint8_t* p) {
  // The 32 bits are reinterpreted, so stored 0xFFFFFFFF reads as -1, matching the cast I32 makes
  // on write.
  return static_cast<int32_t>(GetU32(p));
}
uint64_t GetU64(const uint8_t* p) {
  return Get(p, 8);
}
std::string GetName(const uint8_t* p) {
  // The length byte is capped, so a damaged length cannot read past the name field.
  const size_t n = std::min<size_t>(p[0], kMaxStoredName);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// The first 50 bytes of a name, not ending inside a UTF-8 sequence.
std::string CutName(std::string_view name) {
  if (name.size() <= kMaxStoredName) return std::string(name);
  size_t n = kMaxStoredName;
  // name[n] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut moves
  // back. For example, a two-byte character at bytes 49 and 50 makes n 49, so the name keeps 49
  // bytes.
  while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80)
    --n;
  return std::string(name.substr(0, n));
}

int64_t SaturatingAdd(int64_t a, uint64_t b) {
  // Clamps instead of overflowing: a = max - 10 with b = 20 gives max. Offsets built from sizes
  // read from the file go through this.
  const auto room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - a);
  return b >= room ? std::numeric_limits<int64_t>::max() : a + static_cast<int64_t>(b);
}

// A damaged chain structure: the scan turns it into error 46.
class EChainError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

void Read(TStream& s, int64_t position, void* buffer, int64_t count) {
  s.SetPosition(position);
  s.ReadBuffer(buffer, count);
}

void Write(TStream& s, int64_t position, const std::vector<uint8_t>& bytes) {
  s.SetPosition(position);
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A chunk: identifier, CRC of the body, body.
std::vector<uint8_t> Chunk(uint32_t id, const std::vector<uint8_t>& body) {
  // The CRC covers only the body, not the identifier.
  ByteWriter w;
  w.U32(id);
  w.U32(Crc32(body));
  w.Bytes().insert(w.Bytes().end(), body.begin(), body.end());
  return std::move(w.Bytes());
}

// 16 bytes in all: identifier, CRC, and the 8-byte next position relative to base_.
std::vector<uint8_t> LinkBytes(uint32_t id, uint64_t next) {
  ByteWriter body;
  body.U64(next);
  return Chunk(id, body.Bytes());
}

std::vector<uint8_t> EndBytes(uint32_t id) {
  // Also 16 bytes, the size of a link, so a commit link can overwrite an end chunk in place.
  ByteWriter w;
  w.U32(id);
  w.Zeros(12);
  return std::move(w.Bytes());
}

// The records array of a block as stored.
std::vector<uint8_t> RecordBytes(const TXHeaderBlock& block) {
  // 16 bytes per record: CRC, kind and stored size. No positions are stored; each payload's place
  // follows from the sizes before it.
  ByteWriter w;
  for (const TXRResRec& r : block.Records) {
    w.U32(r.Crc);
    w.I32(r.Kind);
    w.U64(r.StoredSize);
  }
  return std::move(w.Bytes());
}

[[noreturn]] void Raise(int32_t code, std::string_view text = {}) {
  SetError(code, 0, text, true);
  throw EXError(code);  // not reached: SetError raises
}

}  // namespace

int64_t TXHeaderBlock::PayloadPosition(int32_t index) const {
  // Payloads follow the block chunk and its records back to back. With Count 2 and stored sizes
  // 100 and 50, payload 0 starts at Position + kBlockChunkSize + 2 * kRecordSize and payload 1
  // starts 100 bytes later. An index past Count stops at the end of the last payload.
  int64_t pos = SaturatingAdd(Position, kBlockChunkSize + kRecordSize * Count());
  for (int32_t i = 0; i < index && i < Count(); ++i)
    pos = SaturatingAdd(pos, Records[static_cast<size_t>(i)].StoredSize);
  return pos;
}

int64_t TXHeaderBlock::TotalSize() const {
  // Header, records and all payloads: the span CompactTo copies for a block.
  return PayloadPosition(Count()) - Position;
}

const ClassInfo& TXRStream::StaticClass() {
  static const ClassInfo info = DeclareClass<TXRStream, TXPersistent>("TXRStream").Build();
  return info;
}

const ClassInfo& TXQStream::StaticClass() {
  static const ClassInfo info = DeclareClass<TXQStream, TXRStream>("TXQStream").Build();
  return info;
}

TXQStream::TXQStream() {
  SetChunkIDs(kXStreamChunkBase);
}

void TXQStream::SetChunkIDs(uint32_t base) {
  static constexpr std::array<uint32_t, 5> kOffsets = {0x51460000, 0x514E0000, 0x51470000,
                                                       0x51480000, 0x51450000};
  // Each slot of ids_ gets base plus its own offset, so all chunk identifiers move together with
  // base.
  for (size_t i = 0; i < ids_.size(); ++i)
    ids_[i] = base + kOffsets[i];
}

TXRStream::TXRStream() = default;
TXRStream::~TXRStream() = default;

void TXRStream::Reset() {
  // Dropping ownedFile_ closes a file opened by OpenFileWith. flags_, ids_, CompressionLevel and
  // OnCheckHeader are not touched here.
  ownedFile_.reset();
  host_ = nullptr;
  groups_.clear();
  current_ = nullptr;
  building_.reset();
  identity_.Version = 1;
  identity_.Name.clear();
  base_ = 0;
  end_ = tail_ = 0;
  commitNext_ = 0;
  open_ = append_ = damaged_ = endSeen_ = batch_ = false;
  lastRecordCount_ = 0;
}

void TXRStream::Close() {
  flags_ = 0;
  Reset();
}

bool TXRStream::Finish(bool ok, int32_t code, bool raise) {
  return CheckResult(ok, code, 0, raise);
}

TXStreamGroup* TXRStream::FindGroup(std::string_view name) {
  // Names are stored cut: a longer name finds the group it was stored as.
  const std::string stored = CutName(name);
  // The last group found is checked first, and any match found in the loop becomes current_.
  if (current_ && current_->Name == stored) return current_;
  for (const auto& g : groups_) {
    if (g->Name == stored) {
      current_ = g.get();
      return current_;
    }
  }
  return nullptr;
}

TXStreamGroup* TXRStream::FindGroupByID(int32_t id) const {
  for (const auto& g : groups_) {
    if (g->ID == id) return g.get();
  }
  return nullptr;
}

int32_t TXRStream::NextGroupID() const {
  int32_t highest = 0;
  for (const auto& g : groups_)
    highest = std::max(highest, g->ID);
  // With no groups this gives 1; with IDs 3 and 7 it gives 8.
  if (highest < std::numeric_limits<int32_t>::max()) return highest + 1;
  // The highest ID is taken: the lowest free positive one instead.
  for (int32_t id = 1;; ++id) {
    if (!FindGroupByID(id)) return id;
  }
}

void TXRStream::SetIdentity(const TXStreamIdentity& identity) {
  identity_ = identity;
  // The stored version is always 1, whatever the caller passed.
  identity_.Version = 1;
}

bool TXRStream::SameKind(const TXStreamIdentity& other) const {
  return identity_.Kind == other.Kind && identity_.AppID == other.AppID &&
         identity_.AppVer == other.AppVer;
}

bool TXRStream::SameIdentity(const TXStreamIdentity& other) const {
  return SameKind(other) && identity_.Id5 == other.Id5 && identity_.Id6 == other.Id6;
}

bool TXRStream::SameIdentityAndName(const TXStreamIdentity& other) const {
  // The stored name was cut, so the other name is cut the same way before comparing.
  return SameIdentity(other) && identity_.Name == CutName(other.Name);
}

void TXRStream::WriteFileHeader() {
  identity_.Version = 1;
  ByteWriter body;
  body.I32(identity_.Version);
  body.I32(identity_.Kind);
  body.I32(identity_.AppID);
  body.I32(identity_.AppVer);
  body.I32(identity_.Id5);
  body.I32(identity_.Id6);
  body.Name(CutName(identity_.Name));
  std::vector<uint8_t> bytes = Chunk(ids_[kFile], body.Bytes());
  // Padded with zeros up to kChainStart, where the first link of the chain goes.
  bytes.resize(static_cast<size_t>(kChainStart), 0);
  Write(*host_, base_, bytes);
}

void TXRStream::ReadFileHeader() {
  uint8_t h[kFileHeaderSize];
  host_->SetPosition(base_);
  if (host_->Read(h, kFileHeaderSize) != kFileHeaderSize) Raise(errc::BadHeader, "no file header");
  const uint8_t* body = h + 8;
  // The version is checked before the identifier and CRC, so a header of another version gives
  // BadHeader, not Mismatch. The body offsets below match WriteFileHeader: six int32 values, then
  // the name field at 24.
  if (GetI32(body) != 1) Raise(errc::BadHeader, "file header version is not 1");
  if (GetU32(h) != ids_[kFile] || GetU32(h + 4) != Crc32(body, kFileHeaderSize - 8))
    Raise(errc::Mismatch, "file header damaged");
  identity_.Version = 1;
  identity_.Kind = GetI32(body + 4);
  identity_.AppID = GetI32(body + 8);
  identity_.AppVer = GetI32(body + 12);
  identity_.Id5 = GetI32(body + 16);
  identity_.Id6 = GetI32(body + 20);
  identity_.Name = GetName(body + 24);
  // The hook sees the identity just read and can refuse the container.
  if (OnCheckHeader && !OnCheckHeader(*this)) Raise(errc::Mismatch, "file header rejected");
}

bool TXRStream::Scan(IXProgress* progress) {
  try {
    ReadFileHeader();
    // Chain positions are relative to base_, so the host end is measured the same way.
    const int64_t hostEnd = host_->Size() - base_;
    TXProgressCounter counter(progress, hostEnd);
    int64_t pos = kChainStart;
    while (pos < hostEnd) {
      uint8_t link[kLinkSize];
      Read(*host_, base_ + pos, link, kLinkSize);
      const uint32_t id = GetU32(link);
      if (id == ids_[kEnd]) {
        endSeen_ = true;
        break;
      }
      if (id != ids_[kLink]) Raise(errc::Mismatch, "chain damaged: not a link");
      const uint64_t next = GetU64(link + 8);
      // A zero link ends the chain as an end chunk does, and its CRC is not checked.
      if (next == 0) break;
      if (GetU32(link + 4) != Crc32(link + 8, 8)) Raise(errc::Mismatch, "link damaged");
      // Next comes from the file: it must move forward and stay inside the host.
      if (next < static_cast<uint64_t>(pos + kLinkSize) || next > static_cast<uint64_t>(hostEnd))
        throw EChainError("link points outside the container");
      // Because next is at least pos + kLinkSize, every step moves forward and the walk always
      // ends. The chunk between this link and next must fit before next.
      ReadBlockAfterLink(pos + kLinkSize, static_cast<int64_t>(next));
      pos = static_cast<int64_t>(next);
      counter.Report(pos);
    }
    // Appends start where the walk stopped, over any dead tail. A missing end chunk is only noted
    // as an error, and the open still succeeds.
    end_ = tail_ = pos;
    if (!endSeen_) SetError(errc::NoEndMarker, 0, "no end chunk");
    return true;
  } catch (const std::exception& e) {
    SetError(errc::ScanFailed, 0, e.what());
    // OpenWith keeps this flag across its Close, so callers can see that the container is damaged.
    damaged_ = true;
    return false;
  }
}

void TXRStream::ReadBlockAfterLink(int64_t position, int64_t limit) {
  // Fewer than 8 bytes cannot hold an identifier and CRC. Such a gap, like a chunk with an unknown
  // identifier, is passed over without error because the link already leads past it.
  if (limit - position < 8) return;
  uint8_t head[8];
  Read(*host_, base_ + position, head, 8);
  const uint32_t id = GetU32(head);
  if (id == ids_[kGroup]) {
    ReadGroupChunk(position, limit);
  } else if (id == ids_[kBlock]) {
    ReadHeaderBlock(position, limit);
  }
}

void TXRStream::ReadGroupChunk(int64_t position, int64_t limit) {
  if (limit - position < kGroupChunkSize) throw EChainError("group chunk cut short");
  uint8_t h[kGroupChunkSize];
  Read(*host_, base_ + position, h, kGroupChunkSize);
  const uint8_t* body = h + 8;
  if (GetU32(h + 4) != Crc32(body, kGroupChunkSize - 8)) Raise(errc::Mismatch, "group damaged");
  auto g = std::make_unique<TXStreamGroup>();
  g->Position = position;
  g->Loaded = true;
  g->Crc = GetU32(body);
  g->ID = GetI32(body + 4);
  g->Name = GetName(body + 8);
  // Byte 60 is the second of the two bytes AddGroup writes as zero, so groups added here are never
  // skipped.
  g->Skip = body[60];
  g->StoredSize = GetU64(body + 77);
  // The compressed data must end before the next link.
  if (g->StoredSize > static_cast<uint64_t>(limit - position - kGroupChunkSize))
    throw EChainError("group data beyond its link");

  TXStreamGroup* target = FindGroupByID(g->ID);
  if (target && !target->IsPlaceholder()) return;  // the first group of an ID stands
  // A placeholder, made when a block arrived before its group, takes this chunk's fields but keeps
  // its blocks.
  if (target) {
    target->Position = g->Position;
    target->Loaded = g->Loaded;
    target->Crc = g->Crc;
    target->Name = g->Name;
    target->Skip = g->Skip;
    target->StoredSize = g->StoredSize;
    target->Data.Clear();
  } else {
    groups_.push_back(std::move(g));
    target = groups_.back().get();
  }
  // An empty payload must carry CRC 0; nothing is decompressed.
  if (target->StoredSize == 0) {
    if (target->Crc != 0) Raise(errc::Mismatch, "group data CRC mismatch");
    return;
  }
  const int64_t start = base_ + position + kGroupChunkSize;
  host_->SetPosition(start);
  // The window limits the decompressor to StoredSize bytes, so it cannot read into the next chunk.
  TXSubStream window(*host_, start, static_cast<int64_t>(target->StoredSize));
  TXZDecompressionStream z(window);
  std::vector<uint8_t> piece(static_cast<size_t>(kCopyPieceSize));
  uint32_t crc = 0;
  for (;;) {
    const int64_t n = z.Read(piece.data(), kCopyPieceSize);
    if (n <= 0) break;
    // Checked before writing, as a subtraction from the cap, so Data never grows past
    // kMaxGroupDataSize and the sum cannot overflow.
    if (n > kMaxGroupDataSize - target->Data.Size()) {
      SetError(errc::ReadFailed, 0, "group \"" + target->Name + "\": " + EPayloadTooLarge().what());
      throw EPayloadTooLarge();
    }
    // Chained over the decompressed bytes, piece by piece.
    crc = Crc32(piece.data(), n, crc);
    target->Data.WriteBuffer(piece.data(), n);
  }
  // Rewound before the checks, so Data reads from its start even when a check below throws.
  target->Data.SetPosition(0);
  // The decompressor must have reached the end of its stream without failing; cut-off data is
  // refused here.
  if (!z.Ended() || z.Failed()) Raise(errc::Mismatch, "group data damaged");
  if (crc != target->Crc) Raise(errc::Mismatch, "group data CRC mismatch");
}

void TXRStream::ReadHeaderBlock(int64_t position, int64_t limit) {
  if (limit - position < kBlockChunkSize) throw EChainError("header block cut short");
  uint8_t h[kBlockChunkSize];
  Read(*host_, base_ + position, h, kBlockChunkSize);
  const uint8_t* body = h + 8;
  if (GetU32(h + 4) != Crc32(body, kBlockChunkSize - 8)) Raise(errc::Mismatch, "block damaged");
  auto b = std::make_unique<TXHeaderBlock>();
  b->Position = position;
  b->GroupID = GetI32(body + 4);
  b->Kind = GetI32(body + 8);
  // This is the byte WriteBlockChunk fills from block.Skip; the record count sits at 18.
  b->Skip = body[13];
  const uint16_t count = GetU16(body + 18);
  // At most 65535 * kRecordSize, since count is 16-bit, so the product cannot overflow.
  const int64_t recordBytes = kRecordSize * count;
  if (limit - position - kBlockChunkSize < recordBytes) throw EChainError("records cut short");
  std::vector<uint8_t> records(static_cast<size_t>(recordBytes));
  if (count > 0) Read(*host_, base_ + position + kBlockChunkSize, records.data(), recordBytes);
  // Checked even for zero records, against the CRC of an empty array.
  if (Crc32(records) != GetU32(body)) Raise(errc::Mismatch, "records damaged");
  b->Records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = records.data() + i * kRecordSize;
    b->Records[i] = TXRResRec{GetU32(r), GetI32(r + 4), GetU64(r + 8)};
  }
  // The payloads must lie between the records and the next link.
  if (b->PayloadPosition(count) > limit) throw EChainError("payloads beyond their link");
  // A block whose group is not yet known gets a placeholder group with that ID.
  GroupForBlock(b->GroupID).Blocks.push_back(std::move(b));
}

TXStreamGroup& TXRStream::GroupForBlock(int32_t id) {
  if (TXStreamGroup* g = FindGroupByID(id)) return *g;
  auto g = std::make_unique<TXStreamGroup>();
  // The placeholder has only an ID: no name, position, CRC or data.
  g->ID = id;
  g->Loaded = true;
  groups_.push_back(std::move(g));
  return *groups_.back();
}

void TXRStream::WriteEndChunk(int64_t position) {
  Write(*host_, base_ + position, EndBytes(ids_[kEnd]));
}

void TXRStream::WriteLink(int64_t position, uint64_t next) {
  Write(*host_, base_ + position, LinkBytes(ids_[kLink], next));
}

void TXRStream::WriteCommitLink(int64_t position, uint64_t next) {
  // The link replaces the end chunk that readers stop at. Readers look only
  // at an end chunk's identifier, so the link's CRC and Next go first and the
  // bytes in which its identifier differs last; "XXEQ" and "XXNQ" differ in
  // one byte, so a write cut anywhere leaves either the end chunk or the
  // whole link.
  const std::vector<uint8_t> link = LinkBytes(ids_[kLink], next);
  const std::vector<uint8_t> end = EndBytes(ids_[kEnd]);
  host_->SetPosition(base_ + position + 4);
  host_->WriteBuffer(link.data() + 4, kLinkSize - 4);
  // Identifier bytes that are equal in both chunks are not written.
  for (int64_t i = 0; i < 4; ++i) {
    if (link[static_cast<size_t>(i)] == end[static_cast<size_t>(i)]) continue;
    host_->SetPosition(base_ + position + i);
    host_->WriteBuffer(link.data() + i, 1);
  }
}

void TXRStream::StartChunk() {
  // The first chunk after the committed end: the end chunk that readers stop
  // at must be there (the chain may have ended with a zero link or at the
  // end of the host).
  if (tail_ == end_) WriteEndChunk(end_);
}

void TXRStream::LinkChunk(int64_t chunkEnd) {
  // The new chunk is followed by an end chunk before anything links to it.
  WriteEndChunk(chunkEnd);
  // For example, with end_ = tail_ = 1000 and a chunk written from 1016 to 1216: an end chunk goes
  // at 1216, commitNext_ becomes 1216 and tail_ becomes 1216. The commit then puts a link to 1216
  // at 1000, and end_ becomes 1216.
  if (tail_ == end_) {
    commitNext_ = static_cast<uint64_t>(chunkEnd);  // linked by the commit
  } else {
    WriteLink(tail_, static_cast<uint64_t>(chunkEnd));  // not reachable before the commit
  }
  tail_ = chunkEnd;
  // In a batch, chunks stay chained among themselves past end_ and hidden until CommitBatch.
  if (!batch_) CommitPending();
}

void TXRStream::CommitPending() {
  if (tail_ == end_) return;
  // The flush before puts the chunk bytes on the file ahead of the link, and the flush after makes
  // the link durable before end_ moves. A host stream not owned here is not flushed.
  FlushOwnedFile();
  WriteCommitLink(end_, commitNext_);
  FlushOwnedFile();
  end_ = tail_;
}

void TXRStream::BeginBatch() {
  batch_ = true;
}

bool TXRStream::CommitBatch(bool raise) {
  ClearError();
  // The batch ends even when the container is not writable; pending chunks then stay unreachable.
  batch_ = false;
  if (!IsWritable()) return Finish(false, errc::WriteFailed, raise);
  try {
    CommitPending();
    return true;
  } catch (const std::exception& e) {
    SetError(errc::WriteFailed, 0, e.what());
    return Finish(false, errc::WriteFailed, raise);
  }
}

void TXRStream::WriteBlockChunk(const TXHeaderBlock& block) {
  // Called twice per block: by BeginBlock with zeroed records to reserve their space, and by
  // EndBlock with the filled records.
  const std::vector<uint8_t> records = RecordBytes(block);
  ByteWriter body;
  body.U32(Crc32(records));
  body.I32(block.GroupID);
  body.I32(block.Kind);
  body.U8(0);
  body.U8(block.Skip);
  body.U32(0);
  // BeginBlock limits the count to 16 bits.
  body.U16(static_cast<uint16_t>(block.Count()));
  body.Zeros(8);
  std::vector<uint8_t> bytes = Chunk(ids_[kBlock], body.Bytes());
  bytes.insert(bytes.end(), records.begin(), records.end());
  Write(*host_, base_ + block.Position, bytes);
}

void TXRStream::FlushOwnedFile() {
  if (ownedFile_) ownedFile_->Flush();
}

bool TXRStream::OpenWith(uint8_t flags, TStream& host, int64_t baseOffset, bool append, bool raise,
                         IXProgress* progress) {
  host_ = &host;
  // A negative base is taken as 0.
  base_ = std::max<int64_t>(baseOffset, 0);
  flags_ = flags;
  append_ = append;
  bool ok = false;
  try {
    const int64_t hostSize = host.Size();
    // ofCreate always writes a fresh header. ofOpenOrCreate does so only when the host holds
    // nothing past base_.
    if ((flags & ofCreate) || ((flags & ofOpenOrCreate) && hostSize <= base_)) {
      WriteFileHeader();
      end_ = tail_ = kChainStart;
      ok = true;
    } else {
      // Also in append mode: the chain is walked to where readers stop, and
      // appends go there (over a dead tail that an interrupted append left),
      // so every append that succeeds is reachable. The groups already there
      // are known, so new groups get fresh IDs and blocks of a known name
      // join that group.
      ok = Scan(progress);
    }
  } catch (const EXError&) {
    // Raise sets the error before an EXError is thrown, so nothing more is set here.
    ok = false;
  } catch (const std::exception& e) {
    SetError(errc::ReadFailed, 0, e.what());
    ok = false;
  }
  if (ok) {
    open_ = true;
    return true;
  }
  // Close resets damaged_, so the flag is saved and put back. Close also drops a file opened by
  // OpenFileWith.
  const bool damaged = damaged_;
  Close();
  damaged_ = damaged;
  return Finish(false, errc::ReadFailed, raise);
}

bool TXRStream::OpenFileWith(uint8_t flags, const std::string& fileName, int64_t baseOffset,
                             bool append, bool raise, IXProgress* progress) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(fileName, ec);
  TFileMode mode = TFileMode::fmOpenRead;
  if (flags & ofCreate) {
    // An existing file is kept, opened for read and write, when the container starts past offset
    // 0, so the bytes before base_ survive. The flags are tested in this order, so ofCreate wins
    // over ofOpenOrCreate and ofWrite. No flag means read only.
    mode = baseOffset > 0 && exists ? TFileMode::fmOpenReadWrite : TFileMode::fmCreate;
  } else if (flags & ofOpenOrCreate) {
    mode = exists ? TFileMode::fmOpenReadWrite : TFileMode::fmCreate;
  } else if (flags & ofWrite) {
    mode = TFileMode::fmOpenReadWrite;
  }
  try {
    ownedFile_ = std::make_unique<TFileStream>(fileName, mode);
  } catch (const EFileStreamError& e) {
    SetError(errc::ReadFailed, e.SysError(), e.what());
    return Finish(false, errc::ReadFailed, raise);
  }
  TStream& host = *ownedFile_;
  return OpenWith(flags, host, baseOffset, append, raise, progress);
}

bool TXRStream::OpenStream(uint8_t flags, TStream& host, bool raise, IXProgress* progress,
                           int64_t baseOffset) {
  ClearError();
  // An open container is closed first, so one object holds one container at a time.
  if (open_) Close();
  return OpenWith(flags, host, baseOffset, false, raise, progress);
}

bool TXRStream::OpenFile(uint8_t flags, const std::string& fileName, bool raise,
                         IXProgress* progress, int64_t baseOffset) {
  ClearError();
  if (open_) Close();
  return OpenFileWith(flags, fileName, baseOffset, false, raise, progress);
}

bool TXRStream::OpenStreamForAppend(uint8_t flags, TStream& host, bool raise, IXProgress* progress,
                                    int64_t baseOffset) {
  ClearError();
  if (open_) Close();
  return OpenWith(flags, host, baseOffset, true, raise, progress);
}

bool TXRStream::OpenFileForAppend(uint8_t flags, const std::string& fileName, bool raise,
                                  IXProgress* progress, int64_t baseOffset) {
  ClearError();
  if (open_) Close();
  return OpenFileWith(flags, fileName, baseOffset, true, raise, progress);
}

bool TXRStream::AddGroup(int32_t id, std::string_view name, IXProgress*, TStream* data,
                         bool raise) {
  ClearError();
  if (!IsWritable()) return Finish(false, errc::WriteFailed, raise);
  try {
    auto g = std::make_unique<TXStreamGroup>();
    g->ID = id;
    g->Name = CutName(name);
    g->Loaded = true;
    if (data) {
      // Checked before loading, so an oversized source is never copied.
      if (data->Size() > kMaxGroupDataSize) throw EStreamError("group data too large");
      g->Data.LoadFromStream(*data);
    }
    TMemoryStream packed;
    // Packed into memory first, because its stored size and CRC go in the group header written
    // before it.
    const TXPayloadInfo info =
        WritePayload(packed, g->Data.Bytes(), true, kDefaultCompressionLevel);
    g->Crc = info.Crc;
    g->StoredSize = static_cast<uint64_t>(info.StoredSize);

    StartChunk();
    // The chunk goes one link past tail_. The link slot at tail_ holds an end chunk now and a link
    // at the commit.
    g->Position = tail_ + kLinkSize;
    ByteWriter body;
    body.U32(g->Crc);
    body.I32(g->ID);
    // Body layout read back by ReadGroupChunk: data CRC, ID, name field, two zero bytes, 16 zeros,
    // stored size.
    body.Name(g->Name);
    body.U8(0);
    body.U8(0);
    body.Zeros(16);
    body.U64(g->StoredSize);
    std::vector<uint8_t> bytes = Chunk(ids_[kGroup], body.Bytes());
    bytes.insert(bytes.end(), packed.Bytes().begin(), packed.Bytes().end());
    Write(*host_, base_ + g->Position, bytes);
    LinkChunk(g->Position + static_cast<int64_t>(bytes.size()));
    g->Data.SetPosition(0);
    // Added in memory only after the write succeeded. The id is not checked for use; on a later
    // scan the first group with an ID is kept.
    groups_.push_back(std::move(g));
    return true;
  } catch (const std::exception& e) {
    SetError(errc::WriteFailed, 0, e.what());
    return Finish(false, errc::WriteFailed, raise);
  }
}

bool TXRStream::BeginBlock(int32_t groupID, int32_t kind, IXProgress*, int32_t count, bool raise) {
  ClearError();
  if (!IsWritable()) return Finish(false, errc::WriteFailed, raise);
  if (count < 0 || count > std::numeric_limits<uint16_t>::max())
    return CheckResult(false, errc::WriteFailed, 0, raise, "too many records for one block");
  try {
    // An unfinished block is dropped. Its bytes were never linked, and the new block is written
    // over them at the same tail_.
    building_.reset();
    auto b = std::make_unique<TXHeaderBlock>();
    b->GroupID = groupID;
    b->Kind = kind;
    b->Records.resize(static_cast<size_t>(count));
    StartChunk();
    b->Position = tail_ + kLinkSize;
    WriteBlockChunk(*b);
    // The first payload goes right after the reserved records.
    writePosition_ = b->Position + kBlockChunkSize + kRecordSize * count;
    nextRecord_ = 0;
    building_ = std::move(b);
    return true;
  } catch (const std::exception& e) {
    SetError(errc::WriteFailed, 0, e.what());
    return Finish(false, errc::WriteFailed, raise);
  }
}

bool TXRStream::WriteRecordStream(int32_t kind, TStream& source, IXProgress* progress,
                                  int64_t start, int64_t count, bool raise) {
  return AppendRecord(kind, raise, [&] {
    source.SetPosition(start);
    // The sign of kind is passed to WritePayload as a flag, and ReadRecordStream passes it to
    // ReadPayload the same way.
    return WritePayload(*host_, source, count, kind < 0, CompressionLevel, progress);
  });
}

bool TXRStream::WriteRecord(int32_t kind, std::span<const uint8_t> bytes, IXProgress*, bool raise) {
  return AppendRecord(kind, raise,
                      [&] { return WritePayload(*host_, bytes, kind < 0, CompressionLevel); });
}

bool TXRStream::WriteStoredRecord(int32_t kind, std::span<const uint8_t> stored, uint32_t crc,
                                  bool raise) {
  return AppendRecord(kind, raise, [&] {
    const auto size = static_cast<int64_t>(stored.size());
    // Already stored bytes are written as they are, with the caller's CRC; an empty record gets
    // CRC 0.
    if (size > 0) host_->WriteBuffer(stored.data(), size);
    return TXPayloadInfo{size, size > 0 ? crc : 0};
  });
}

bool TXRStream::WriteStoredRecord(int32_t kind, TStream& stored, int64_t size, uint32_t crc,
                                  bool raise) {
  return AppendRecord(kind, raise, [&] {
    if (size > 0) host_->CopyFrom(stored, size);
    return TXPayloadInfo{size, size > 0 ? crc : 0};
  });
}

bool TXRStream::AppendRecord(int32_t kind, bool raise,
                             const std::function<TXPayloadInfo()>& writePayload) {
  ClearError();
  // A record needs an open, writable container, a block under construction and a free slot. Slots
  // never filled stay zero: kind 0, size 0, CRC 0.
  if (!IsWritable() || !building_ || nextRecord_ >= building_->Count())
    return CheckResult(false, errc::WriteFailed, 0, raise, "no record left in the block");
  try {
    // Set for each record, as other reads or writes may have moved the host position.
    host_->SetPosition(base_ + writePosition_);
    const TXPayloadInfo info = writePayload();
    building_->Records[static_cast<size_t>(nextRecord_++)] =
        TXRResRec{info.Crc, kind, static_cast<uint64_t>(info.StoredSize)};
    writePosition_ += info.StoredSize;
    return true;
  } catch (const std::exception& e) {
    // A failed payload drops the whole block, so EndBlock refuses and the partly written bytes
    // stay unlinked.
    building_.reset();
    SetError(errc::WriteFailed, 0, e.what());
    return Finish(false, errc::WriteFailed, raise);
  }
}

bool TXRStream::EndBlock(bool raise) {
  ClearError();
  if (!IsWritable() || !building_)
    return CheckResult(false, errc::WriteFailed, 0, raise, "no block under construction");
  try {
    // Moved out first, so after a failure no block remains to end.
    std::unique_ptr<TXHeaderBlock> block = std::move(building_);
    WriteBlockChunk(*block);
    // The end of the last payload is the end of the chunk.
    LinkChunk(writePosition_);
    // In a batch, the block is known in memory before its commit.
    GroupForBlock(block->GroupID).Blocks.push_back(std::move(block));
    return true;
  } catch (const std::exception& e) {
    SetError(errc::WriteFailed, 0, e.what());
    return Finish(false, errc::WriteFailed, raise);
  }
}

bool TXRStream::ReadRecordStream(const TXHeaderBlock& block, int32_t index, IXProgress* progress,
                                 TStream& dest, bool raise) {
  ClearError();
  if (!IsReadable()) return Finish(false, errc::ReadFailed, raise);
  if (index < 0 || index >= block.Count())
    return CheckResult(false, errc::ReadFailed, 0, raise, "no such record");
  lastRecordCount_ = block.Count();
  const TXRResRec& rec = block.Records[static_cast<size_t>(index)];
  // Checked before the cast to int64.
  if (rec.StoredSize > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return CheckResult(false, errc::ReadFailed, 0, raise, "payload beyond the end of the stream");
  const bool ok =
      ReadPayload(*host_, SaturatingAdd(base_, static_cast<uint64_t>(block.PayloadPosition(index))),
                  static_cast<int64_t>(rec.StoredSize), rec.Kind < 0, rec.Crc, dest, progress);
  return Finish(ok, errc::ReadFailed, raise);
}

bool TXRStream::ReadRecord(const TXHeaderBlock& block, int32_t index, IXProgress* progress,
                           std::vector<uint8_t>& bytes, bool raise) {
  TMemoryStream m;
  if (!ReadRecordStream(block, index, progress, m, raise)) return false;
  bytes.assign(m.Bytes().begin(), m.Bytes().end());
  return true;
}

bool TXRStream::CompactTo(TStream& dest, IXProgress* progress, bool raise) {
  ClearError();
  if (!IsReadable()) return Finish(false, errc::ReadFailed, raise);
  try {
    dest.SetPosition(0);
    host_->SetPosition(base_);
    // The file header is copied byte for byte, identity included; dest is written from 0 whatever
    // base_ is.
    dest.CopyFrom(*host_, kFileHeaderSize);
    // The reserved bytes are written as zeros, whatever the source holds there.
    const std::vector<uint8_t> reserved(static_cast<size_t>(kChainStart - kFileHeaderSize), 0);
    dest.WriteBuffer(reserved.data(), static_cast<int64_t>(reserved.size()));
    int64_t pos = kChainStart;
    TXProgressCounter counter(progress, static_cast<int64_t>(groups_.size()));
    // Each copied chunk gets a new link to the position right after it, so chunks are packed from
    // kChainStart without gaps. A group chunk with 200 stored bytes at pos gets a link to pos +
    // kLinkSize + kGroupChunkSize + 200.
    auto copy = [&](int64_t from, int64_t size) {
      const std::vector<uint8_t> link =
          LinkBytes(ids_[kLink], static_cast<uint64_t>(pos + kLinkSize + size));
      dest.WriteBuffer(link.data(), kLinkSize);
      host_->SetPosition(base_ + from);
      dest.CopyFrom(*host_, size);
      pos += kLinkSize + size;
    };
    int64_t done = 0;
    for (const auto& g : groups_) {
      // Groups not loaded or marked to skip are left out with all their blocks. Each group's
      // blocks follow it, and because records hold only sizes, the blocks read the same at their
      // new place.
      if (!g->Loaded || g->Skip != 0) continue;
      // A placeholder has no chunk of its own; its blocks are kept.
      if (!g->IsPlaceholder())
        copy(g->Position, kGroupChunkSize + static_cast<int64_t>(g->StoredSize));
      for (const auto& b : g->Blocks) {
        if (b->Skip == 0) copy(b->Position, b->TotalSize());
      }
      counter.Report(++done);
    }
    const std::vector<uint8_t> end = EndBytes(ids_[kEnd]);
    // The last link points here, so readers of dest stop at this end chunk.
    dest.WriteBuffer(end.data(), kEndChunkSize);
    return true;
  } catch (const std::exception& e) {
    SetError(errc::WriteFailed, 0, e.what());
    return Finish(false, errc::WriteFailed, raise);
  }
}

bool TXRStream::AddGroupNamed(std::string_view name, TStream* data, bool raise,
                              IXProgress* progress) {
  ClearError();
  // An existing group of that name, as cut, counts as success, and data is then not written.
  if (FindGroup(name)) return true;
  return AddGroup(NextGroupID(), name, progress, data, raise);
}

bool TXRStream::AddGroupNamedText(std::string_view name, std::string_view text, bool raise,
                                  IXProgress* progress) {
  TXRawStringStream data{std::string(text)};
  return AddGroupNamed(name, &data, raise, progress);
}

bool TXRStream::BeginBlockInGroup(std::string_view name, int32_t kind, bool raise,
                                  IXProgress* progress, int32_t count) {
  ClearError();
  TXStreamGroup* g = FindGroup(name);
  if (!g) return CheckResult(false, errc::WriteFailed, 0, raise, "no group " + std::string(name));
  return BeginBlock(g->ID, kind, progress, count, raise);
}

bool TXRStream::WriteStreamRecord(int32_t kind, TStream& stream, bool raise, IXProgress* progress) {
  // The whole stream, from position 0.
  return WriteRecordStream(kind, stream, progress, 0, stream.Size(), raise);
}

bool TXRStream::WriteTextRecord(int32_t kind, std::string_view text, bool raise,
                                IXProgress* progress) {
  // The bytes of text, with no terminator.
  return WriteRecord(kind, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     progress, raise);
}

bool TXRStream::EndBlockRaised(IXProgress*, bool raise) {
  return EndBlock(raise);
}

const TXHeaderBlock* TXRStream::GroupBlock(std::string_view name, int32_t blockIndex) {
  TXStreamGroup* g = FindGroup(name);
  // FindGroup also makes the group current_.
  if (!g || blockIndex < 0 || static_cast<size_t>(blockIndex) >= g->Blocks.size()) return nullptr;
  return g->Blocks[static_cast<size_t>(blockIndex)].get();
}

bool TXRStream::ReadGroupRecord(std::string_view name, int32_t blockIndex, bool raise,
                                IXProgress* progress, TStream& dest, int32_t recordIndex) {
  ClearError();
  const TXHeaderBlock* block = GroupBlock(name, blockIndex);
  if (!block)
    return CheckResult(false, errc::ReadFailed, 0, raise,
                       "no block " + std::to_string(blockIndex) + " in group " + std::string(name));
  return ReadRecordStream(*block, recordIndex, progress, dest, raise);
}

bool TXRStream::ReadGroupRecordText(std::string_view name, int32_t blockIndex, bool raise,
                                    IXProgress* progress, int32_t recordIndex, std::string& text) {
  TMemoryStream m;
  if (!ReadGroupRecord(name, blockIndex, raise, progress, m, recordIndex)) return false;
  text = m.ToString();
  return true;
}

bool TXRStream::ReadGroupRecordOfKind(std::string_view name, int32_t blockIndex, bool raise,
                                      IXProgress* progress, TStream& dest, int32_t recordIndex,
                                      int32_t kind) {
  ClearError();
  const TXHeaderBlock* block = GroupBlock(name, blockIndex);
  // Computed in int64 so that INT32_MIN can be negated. The sign is ignored in the match, so kind
  // 5 matches records stored as 5 or -5.
  const auto abs = [](int32_t k) { return k < 0 ? -static_cast<int64_t>(k) : k; };
  if (!block || recordIndex < 0 || recordIndex >= block->Count() ||
      abs(block->Records[static_cast<size_t>(recordIndex)].Kind) != abs(kind))
    return CheckResult(
        false, errc::ReadFailed, 0, raise,
        "no record of kind " + std::to_string(kind) + " in group " + std::string(name));
  return ReadRecordStream(*block, recordIndex, progress, dest, raise);
}

}  // namespace velmora
