/*
 * Checks the numeric error codes and their messages, then drives StreamWrapper over an in-memory
 * host stream that can be told to fail. The wrapper calls through the stream's function table, the
 * fake's static functions find their object again from the stream pointer, and the tests read its
 * position, request sizes and seek count to see which host calls were made. ReadAll is tested on
 * two paths: one sized read when the remainder can be measured by seeking, and fixed chunks when
 * it cannot. The interface ids are compared last.
 */
#include "framework/hostio/error_codes.h"
#include "formats/vst3/host_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace norvel::hostio {
namespace {

// A host stream over a byte vector with failure switches. The object starts
// with the IBStream record so the stream pointer is the object's address.
struct FakeStream {
  vst3::IBStream face{&kVtbl};
  std::vector<std::uint8_t> data;
  std::int64_t pos = 0;
  vst3::tresult readResult = vst3::kResultOk;
  vst3::tresult seekResult = vst3::kResultOk;
  vst3::tresult tellResult = vst3::kResultOk;
  vst3::tresult writeResult = vst3::kResultOk;
  std::int64_t fakeEnd = -1;              // reported end position when >= 0; reads stay real
  std::int32_t writeLimit = -1;           // bytes accepted per write when >= 0
  std::int32_t readOverride = INT32_MIN;  // count reported by read, when set
  std::vector<std::int32_t> readSizes;    // requested sizes, in order
  int seeks = 0;

  vst3::IBStream* stream() { return &face; }

  // The cast adds no offset, so it depends on face being the first member; putting another field
  // before it trips the static_assert below the struct.
  static FakeStream* self(vst3::IBStream* s) { return reinterpret_cast<FakeStream*>(s); }

  static vst3::tresult read(vst3::IBStream* s, void* buf, vst3::int32 n, vst3::int32* got) {
    FakeStream* f = self(s);
    // Logged before the failure check, so refused reads are counted too.
    f->readSizes.push_back(n);
    if (f->readResult != vst3::kResultOk) return f->readResult;
    auto avail = static_cast<std::int64_t>(f->data.size()) - f->pos;
    // At or past the end avail is zero or negative and clamps to 0, which makes the read succeed
    // with no bytes; that is how the fake signals the end. With 10 bytes, pos 8 and n 8, it
    // delivers 2.
    auto k = static_cast<vst3::int32>(std::clamp<std::int64_t>(avail, 0, n));
    if (k > 0) std::memcpy(buf, f->data.data() + f->pos, static_cast<std::size_t>(k));
    f->pos += k;
    // The override changes only the reported count; the copy and the position still follow k.
    if (got != nullptr) *got = f->readOverride != INT32_MIN ? f->readOverride : k;
    return vst3::kResultOk;
  }
  static vst3::tresult write(vst3::IBStream* s, void* buf, vst3::int32 n, vst3::int32* written) {
    FakeStream* f = self(s);
    if (f->writeResult != vst3::kResultOk) return f->writeResult;
    vst3::int32 k = f->writeLimit >= 0 ? std::min(n, f->writeLimit) : n;
    auto* b = static_cast<std::uint8_t*>(buf);
    // Appends at the end whatever pos is, and leaves pos alone.
    f->data.insert(f->data.end(), b, b + k);
    if (written != nullptr) *written = k;
    return vst3::kResultOk;
  }
  static vst3::tresult seek(vst3::IBStream* s, vst3::int64 p, vst3::int32 mode, vst3::int64* result) {
    FakeStream* f = self(s);
    // Counted even when the seek is then refused, which the seek-back test relies on.
    ++f->seeks;
    if (f->seekResult != vst3::kResultOk) return f->seekResult;
    std::int64_t end = f->fakeEnd >= 0 ? f->fakeEnd : static_cast<std::int64_t>(f->data.size());
    // Mode 0 counts from the start, 1 from the current position and any other value from the end.
    // The sum is not range checked, so pos may land beyond the data, and read copes with that.
    std::int64_t base = mode == 0 ? 0 : mode == 1 ? f->pos : end;
    f->pos = base + p;
    if (result != nullptr) *result = f->pos;
    return vst3::kResultOk;
  }
  static vst3::tresult tell(vst3::IBStream* s, vst3::int64* p) {
    FakeStream* f = self(s);
    if (f->tellResult != vst3::kResultOk) return f->tellResult;
    *p = f->pos;
    return vst3::kResultOk;
  }
  static vst3::tresult queryInterface(vst3::IBStream*, const vst3::TUID, void**) { return vst3::kNoInterface; }
  // The count is constant because the tests own the fake on their stack; release never frees it.
  static vst3::uint32 addRef(vst3::IBStream*) { return 1; }
  static vst3::uint32 release(vst3::IBStream*) { return 1; }

