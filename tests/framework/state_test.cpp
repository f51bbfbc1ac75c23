/*
 * Pins down the byte layout that the state manager writes and how it reads that layout back, down
 * to the message and cause of each error. Expected and damaged streams are put together with a
 * small builder, and a writer with a byte budget and a reader that breaks at its end play the part
 * of failing devices. Loading has two phases: the stream is read and checked while a custom loader
 * prepares a CommitFunc, and only then does the commit run, followed by the parameter values. A
 * failed load thus leaves the values alone, except that custom data without a loader restores them
 * and still returns ErrNoCustomLoader.
 */
#include "framework/state/state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace norvel::state {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds raw streams field by field.
struct Stream {
  Bytes b;
  // A string literal converts to a view that ends at its first NUL byte, so "\x03\x00" appends
  // only the byte 3.
  Stream& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Stream& u32(std::uint32_t v) {
    // Least significant byte first, whatever the machine's own order: 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Stream& u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Stores the bit pattern unchanged, so even a NaN can be placed in a stream.
  Stream& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
  Stream& rec(std::uint32_t id, double v) { return u32(id).f64(v); }
  // The count is signed so that a test can write a negative one; -1 goes out as four FF bytes.
  Stream& header(std::uint32_t version, std::int32_t count) {
    return raw("NORVEL").u32(version).u32(static_cast<std::uint32_t>(count));
  }
  // n must not exceed the bytes written so far, because the unsigned subtraction would wrap to a
  // huge size.
  Stream& cut(std::size_t n) {
    b.resize(b.size() - n);
    return *this;
  }
};

// Fails every write once `budget` bytes have been accepted.
class FailingWriter : public io::Writer {
 public:
  explicit FailingWriter(std::size_t budget) : budget_(budget) {}
  io::IOResult Write(std::span<const std::uint8_t> data) override {
    // A write is taken whole or refused whole, and a refused one leaves the budget as it was. With
    // a budget of 10, the 6-byte magic and the 4-byte version pass and the count is refused.
    if (data.size() > budget_) return {0, failure};
    budget_ -= data.size();
    written.insert(written.end(), data.begin(), data.end());
    return {data.size(), Error()};
  }
  // Public so that a test can check with Is that the error returned by the manager still carries
  // this one as its cause.
  Error failure = Error::New("disk full");
  Bytes written;

 private:
  std::size_t budget_;
};

// Delivers its bytes, then fails instead of reporting the end.
class BrokenReader : public io::Reader {
 public:
  explicit BrokenReader(Bytes data) : data_(std::move(data)), in_(data_) {}
  io::IOResult Read(std::span<std::uint8_t> buf) override {
    // Bytes still held are delivered normally; the failure comes on the read after them, where a
    // plain end of data would otherwise be reported.
    if (in_.Remaining() == 0) return {0, Error::New("device gone")};
    return in_.Read(buf);
  }

 private:
  // Must stay declared before in_, which is constructed from it, since members are initialised in
  // declaration order.
  Bytes data_;
  io::BytesReader in_;
};

// A loader that accepts its data and has nothing to apply.
Result<CommitFunc> acceptAll(io::Reader&) { return CommitFunc(); }

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The IDs are out of numeric order, which lets the layout tests tell registration order from
    // sorted order. Index 0 of params is ID 7, index 1 is ID 3 and index 2 is ID 12.
    for (std::uint32_t id : {7u, 3u, 12u}) {
      auto [p, err] = param::New(id, "P" + std::to_string(id)).Default(0.25).TryBuild();
      ASSERT_FALSE(err);
      params.push_back(p);
    }
    ASSERT_FALSE(reg.Add(params));
  }

  // Lists the values in registration order, so expected vectors read as IDs 7, 3, 12.
  std::vector<double> values() const {
    std::vector<double> v;
    for (const auto& p : params) v.push_back(p->GetNormalized());
    return v;
  }

  param::Registry reg;
  std::vector<std::shared_ptr<param::Parameter>> params;
};

TEST_F(StateTest, SaveLayoutWithoutCustomData) {
  params[0]->SetNormalized(0.5);
  params[2]->SetNormalized(1.0);
  Manager m = NewManager(&reg);
  auto bytes = m.SaveBytes();
  ASSERT_TRUE(bytes.ok());
  // Records follow registration order, and the untouched parameter 3 is saved with its default of
  // 0.25. The final 0 is the marker for no custom data.
  Bytes want = Stream().header(2, 3).rec(7, 0.5).rec(3, 0.25).rec(12, 1.0).u32(0).b;
  EXPECT_EQ(*bytes, want);
  EXPECT_EQ(bytes->size(), 14u + 36u + 4u);
}

