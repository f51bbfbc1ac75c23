/*
 * Exercises the per-block processing context, its table of parameter changes and the event queues
 * it carries. Changes enter through AddParameterChange, are ordered by SortParameterChanges, read
 * back through ParameterChanges and pushed into a registry by ApplyParameterChange; the tests take
 * these stages one by one. The last test chains them over 50 blocks as reset, fill, sort, apply,
 * and counts heap allocations on the way. That is why so many checks look at capacity: storage
 * reserved at construction or by AttachBuses has to hold a block's data without growing.
 */
#include "framework/process/context.h"
#include "framework/process/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/alloc_counter.h"

namespace norvel::process {
namespace {

std::shared_ptr<param::Parameter> makeParam(std::uint32_t id) {
  // A failed build is reported but the pointer is still returned, because the fatal ASSERT macros
  // cannot be used in a function that returns a value.
  auto [p, err] = param::New(id, "P" + std::to_string(id)).TryBuild();
  EXPECT_FALSE(err);
  return p;
}

TEST(Context, SizesFollowTheMaximumBlock) {
  struct Case {
    std::int32_t maxBlock;
    std::size_t work;
    std::size_t changes;
  };
  // The sample buffers follow the block size with negatives raised to 0, while the change table
  // clamps it to 128..16384: 64 gives 128, 512 stays 512 and 40000 gives 16384.
  const Case cases[] = {{-5, 0, 128},    {0, 0, 128},        {64, 64, 128},
                        {512, 512, 512}, {8192, 8192, 8192}, {40000, 40000, 16384}};
  for (const auto& c : cases) {
    Context ctx(c.maxBlock, nullptr);
    EXPECT_EQ(ctx.WorkBuffer().size(), c.work);
    EXPECT_EQ(ctx.TempBuffer().size(), c.work);
    EXPECT_EQ(ctx.ParameterChangeCapacity(), c.changes);
    EXPECT_GE(ctx.SampleIn.capacity(), 32u);
    EXPECT_GE(ctx.SampleOut.capacity(), 32u);
    EXPECT_GE(ctx.EventScratch.capacity(), 64u);
    EXPECT_GE(ctx.DispatchScratch.capacity(), 64u);
    EXPECT_GE(ctx.Events.Input.Capacity(), 128u);
    EXPECT_GE(ctx.Events.Output.Capacity(), 128u);
  }
}

TEST(Context, NumSamples) {
  std::vector<float> a(10), b(20);
  Context ctx(64, nullptr);
  EXPECT_EQ(ctx.NumSamples(), 0);
  ctx.Output.push_back(Channel(b));
  EXPECT_EQ(ctx.NumSamples(), 20);
  ctx.Input.push_back(Channel());
  EXPECT_EQ(ctx.NumSamples(), 20);  // empty first input falls through to the output
  ctx.Input[0] = Channel(a);
  EXPECT_EQ(ctx.NumSamples(), 10);
  // An explicit count overrides the channel lengths. A negative one becomes 0 and does not bring
  // back the 10 samples of the input.
  ctx.SetNumSamples(7);
  EXPECT_EQ(ctx.NumSamples(), 7);
  ctx.SetNumSamples(-3);
  EXPECT_EQ(ctx.NumSamples(), 0);
}

TEST(Context, FullTableCoalescesSameIDAndDropsOthers) {
  Context ctx(64, nullptr);
  ASSERT_EQ(ctx.ParameterChangeCapacity(), 128u);
  for (int i = 0; i < 128; ++i) ctx.AddParameterChange(1, i / 128.0, i);
  // With all 128 slots taken, a change for an ID already in the table overwrites that ID's newest
  // entry, value and offset alike, so the count stays at 128 and entry 126 is untouched.
  ctx.AddParameterChange(1, 0.99, 200);
  EXPECT_EQ(ctx.ParameterChangeCount(), 128u);
  EXPECT_EQ(ctx.CoalescedParameterChanges(), 1u);
  EXPECT_EQ(ctx.ParameterChanges()[127].Value, 0.99);
  EXPECT_EQ(ctx.ParameterChanges()[127].SampleOffset, 200);
  EXPECT_EQ(ctx.ParameterChanges()[126].SampleOffset, 126);
  // ID 2 has no entry to merge into, so the change is lost and only the drop counter shows it.
  ctx.AddParameterChange(2, 0.5, 3);
  EXPECT_EQ(ctx.DroppedParameterChanges(), 1u);
  EXPECT_EQ(ctx.ParameterChangeCount(), 128u);

  ctx.ResetParameterChanges();
  EXPECT_EQ(ctx.ParameterChangeCount(), 0u);
  EXPECT_EQ(ctx.CoalescedParameterChanges(), 0u);
  EXPECT_EQ(ctx.DroppedParameterChanges(), 0u);
}

TEST(Context, CoalescingPicksTheNewestEntryOfThatID) {
  Context ctx(0, nullptr);
  // IDs cycle through 0, 1, 2, which puts ID 0 at the indexes divisible by 3. Its newest entry is
  // therefore not the last slot, since 127 holds ID 1, and overwriting the tail blindly would fail
  // here.
  for (int i = 0; i < 128; ++i) ctx.AddParameterChange(static_cast<std::uint32_t>(i % 3), 0, i);
  ctx.AddParameterChange(0, 1, 999);
  EXPECT_EQ(ctx.ParameterChanges()[126].SampleOffset, 999);  // 126 is the last entry of ID 0
  EXPECT_EQ(ctx.ParameterChanges()[123].SampleOffset, 123);
}

TEST(Context, StableSortKeepsArrivalOrderAtEqualOffsets) {
  Context ctx(64, nullptr);
  // IDs 10 and 12 share offset 5, so an unstable sort could swap them.
  ctx.AddParameterChange(10, 0.1, 5);
  ctx.AddParameterChange(11, 0.2, 0);
  ctx.AddParameterChange(12, 0.3, 5);
  ctx.SortParameterChanges();
  auto c = ctx.ParameterChanges();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].ParamID, 11u);
  EXPECT_EQ(c[1].ParamID, 10u);
  EXPECT_EQ(c[2].ParamID, 12u);
}