  // Filled by position, so the order must match the table's declaration. read and write have the
  // same signature, and swapping them would still compile.
  static constexpr vst3::IBStreamVtbl kVtbl{queryInterface, addRef, release, read, write, seek, tell};
};
static_assert(offsetof(FakeStream, face) == 0);

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // The values run 3, 10, 17 and so on modulo 256. As 7 is odd, none repeats within 256 bytes, so
  // data shifted by one byte is noticed.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(ErrorCodes, MessagesAndIdentity) {
  // Codes -1 to -7 have their own text; zero, positive and other negative values fall back to the
  // unknown one.
  const std::pair<std::int32_t, const char*> cases[] = {
      {-1, "not implemented"}, {-2, "invalid argument"}, {-3, "nil stream"},           {-4, "short read"},
      {-5, "invalid length"},  {-6, "stream failure"},   {-7, "short write"},          {0, "unknown error"},
      {-8, "unknown error"},   {1, "unknown error"},     {INT32_MIN, "unknown error"},
  };
  for (auto [code, text] : cases) EXPECT_STREQ(ErrorOfCode(code).message, text) << code;
  // Compares addresses: a code maps to the one shared error object, not to a copy with equal text.
  EXPECT_EQ(&ErrorOfCode(-2), &ErrInvalidArgument);
  norvel::Error wrapped = norvel::Error::Wrap("invalid factory program list: invalid argument", ErrorOfCode(-2));
  EXPECT_TRUE(wrapped.Is(ErrorOfCode(-2)));
  EXPECT_EQ(Code(wrapped), -2);
  // Code gives 0 both for no error and for an error without a code, so 0 alone does not prove
  // success.
  EXPECT_EQ(Code(norvel::Error()), 0);
  EXPECT_EQ(Code(norvel::Error::New("x")), 0);
}

TEST(StreamError, MessageAndUnwrap) {
  struct Case {
    const char* op;
    vst3::tresult code;
    const char* text;
  };
  // The result code prints as eight upper-case hex digits of its 32-bit pattern, so 1 is padded
  // with zeros and -1 becomes 0xFFFFFFFF.
  const Case cases[] = {
      {"read", 1, "vst3: stream read failed with tresult 0x00000001"},
      {"write", -1, "vst3: stream write failed with tresult 0xFFFFFFFF"},
      {"seek", 0x7ABCDEF0, "vst3: stream seek failed with tresult 0x7ABCDEF0"},
      {"tell", 2, "vst3: stream tell failed with tresult 0x00000002"},
  };
  for (const auto& c : cases) {
    StreamError se{c.op, c.code};
    EXPECT_EQ(se.Message(), c.text);
    norvel::Error err = se.ToError();
    EXPECT_EQ(err.Message(), c.text);
    EXPECT_EQ(err.Unwrap().Message(), "stream failure");
    EXPECT_TRUE(err.Is(ErrorOfCode(-6)));
    EXPECT_EQ(Code(err), -6);
  }
}

TEST(StreamWrapper, NilStreamFailsEveryOperation) {
  StreamWrapper w(nullptr);
  std::uint8_t buf[4];
  EXPECT_TRUE(w.Read(buf).err.Is(ErrNilStream));
  // The null check comes before the shortcut for empty buffers, so even a read of nothing reports
  // the missing stream.
  EXPECT_TRUE(w.Read({}).err.Is(ErrNilStream));
  EXPECT_TRUE(w.Write(buf).err.Is(ErrNilStream));
  EXPECT_TRUE(w.Seek(0, 0).error().Is(ErrNilStream));
  EXPECT_TRUE(w.Tell().error().Is(ErrNilStream));
  EXPECT_TRUE(w.ReadAll().error().Is(ErrNilStream));
  // A stream whose function table is null is treated like a null stream, since no call could be
  // made through it.
  vst3::IBStream noTable{nullptr};
  StreamWrapper w2(&noTable);
  EXPECT_TRUE(w2.ReadAll().error().Is(ErrNilStream));
}