TEST_F(StateTest, SaveLayoutWithCustomData) {
  Manager m(&reg);
  m.SetCustomSaveFunc([](io::Writer& w) { return io::WriteAll(w, Bytes{0xAA, 0xBB, 0xCC}); });
  auto bytes = m.SaveBytes();
  ASSERT_TRUE(bytes.ok());
  // With a save function the marker is 1 and a 64-bit byte count precedes the payload, so the
  // payload's size has to be known before any of it goes out.
  Bytes want = Stream().header(2, 3).rec(7, 0.25).rec(3, 0.25).rec(12, 0.25).u32(1).u64(3).b;
  want.insert(want.end(), {0xAA, 0xBB, 0xCC});
  EXPECT_EQ(*bytes, want);
}

TEST(StateSize, HarmonizerSizedStateIs862Bytes) {
  param::Registry reg;
  for (std::uint32_t id = 0; id < 16; ++id) ASSERT_FALSE(reg.Add(param::New(id, "P").TryBuild().param));
  Manager m(&reg);
  m.SetCustomSaveFunc([](io::Writer& w) { return io::WriteAll(w, Bytes(644, 1)); });
  auto bytes = m.SaveBytes();
  ASSERT_TRUE(bytes.ok());
  // 14 bytes of header, 16 records of 12 bytes (192), 4 for the marker, 8 for the length and 644
  // of custom data add up to 862.
  EXPECT_EQ(bytes->size(), 862u);
}

TEST_F(StateTest, RoundTripRestoresValuesAndCustomData) {
  params[0]->SetNormalized(0.1);
  params[1]->SetNormalized(0.9);
  params[2]->SetNormalized(0.0);
  Bytes saved;
  std::vector<double> valuesAtCommit;
  Manager m(&reg);
  m.SetCustomSaveFunc([](io::Writer& w) { return io::WriteAll(w, Bytes{1, 2, 3, 4}); });
  m.SetCustomLoadFunc([&](io::Reader& r) -> Result<CommitFunc> {
    auto all = io::ReadAll(r);
    if (!all.ok()) return all.error();
    // The loader only reads; its effects wait for the commit. The bytes are copied into the lambda
    // because the local result is gone by the time the commit runs.
    return CommitFunc([&, data = *all] {
      saved = data;
      valuesAtCommit = values();
    });
  });
  auto bytes = m.SaveBytes();
  ASSERT_TRUE(bytes.ok());
  // Moves all parameters to a value that was not saved, so the commit can show whether it ran
  // before or after the restore.
  for (auto& p : params) p->SetNormalized(0.5);
  ASSERT_FALSE(m.LoadBytes(*bytes));
  EXPECT_EQ(values(), (std::vector<double>{0.1, 0.9, 0.0}));
  EXPECT_EQ(saved, (Bytes{1, 2, 3, 4}));
  // The custom data is applied first, the parameter values last.
  EXPECT_EQ(valuesAtCommit, (std::vector<double>{0.5, 0.5, 0.5}));
}

TEST_F(StateTest, UnknownRecordsAreSkippedAndValuesApplyInStreamOrder) {
  Manager m(&reg);
  // The unknown ID 99 still takes up a full record, so its value has to be read past to keep the
  // following records aligned.
  Bytes s = Stream().header(2, 5).rec(99, 0.9).rec(3, 0.6).rec(7, 2.5).rec(3, 0.7).rec(12, NAN).u32(0).b;
  ASSERT_FALSE(m.LoadBytes(s));
  // 7 clamps to 1; 3 takes its later value; 12 ignores the NaN.
  EXPECT_EQ(values(), (std::vector<double>{1.0, 0.7, 0.25}));
}

TEST_F(StateTest, TrailingBytesAfterTheCustomBlockAreNotRead) {
  Manager m(&reg);
  m.SetCustomLoadFunc(acceptAll);
  // The loader reads nothing, yet the manager moves past the two bytes of "xy" by itself and stops
  // there, leaving the 13 bytes of "trailing junk" to the caller.
  Bytes s = Stream().header(2, 1).rec(7, 0.8).u32(1).u64(2).raw("xy").raw("trailing junk").b;
  io::BytesReader in(s);
  ASSERT_FALSE(m.Load(in));
  EXPECT_EQ(in.Remaining(), 13u);
  EXPECT_EQ(params[0]->GetNormalized(), 0.8);
}