TEST(Context, StableSortMatchesReferenceOnLargeTables) {
  std::mt19937 rng(42);
  // The largest size fills the table exactly. Going past it would coalesce or drop changes, and
  // the table would no longer match the reference.
  for (std::size_t n : {2u, 31u, 33u, 100u, 1000u, 16384u}) {
    Context ctx(16384, nullptr);
    std::vector<ParameterChange> ref;
    // Several queues, each sorted, concatenated: the shape hosts deliver.
    std::uniform_int_distribution<int> offset(-2, 70);
    for (std::size_t i = 0; i < n; ++i) {
      // The ID is the arrival index, so comparing IDs after the sort exposes any swap among equal
      // offsets. Only 73 offsets are possible (-2 to 70), which guarantees ties in the larger
      // tables.
      ParameterChange ch{static_cast<std::uint32_t>(i), 0.5, offset(rng)};
      ref.push_back(ch);
      ctx.AddParameterChange(ch.ParamID, ch.Value, ch.SampleOffset);
    }
    std::stable_sort(ref.begin(), ref.end(), [](const ParameterChange& a, const ParameterChange& b) {
      return a.SampleOffset < b.SampleOffset;
    });
    ctx.SortParameterChanges();
    auto got = ctx.ParameterChanges();
    ASSERT_EQ(got.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(got[i].ParamID, ref[i].ParamID) << "n=" << n << " i=" << i;
      ASSERT_EQ(got[i].SampleOffset, ref[i].SampleOffset);
    }
  }
}

TEST(Context, ApplyParameterChange) {
  param::Registry reg;
  auto p = makeParam(3);
  ASSERT_FALSE(reg.Add(p));
  Context ctx(64, &reg);
  ctx.ApplyParameterChange({3, 0.75, 0});
  EXPECT_EQ(p->GetNormalized(), 0.75);
  ctx.ApplyParameterChange({3, 4.0, 0});
  EXPECT_EQ(p->GetNormalized(), 1.0);
  // NaN has no place in the normalized range, so it is ignored and the clamped 1.0 from the
  // previous change stays.
  ctx.ApplyParameterChange({3, std::nan(""), 0});
  EXPECT_EQ(p->GetNormalized(), 1.0);
  ctx.ApplyParameterChange({99, 0.1, 0});  // unknown: ignored
  // Without a registry there is nothing to look up; applying a change must simply do nothing.
  Context bare(64, nullptr);
  bare.ApplyParameterChange({3, 0.2, 0});
  EXPECT_EQ(p->GetNormalized(), 1.0);
}