TEST(StreamWrapper, ReadReportsHostFailuresAndBadCounts) {
  FakeStream f;
  f.data = pattern(10);
  StreamWrapper w(f.stream());
  std::uint8_t buf[8];
  EXPECT_EQ(w.Read({}).n, 0u);
  EXPECT_TRUE(f.readSizes.empty());  // no host call for an empty buffer

  auto r = w.Read(buf);
  EXPECT_EQ(r.n, 8u);
  EXPECT_FALSE(r.err);
  // Only 2 of the 10 bytes are left, and the read after that gives 0. Neither is an error: a short
  // count is how the caller sees the end.
  r = w.Read(buf);
  EXPECT_EQ(r.n, 2u);
  r = w.Read(buf);
  EXPECT_EQ(r.n, 0u);
  EXPECT_FALSE(r.err);

  f.readResult = 1;
  r = w.Read(buf);
  EXPECT_EQ(r.err.Message(), "vst3: stream read failed with tresult 0x00000001");
  EXPECT_EQ(r.err.Unwrap().Message(), "stream failure");

  f.readResult = vst3::kResultOk;
  // The host's count is checked against the 8 bytes asked for. A negative or larger one is
  // rejected, because a caller using it as a length would run past its buffer.
  f.readOverride = -1;
  EXPECT_TRUE(w.Read(buf).err.Is(ErrInvalidLength));
  f.readOverride = 9;  // more than asked
  EXPECT_TRUE(w.Read(buf).err.Is(ErrInvalidLength));
}

TEST(StreamWrapper, WriteShortAndFailed) {
  FakeStream f;
  StreamWrapper w(f.stream());
  std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto r = w.Write(eight);
  EXPECT_EQ(r.n, 8u);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(w.Write({}).n, 0u);

  // The host takes 5 of 8 bytes. The count is returned along with the error, so the caller knows
  // how much was stored; an outright failure below reports 0.
  f.writeLimit = 5;
  r = w.Write(eight);
  EXPECT_EQ(r.n, 5u);
  EXPECT_TRUE(r.err.Is(ErrorOfCode(-7)));
  EXPECT_EQ(r.err.Message(), "short write");

  f.writeResult = 3;
  r = w.Write(eight);
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.Message(), "vst3: stream write failed with tresult 0x00000003");
  // As an io::Writer it serves the generic helpers.
  f.writeResult = vst3::kResultOk;
  f.writeLimit = -1;
  EXPECT_FALSE(io::WriteAll(w, eight));
}

TEST(StreamWrapper, SeekAndTell) {
  FakeStream f;
  f.data = pattern(100);
  StreamWrapper w(f.stream());
  // Positions add up across the calls: 10 from the start, 5 more makes 15, and one before the end
  // of 100 bytes is 99.
  EXPECT_EQ(*w.Seek(10, kSeekSet), 10);
  EXPECT_EQ(*w.Seek(5, kSeekCur), 15);
  EXPECT_EQ(*w.Seek(-1, kSeekEnd), 99);
  EXPECT_EQ(*w.Tell(), 99);
  f.seekResult = 1;
  EXPECT_EQ(w.Seek(0, 0).error().Message(), "vst3: stream seek failed with tresult 0x00000001");
  f.tellResult = 4;
  EXPECT_EQ(w.Tell().error().Message(), "vst3: stream tell failed with tresult 0x00000004");
  EXPECT_TRUE(w.Tell().error().Is(ErrStreamFailure));
}

TEST(ReadAll, FromTheCurrentPositionWithSeek) {
  FakeStream f;
  f.data = pattern(10000);
  f.pos = 100;
  StreamWrapper w(f.stream());
  // The start is 100 and the end 10000, so 9900 bytes are expected; the stream must be moved back
  // to 100 before the read.
  auto all = w.ReadAll();
  ASSERT_TRUE(all.ok()) << all.error().Message();
  EXPECT_EQ(*all, std::vector<std::uint8_t>(f.data.begin() + 100, f.data.end()));
  // One sized read for the whole remainder, then done.
  ASSERT_EQ(f.readSizes.size(), 1u);
  EXPECT_EQ(f.readSizes[0], 9900);
}

TEST(ReadAll, AtTheEndGivesNothingAndKeepsThePosition) {
  FakeStream f;
  f.data = pattern(50);
  f.pos = 50;
  StreamWrapper w(f.stream());
  auto all = w.ReadAll();
  ASSERT_TRUE(all.ok());
  EXPECT_TRUE(all->empty());
  EXPECT_EQ(f.pos, 50);
  EXPECT_TRUE(f.readSizes.empty());
}