TEST_F(StateTest, CustomLoaderSeesOnlyItsBlockAndTheRestIsSkipped) {
  Manager m(&reg);
  Bytes got;
  m.SetCustomLoadFunc([&](io::Reader& r) -> Result<CommitFunc> {
    got.resize(10);
    if (Error err = io::ReadFull(r, got)) return err;
    return CommitFunc();
  });
  // The loader takes 10 of its 20 bytes and the manager skips the other 10, so only the 4 bytes
  // added after the block remain.
  Stream s = Stream().header(2, 1).rec(7, 0.8).u32(1).u64(20);
  for (int i = 0; i < 20; ++i) s.b.push_back(static_cast<std::uint8_t>(i));
  s.u32(0xDEADBEEF);
  io::BytesReader in(s.b);
  ASSERT_FALSE(m.Load(in));
  EXPECT_EQ(got, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(in.Remaining(), 4u);

  // A loader that wants more than its block gets the end of data.
  m.SetCustomLoadFunc([](io::Reader& r) -> Result<CommitFunc> {
    // One byte more than the block holds. The stream does have 4 further bytes, but the loader's
    // reader must end at the block's own length.
    Bytes big(21);
    if (Error err = io::ReadFull(r, big)) return err;
    return CommitFunc();
  });
  Error err = m.LoadBytes(s.b);
  EXPECT_EQ(err.Message(), "load custom state: unexpected EOF");
}

TEST_F(StateTest, CustomDataWithoutLoaderStillRestoresParameters) {
  Manager m(&reg);
  // Version 2 stores a length, so the block can be skipped and the load completed before the
  // missing loader is reported.
  Bytes v2 = Stream().header(2, 1).rec(7, 0.8).u32(1).u64(3).raw("abc").b;
  Error err = m.LoadBytes(v2);
  EXPECT_TRUE(err.Is(ErrNoCustomLoader));
  EXPECT_EQ(err.Message(), "state contains custom data but no custom load function is registered");
  EXPECT_EQ(params[0]->GetNormalized(), 0.8);

  // Version 1 has no length field: custom data runs to the end of the stream. The marker 5 shows
  // that values other than 1 also announce custom data.
  Bytes v1 = Stream().header(1, 1).rec(3, 0.4).u32(5).raw("the rest of the stream").b;
  EXPECT_TRUE(m.LoadBytes(v1).Is(ErrNoCustomLoader));
  EXPECT_EQ(params[1]->GetNormalized(), 0.4);
}

TEST_F(StateTest, VersionOneHandsTheRestOfTheStreamToTheLoader) {
  Manager m(&reg);
  Bytes got;
  m.SetCustomLoadFunc([&](io::Reader& r) -> Result<CommitFunc> {
    auto all = io::ReadAll(r);
    if (!all.ok()) return all.error();
    got = *all;
    return CommitFunc();
  });
  // The payload directly follows the marker with no length in between, so the loader receives
  // every remaining byte.
  Bytes s = Stream().header(1, 1).rec(12, 0.6).u32(1).raw("payload").b;
  ASSERT_FALSE(m.LoadBytes(s));
  EXPECT_EQ(std::string(got.begin(), got.end()), "payload");
  EXPECT_EQ(params[2]->GetNormalized(), 0.6);

  // Marker 0 in version 1: nothing handed over, trailing bytes ignored.
  got.clear();
  ASSERT_FALSE(m.LoadBytes(Stream().header(1, 0).u32(0).raw("zz").b));
  EXPECT_TRUE(got.empty());
}

TEST_F(StateTest, EveryLoadErrorChangesNothing) {
  const Bytes good = Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(0).b;
  struct Case {
    const char* name;
    Bytes stream;
    const char* message;
    // Checked with Is next to the message, so the wrapping text and the underlying error are both
    // held fixed.
    const ErrorValue* cause;
    bool withLoader = false;
  };
  // EOF means the data ended exactly between two fields, unexpected EOF that it ended inside one:
  // "NORVEL" alone stops before the version, one more byte stops within it. The same holds for
  // custom data, where 0 of 10 bytes gives EOF and 2 of 10 gives unexpected EOF. The length limit
  // is 64 MiB, tried with one byte more and with the largest 64-bit value.
  std::vector<Case> cases = {
      {"empty", {}, "read state header: EOF", &io::ErrEOF},
      {"five bytes", Stream().raw("NORVE").b, "read state header: unexpected EOF", &io::ErrUnexpectedEOF},
      {"bad magic", Stream().raw("NORVAL").u32(2).u32(0).u32(0).b, "invalid state format: bad magic header",
       &ErrInvalidFormat},
      {"no version", Stream().raw("NORVEL").b, "read state version: EOF", &io::ErrEOF},
      {"short version", Stream().raw("NORVEL").raw("\x02").b, "read state version: unexpected EOF",
       &io::ErrUnexpectedEOF},
      {"version 3", Stream().header(3, 0).u32(0).b, "unsupported state version: 3 (supported: 1..2)",
       &ErrUnsupportedVersion},
      {"version 0", Stream().header(0, 0).u32(0).b, "unsupported state version: 0 (supported: 1..2)",
       &ErrUnsupportedVersion},
      {"huge version", Stream().header(0xFFFFFFFF, 0).b, "unsupported state version: 4294967295 (supported: 1..2)",
       &ErrUnsupportedVersion},
      {"no count", Stream().raw("NORVEL").u32(2).b, "read parameter count: EOF", &io::ErrEOF},
      {"negative count", Stream().header(2, -1).u32(0).b, "invalid state format: negative parameter count -1",
       &ErrInvalidFormat},
      {"count beyond records", Stream().header(2, 3).rec(7, 0.9).rec(3, 0.1).u32(0).b, "read parameter 0 value: EOF",
       &io::ErrEOF},  // the marker was read as an ID
      {"huge count", Stream().header(2, INT32_MAX).rec(7, 0.9).b, "read parameter id: EOF", &io::ErrEOF},
      {"cut in id", Stream().header(2, 2).rec(7, 0.9).raw("\x03\x00").b, "read parameter id: unexpected EOF",
       &io::ErrUnexpectedEOF},
      {"cut in value", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).cut(3).b, "read parameter 3 value: unexpected EOF",
       &io::ErrUnexpectedEOF},
      {"no marker", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).b, "read custom state marker: EOF", &io::ErrEOF},
      {"no length", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(1).b, "read custom state length: EOF",
       &io::ErrEOF},
      {"length over limit", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(1).u64(67108865).b,
       "invalid state format: custom state length 67108865 exceeds limit 67108864", &ErrInvalidFormat},
      {"length over limit, loader", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(1).u64(~0ull).b,
       "invalid state format: custom state length 18446744073709551615 exceeds limit 67108864", &ErrInvalidFormat,
       true},
      {"short custom, no loader", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(1).u64(10).raw("abc").b,
       "skip custom state: unexpected EOF", &io::ErrUnexpectedEOF},
      {"short custom, loader", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(1).u64(10).raw("ab").b,
       "skip trailing custom state: unexpected EOF", &io::ErrUnexpectedEOF, true},
      {"missing custom, loader", Stream().header(2, 2).rec(7, 0.9).rec(3, 0.1).u32(1).u64(10).b,
       "skip trailing custom state: EOF", &io::ErrEOF, true},
  };
  for (auto& c : cases) {
    // Reset for each row, so a value leaked by one case is not blamed on the next.
    for (auto& p : params) p->SetNormalized(0.25);
    Manager m(&reg);
    // The loader accepts whatever it is given; only the rest of the stream can fail.
    bool committed = false;
    // In the rows with a short block the loader succeeds and the stream fails afterwards, so its
    // commit must be discarded and not run.
    if (c.withLoader) m.SetCustomLoadFunc([&](io::Reader&) { return CommitFunc([&] { committed = true; }); });
    Error err = m.LoadBytes(c.stream);
    EXPECT_EQ(err.Message(), c.message) << c.name;
    EXPECT_TRUE(err.Is(*c.cause)) << c.name;
    EXPECT_EQ(values(), (std::vector<double>{0.25, 0.25, 0.25})) << c.name;
    EXPECT_FALSE(committed) << c.name;
  }
  Manager m(&reg);
  // The same two records with an intact ending do load, which shows that the failures above come
  // from the damage and not from the IDs or values.
  ASSERT_FALSE(m.LoadBytes(good));
  EXPECT_EQ(values(), (std::vector<double>{0.9, 0.1, 0.25}));
}