TEST(Context, AttachBusesBuildsOneRecordPerAudioBus) {
  auto cfg = bus::NewBuilder()
                 .WithAudioInput("Main", 2)
                 .WithAudioOutput("Out", 2)
                 .WithAudioInput("Side", 1, bus::kAux)
                 .WithEventInput("Notes")
                 .MustBuild();
  Context ctx(128, nullptr);
  // The bus records keep the addresses of both the context and cfg, as the checks below show, so
  // cfg must outlive their use. The event input gets no record, which leaves two inputs and not
  // three.
  ctx.AttachBuses(&cfg);
  ASSERT_TRUE(ctx.Buses);
  EXPECT_EQ(ctx.Buses->Ctx, &ctx);
  EXPECT_EQ(ctx.Buses->BusConfig, &cfg);
  ASSERT_EQ(ctx.Buses->InputBuses.size(), 2u);
  ASSERT_EQ(ctx.Buses->OutputBuses.size(), 1u);
  EXPECT_EQ(ctx.Buses->InputBuses[1].Info->Name, "Side");
  EXPECT_GE(ctx.Buses->InputBuses[0].Channels.capacity(), 2u);
  // Room is reserved for the channels of all input buses together: 2 for Main plus 1 for Side.
  EXPECT_GE(ctx.Input.capacity(), 3u);
  EXPECT_GE(ctx.Output.capacity(), 2u);
}

TEST(Event, AccessorsAndText) {
  struct Case {
    Event e;
    std::uint8_t note, velocity;
    const char* text;
  };
  static const std::uint8_t sysex[] = {0xF0, 1, 2, 0xF7};
  // Each event lists its sysex bytes, offset, bend value, type, channel and two data bytes. Note
  // answers for note on, note off and poly pressure, Velocity for the first two; other types give
  // 0 even with data set, as controller 7 with value 127 shows.
  const Case cases[] = {
      {{{}, 3, 0, EventType::NoteOn, 1, 60, 100}, 60, 100, "NoteOn{ch:1, note:60, vel:100, offset:3}"},
      {{{}, 0, 0, EventType::NoteOff, 0, 61, 5}, 61, 5, "NoteOff{ch:0, note:61, vel:5, offset:0}"},
      {{{}, 1, 0, EventType::PolyPressure, 2, 62, 70}, 62, 0, "PolyPressure{ch:2, note:62, pressure:70, offset:1}"},
      {{{}, 2, 0, EventType::ControlChange, 3, 7, 127}, 0, 0, "ControlChange{ch:3, ctrl:7, val:127, offset:2}"},
      {{{}, 4, 0, EventType::ProgramChange, 4, 9, 1}, 0, 0, "ProgramChange{ch:4, prog:9, offset:4}"},
      {{{}, 5, 0, EventType::ChannelPressure, 5, 33, 1}, 0, 0, "ChannelPressure{ch:5, pressure:33, offset:5}"},
      {{{}, 6, -8192, EventType::PitchBend, 6, 0, 0}, 0, 0, "PitchBend{ch:6, val:-8192, offset:6}"},
      {{sysex, 7, 0, EventType::SysEx, 0, 0, 0}, 0, 0, "SysEx{bytes:4, offset:7}"},
      {{{}, 8, 0, EventType::Clock, 0, 1, 2}, 0, 0, "Clock{offset:8}"},
      {{{}, -1, 0, EventType::ActiveSensing, 0, 0, 0}, 0, 0, "ActiveSensing{offset:-1}"},
      {{{}, 9, 0, static_cast<EventType>(20), 0, 1, 2}, 0, 0, "EventType(20){offset:9}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.Note(), c.note) << c.text;
    EXPECT_EQ(c.e.Velocity(), c.velocity) << c.text;
    EXPECT_EQ(c.e.String(), c.text);
  }
  EXPECT_EQ(String(EventType::Continue), "Continue");
  EXPECT_EQ(String(EventType::Reset), "Reset");
  EXPECT_EQ(String(static_cast<EventType>(255)), "EventType(255)");
}

TEST(EventQueue, KeepsOffsetOrderAndArrivalOrderAtTies) {
  EventQueue q;
  Event e;
  // Data1 carries the arrival number, so ties can be checked: offset 1 must yield 2 then 5, and
  // offset 3 must yield 1 then 3.
  for (auto [offset, note] : {std::pair{3, 1}, {1, 2}, {3, 3}, {0, 4}, {1, 5}}) {
    e.Offset = offset;
    e.Data1 = static_cast<std::uint8_t>(note);
    q.Add(e);
  }
  std::vector<Event> out;
  out.push_back(Event{});  // appended after what the list already holds
  q.AppendAllEvents(out);
  ASSERT_EQ(out.size(), 6u);
  std::vector<std::pair<int, int>> got;
  for (std::size_t i = 1; i < out.size(); ++i) got.emplace_back(out[i].Offset, out[i].Data1);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 4}, {1, 2}, {1, 5}, {3, 1}, {3, 3}}));

  std::size_t cap = q.Capacity();
  // Clearing keeps the storage, which is what lets a queue be refilled each block without
  // allocating.
  q.Clear();
  EXPECT_EQ(q.Len(), 0u);
  EXPECT_EQ(q.Capacity(), cap);
}