TEST(ReadAll, WithoutSeekReadsInChunks) {
  FakeStream f;
  f.data = pattern(10000);
  f.seekResult = 1;
  StreamWrapper w(f.stream());
  auto all = w.ReadAll();
  ASSERT_TRUE(all.ok()) << all.error().Message();
  EXPECT_EQ(*all, f.data);
  // The short third read already counts as the end, otherwise a fourth request would be listed.
  EXPECT_EQ(f.readSizes, (std::vector<std::int32_t>{4096, 4096, 4096}));  // 4096, 4096, then 1808 delivered
  EXPECT_EQ(f.pos, 10000);

  // Same when telling fails; an exact multiple of the chunk needs one more
  // (empty) read to see the end.
  FakeStream g;
  g.data = pattern(8192);
  g.tellResult = 1;
  StreamWrapper wg(g.stream());
  all = wg.ReadAll();
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 8192u);
  EXPECT_EQ(g.readSizes.size(), 3u);
}

TEST(ReadAll, RefusesOversizedStreamsBeforeReading) {
  FakeStream f;
  f.data = pattern(16);
  // The fake claims 300 MiB but holds 16 bytes, so the refusal must come from the reported size
  // alone.
  f.fakeEnd = 300LL * 1024 * 1024;
  StreamWrapper w(f.stream());
  auto all = w.ReadAll();
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error().Message(), "invalid length");
  EXPECT_TRUE(all.error().Is(ErrorOfCode(-5)));
  EXPECT_TRUE(f.readSizes.empty());

  f.fakeEnd = kMaxReadAllBytes;  // exactly the limit is accepted
  // Starts again from zero, whatever position the refused call left, so that the measured
  // remainder equals the limit exactly.
  f.pos = 0;
  all = w.ReadAll();
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 16u);  // the stream ended early: only what arrived
}

TEST(ReadAll, ReadErrorsAreReturned) {
  FakeStream f;
  f.data = pattern(100);
  f.readResult = 5;
  StreamWrapper w(f.stream());
  EXPECT_EQ(w.ReadAll().error().Message(), "vst3: stream read failed with tresult 0x00000005");
  // With seeking refused, the same read failure is now met on the chunked path and must give the
  // same message.
  f.seekResult = 1;
  EXPECT_EQ(w.ReadAll().error().Message(), "vst3: stream read failed with tresult 0x00000005");
}

// Seeks to the end once, then fails every later seek: the fallback reads
// from wherever the stream now stands.
TEST(ReadAll, FailedSeekBackFallsBackToChunksFromThere) {
  FakeStream f;
  f.data = pattern(20);
  f.pos = 5;
  StreamWrapper w(f.stream());
  // Emulate: first seek (to the end) succeeds, later ones fail.
  static FakeStream* current = nullptr;
  // The replacement seek must be a lambda without captures to convert to a plain function pointer,
  // so it reaches the fake through this static.
  current = &f;
  vst3::IBStreamVtbl table = FakeStream::kVtbl;
  table.seek = [](vst3::IBStream* s, vst3::int64 p, vst3::int32 mode, vst3::int64* result) {
    // seeks is 0 on the first call, which is passed on and raises it to 1; from then on each seek
    // is counted and refused.
    if (current->seeks > 0) {
      ++current->seeks;
      return vst3::tresult{1};
    }
    return FakeStream::seek(s, p, mode, result);
  };
  // The wrapper already exists at this point, and the swap still takes effect because the table
  // belongs to the stream object. The table is a local, so it must stay in scope while the wrapper
  // is used.
  f.face.lpVtbl = &table;
  auto all = w.ReadAll();
  ASSERT_TRUE(all.ok());
  EXPECT_TRUE(all->empty());  // the stream was left at its end
  // One seek to the end and one failed attempt to go back to 5. The 15 bytes after that position
  // are not returned, and no error is reported.
  EXPECT_EQ(f.seeks, 2);
}

TEST(InterfaceIDs, CopiedFromTheABI) {
  EXPECT_EQ(FUnknownIID, (IID{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
  EXPECT_EQ(IBStreamIID,
            (IID{0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}));
  // These four are checked against the constants of the vst3 header over all 16 bytes, while the
  // two above are spelled out in full.
  EXPECT_EQ(std::memcmp(IComponentIID.data(), vst3::IComponent_iid, 16), 0);
  EXPECT_EQ(std::memcmp(IAudioProcessorIID.data(), vst3::IAudioProcessor_iid, 16), 0);
  EXPECT_EQ(std::memcmp(IEditControllerIID.data(), vst3::IEditController_iid, 16), 0);
  EXPECT_EQ(std::memcmp(IPluginFactoryIID.data(), vst3::IPluginFactory_iid, 16), 0);
}

}  // namespace
}  // namespace norvel::hostio