TEST_F(StateTest, CustomLoaderFailureKeepsParameters) {
  Manager m(&reg);
  Error bad = Error::New("invalid program bank state");
  m.SetCustomLoadFunc([&](io::Reader&) -> Result<CommitFunc> { return bad; });
  // The block has length 0, and the loader is still called, as its error in the message proves.
  Error err = m.LoadBytes(Stream().header(2, 1).rec(7, 0.9).u32(1).u64(0).b);
  EXPECT_EQ(err.Message(), "load custom state: invalid program bank state");
  EXPECT_TRUE(err.Is(bad));
  EXPECT_EQ(params[0]->GetNormalized(), 0.25);

  // In version 1 too the loader is called when nothing follows the marker, and its failure keeps
  // the record for ID 7 from being applied.
  err = m.LoadBytes(Stream().header(1, 1).rec(7, 0.9).u32(1).b);
  EXPECT_EQ(err.Message(), "load custom state: invalid program bank state");
  EXPECT_EQ(params[0]->GetNormalized(), 0.25);
}

TEST_F(StateTest, ReadErrorsOfTheSourcePassThrough) {
  Manager m(&reg);
  // No loader is set, so the manager drains the version 1 data itself. The device error takes the
  // place of ErrNoCustomLoader, and unlike in that case the parameters are not restored.
  BrokenReader v1(Stream().header(1, 1).rec(7, 0.9).u32(1).raw("abc").b);
  EXPECT_EQ(m.Load(v1).Message(), "skip custom state: device gone");
  // Two of the six header bytes arrive before the failure, and the message must name the device
  // error, not an unexpected EOF.
  BrokenReader header(Bytes{'N', 'O'});
  EXPECT_EQ(m.Load(header).Message(), "read state header: device gone");
  EXPECT_EQ(params[0]->GetNormalized(), 0.25);
}