TEST(EventBuffer, ReserveAndClear) {
  EventBuffer buf;
  Event e;
  buf.Output.Add(e);
  // The event added beforehand must survive the reallocation.
  buf.ReserveOutputEvents(1000);
  EXPECT_GE(buf.Output.Capacity(), 1000u);
  EXPECT_EQ(buf.Output.Len(), 1u);
  buf.Input.Add(e);
  buf.ClearAll();
  EXPECT_EQ(buf.Input.Len(), 0u);
  EXPECT_EQ(buf.Output.Len(), 0u);
}

TEST(RealTime, CounterSeesAllocations) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "the sanitizers own the allocator";
  testhost::AllocationScope scope;
  // Two allocations are certain to be requested, the vector object and its 100 elements. If the
  // counter missed them, a count of zero in the next test would prove nothing.
  auto v = std::make_unique<std::vector<int>>(100);
  EXPECT_GE(scope.Count(), 2u);
}

// The audio thread's steady-state work on a context must not touch the heap.
TEST(RealTime, SteadyStateBlockDoesNotAllocate) {
  param::Registry reg;
  auto a = makeParam(1);
  auto b = makeParam(2);
  ASSERT_FALSE(reg.Add({a, b}));
  auto cfg = bus::NewEffectStereo();
  auto ctx = NewContext(256, &reg);
  ctx->AttachBuses(&cfg);
  std::vector<float> left(256), right(256), outL(256), outR(256);
  static const std::uint8_t sysex[] = {0xF0, 0xF7};

  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "the sanitizers own the allocator";
  // Counting starts after the setup, which does allocate. There is no warm-up block, so the
  // reserved capacities must suffice from the first pass.
  testhost::AllocationScope scope;
  for (int block = 0; block < 50; ++block) {
    ctx->ResetParameterChanges();
    ctx->Events.ClearAll();
    ctx->Input.clear();
    ctx->Output.clear();
    ctx->Input.push_back(Channel(left));
    ctx->Input.push_back(Channel(right));
    ctx->Output.push_back(Channel(outL));
    ctx->Output.push_back(Channel(outR));
    ctx->Buses->InputBuses[0].Channels.assign(ctx->Input.begin(), ctx->Input.end());
    ctx->SetNumSamples(256);
    // More changes than the table holds: coalescing and dropping.
    for (int i = 0; i < 300; ++i)
      ctx->AddParameterChange(static_cast<std::uint32_t>(1 + (i % 2)), i / 300.0, 255 - i % 256);
    // The 256 slots are full by now and the last 44 of the 300 changes were merged into IDs 1 and
    // 2. ID 3 has no entry, so this one takes the drop path.
    ctx->AddParameterChange(3, 0.5, 0);
    // Offsets were added from 255 downwards, so the sort gets almost reversed input and still may
    // not allocate a temporary buffer.
    ctx->SortParameterChanges();
    for (const auto& ch : ctx->ParameterChanges()) ctx->ApplyParameterChange(ch);
    for (int i = 0; i < 60; ++i) {
      Event e;
      e.Type = (i % 7 == 0) ? EventType::SysEx : EventType::NoteOn;
      if (e.Type == EventType::SysEx) e.SysEx = sysex;
      // 37 and 256 share no factor, so the 60 offsets are distinct, and they wrap out of order: 0,
      // 37, ... 222, 3.
      e.Offset = (i * 37) % 256;
      ctx->Events.Input.Add(e);
      ctx->Events.Output.Add(e);
    }
    ctx->EventScratch.clear();
    // The 60 events fit in the 64 places the scratch list reserves at construction, so appending
    // does not grow it.
    ctx->Events.Input.AppendAllEvents(ctx->EventScratch);
    ctx->EventScratch.clear();
    (void)ctx->NumSamples();
    (void)reg.GetNormalized(2);
    a->SetPlain(0.3);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace norvel::process
