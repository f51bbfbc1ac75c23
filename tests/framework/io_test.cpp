/*
 * Tests the read and write helpers against sources and sinks that are awkward on purpose: short
 * pieces, no data without an error, half-done writes. The helpers have to loop over partial
 * transfers and tell a clean end, a cut-off value and a stalled stream apart. They return errors,
 * so false means success.
 */
#include "framework/io/io.h"

#include <gtest/gtest.h>

namespace norvel::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out at most `step` bytes per call, to exercise the loops.
class TrickleReader : public Reader {
 public:
  // in_ is built from data_, not from the moved-from parameter, so data_ must stay declared before
  // it.
  TrickleReader(Bytes data, std::size_t step) : data_(std::move(data)), in_(data_), step_(step) {}
  IOResult Read(std::span<std::uint8_t> buf) override { return in_.Read(buf.first(std::min(buf.size(), step_))); }

 private:
  Bytes data_;
  BytesReader in_;
  std::size_t step_;
};

// Returns no bytes and no error, on which a simple read loop would spin forever.
class SilentReader : public Reader {
 public:
  IOResult Read(std::span<std::uint8_t>) override { return {}; }
};

TEST(IO, ReadFullDistinguishesNoDataFromPartialData) {
  // The first four bytes take two reads. The second call finds only the 5 before the end, the
  // third nothing at all.
  TrickleReader r(Bytes{1, 2, 3, 4, 5}, 2);
  std::uint8_t four[4];
  EXPECT_FALSE(ReadFull(r, four));
  EXPECT_EQ(four[3], 4);
  EXPECT_TRUE(ReadFull(r, four).Is(ErrUnexpectedEOF));
  EXPECT_TRUE(ReadFull(r, four).Is(ErrEOF));
  // An empty request succeeds even at the end of the data.
  EXPECT_FALSE(ReadFull(r, std::span<std::uint8_t>()));
  SilentReader silent;
  EXPECT_TRUE(ReadFull(silent, four).Is(ErrNoProgress));
}

TEST(IO, LimitedReaderStopsAtItsLimit) {
  const Bytes six{1, 2, 3, 4, 5, 6};
  BytesReader src(six);
  LimitedReader lim(src, 4);
  auto all = ReadAll(lim);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(lim.Remaining(), 0u);
  // The limiter must not read ahead: the two bytes past its limit are still in the source.
  EXPECT_EQ(src.Remaining(), 2u);
}

TEST(IO, ReadAllWithLimitAndDiscard) {
  TrickleReader r(Bytes(10000, 7), 3000);
  auto some = ReadAll(r, 5000);
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(some->size(), 5000u);
  // 5000 bytes are left. Discarding 4000 leaves 1000, so the next 2000 break off part way and the
  // one after finds nothing.
  EXPECT_FALSE(Discard(r, 4000));
  EXPECT_TRUE(Discard(r, 2000).Is(ErrUnexpectedEOF));
  EXPECT_TRUE(Discard(r, 1).Is(ErrEOF));
  EXPECT_FALSE(Discard(r, 0));
  EXPECT_FALSE(DiscardAll(r));
}

TEST(IO, LittleEndianValues) {
  BufferWriter w;
  ASSERT_FALSE(WriteU32(w, 0x01020304));
  ASSERT_FALSE(WriteI32(w, -2));
  ASSERT_FALSE(WriteU64(w, 0x1122334455667788ull));
  ASSERT_FALSE(WriteF64(w, 1.0));
  // -2 is FE FF FF FF, and 1.0 has the bits 3FF0000000000000, so its last two bytes are F0 3F.
  EXPECT_EQ(w.Bytes(), (Bytes{4,    3,    2,    1,    0xFE, 0xFF, 0xFF, 0xFF, 0x88, 0x77, 0x66, 0x55,
                              0x44, 0x33, 0x22, 0x11, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F}));
  BytesReader r(w.Bytes());
  std::uint32_t a = 0;
  std::int32_t b = 0;
  std::uint64_t c = 0;
  double d = 0;
  ASSERT_FALSE(ReadU32(r, a));
  ASSERT_FALSE(ReadI32(r, b));
  ASSERT_FALSE(ReadU64(r, c));
  ASSERT_FALSE(ReadF64(r, d));
  EXPECT_EQ(a, 0x01020304u);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 0x1122334455667788ull);
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(ReadU32(r, a).Is(ErrEOF));
}

class LazyWriter : public Writer {
 public:
  // Claims half of the data and no error; WriteAll has to notice the missing bytes itself.
  IOResult Write(std::span<const std::uint8_t> data) override { return {data.size() / 2, Error()}; }
};

TEST(IO, WriteAllCatchesSilentShortWrites) {
  LazyWriter w;
  Bytes four(4);
  Error err = WriteAll(w, four);
  EXPECT_TRUE(err.Is(ErrShortWrite));
  EXPECT_EQ(err.Message(), "short write");
  EXPECT_FALSE(WriteAll(w, Bytes{}));
}

}  // namespace
}  // namespace norvel::io