TEST(StateNil, NoRegistry) {
  // A null registry is accepted here and reported on use. Save checks it before writing, hence the
  // empty buffer, and loading checks it before reading, since empty input would otherwise give a
  // header error.
  Manager m(nullptr);
  io::BufferWriter w;
  EXPECT_TRUE(m.Save(w).Is(ErrNilRegistry));
  EXPECT_TRUE(w.Bytes().empty());
  EXPECT_TRUE(m.LoadBytes(Bytes{}).Is(ErrNilRegistry));
  EXPECT_EQ(Error(ErrNilRegistry).Message(), "state manager requires a parameter registry");
}

TEST_F(StateTest, WriteErrorsNameTheField) {
  // Each budget is the sum of the fields before the one named, which makes that field the first to
  // be refused: 14 stops at the ID of parameter 7, 18 at its value, 26 at the ID of parameter 3
  // and 50, after all three records, at the marker.
  struct Case {
    std::size_t budget;
    const char* message;
  };
  // Header 6, version 4, count 4, each record 4 + 8, marker 4, length 8.
  const Case cases[] = {
      {0, "write state header: disk full"},         {6, "write state version: disk full"},
      {10, "write parameter count: disk full"},     {14, "write parameter 7 id: disk full"},
      {18, "write parameter 7 value: disk full"},   {26, "write parameter 3 id: disk full"},
      {50, "write custom state marker: disk full"}, {54, "write custom state length: disk full"},
      {62, "write custom state: disk full"},
  };
  for (const auto& c : cases) {
    Manager m(&reg);
    m.SetCustomSaveFunc([](io::Writer& w) { return io::WriteAll(w, Bytes{1, 2}); });
    FailingWriter w(c.budget);
    Error err = m.Save(w);
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_TRUE(err.Is(w.failure));
  }
  Manager plain(&reg);
  // The marker is written even without a save function, so running out of space right after the
  // records is still an error.
  FailingWriter w(50);
  EXPECT_EQ(plain.Save(w).Message(), "write custom state marker: disk full");
}

TEST_F(StateTest, CustomSaveFailureWritesNoCustomPart) {
  Manager m(&reg);
  m.SetCustomSaveFunc([](io::Writer& w) {
    (void)io::WriteAll(w, Bytes{9, 9});
    return Error::New("bank busy");
  });
  io::BufferWriter w;
  EXPECT_EQ(m.Save(w).Message(), "save custom state: bank busy");
  // The two bytes written before the save function failed do not reach the output, and neither do
  // the marker and length. The header and records are already out, so a caller must discard what
  // was written when Save fails.
  EXPECT_EQ(w.Bytes().size(), 14u + 36u);
}

}  // namespace
}  // namespace norvel::state
