// The bridge's host-call helpers: the memory stream, the neutral answers of the process-data
// accessors for partly filled host structures, output notes and the handler calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/vst3/bridge/hostcalls.h"
#include "host/objects.h"

using namespace vst3;

namespace {

// The stream counts its own references, so the smart pointer gives back one reference instead of
// deleting. A test that takes further references must release them itself, or the stream outlives
// its owner.
struct StreamDeleter {
  void operator()(CoreMemoryStream* s) const { coreMemStreamRelease(reinterpret_cast<IBStream*>(s)); }
};
using Stream = std::unique_ptr<CoreMemoryStream, StreamDeleter>;

// The cast keeps the address, so it holds as long as the interface part sits at the start of
// CoreMemoryStream. No reference is taken: the result is borrowed and ends with the Stream.
IBStream* io(const Stream& s) { return reinterpret_cast<IBStream*>(s.get()); }

TEST(MemoryStream, GrowsByDoublingFromSixtyFour) {
  // The argument 1 gives a stream that answers seek and tell. One made with 0 refuses both, as the
  // end of BadArguments shows.
  Stream s(coreMemStreamNew(1));
  ASSERT_TRUE(s);
  std::vector<std::uint8_t> ten(10, 0xAA), hundred(100, 0xBB);
  int32 written = -1;
  ASSERT_EQ(coreMemStreamWrite(io(s), ten.data(), 10, &written), kResultOk);
  EXPECT_EQ(written, 10);
  EXPECT_EQ(s->capacity, 64);
  EXPECT_EQ(s->size, 10);
  EXPECT_EQ(s->pos, 10);
  // The byte count pointer may be null. Position 10 plus 100 bytes needs 110, which 64 cannot
  // hold, so one doubling to 128 is enough.
  ASSERT_EQ(coreMemStreamWrite(io(s), hundred.data(), 100, nullptr), kResultOk);
  EXPECT_EQ(s->capacity, 128);
  EXPECT_EQ(s->size, 110);
}

TEST(MemoryStream, WriteAfterSeekPastTheEndLeavesAZeroGap) {
  Stream s(coreMemStreamNew(1));
  std::vector<std::uint8_t> ten(10, 0xAA);
  ASSERT_EQ(coreMemStreamWrite(io(s), ten.data(), 10, nullptr), kResultOk);
  int64 at = 0;
  ASSERT_EQ(io(s)->lpVtbl->seek(io(s), 200, kIBSeekSet, &at), kResultOk);
  EXPECT_EQ(at, 200);
  EXPECT_EQ(s->size, 10);  // a seek alone does not lengthen the stream
  std::uint8_t one = 0x11;
  ASSERT_EQ(coreMemStreamWrite(io(s), &one, 1, nullptr), kResultOk);
  // The size becomes the end of the write: position 200 plus 1 byte is 201, not the old 10 plus 1.
  EXPECT_EQ(s->size, 201);
  // Bytes 10 to 199 were not written by anyone. Growth has to clear them, or old memory contents
  // would turn up in the stream.
  for (int i = 10; i < 200; ++i) ASSERT_EQ(s->data[i], 0) << i;
  EXPECT_EQ(s->data[200], 0x11);

  // Reading: from the start, then past the end is no error.
  ASSERT_EQ(io(s)->lpVtbl->seek(io(s), -201, kIBSeekEnd, &at), kResultOk);
  // Going back 201 from the end of a 201-byte stream landed on 0, so the first read asks for 300
  // and gets the whole 201.
  std::uint8_t buf[300];
  int32 got = -1;
  ASSERT_EQ(io(s)->lpVtbl->read(io(s), buf, 300, &got), kResultOk);
  EXPECT_EQ(got, 201);
  // The position now equals the size. The result is still kResultOk, so a reader finds the end by
  // the count of 0 and not by an error.
  ASSERT_EQ(io(s)->lpVtbl->read(io(s), buf, 5, &got), kResultOk);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(io(s)->lpVtbl->seek(io(s), 500, kIBSeekSet, nullptr), kResultOk);
  ASSERT_EQ(io(s)->lpVtbl->read(io(s), buf, 5, &got), kResultOk);
  EXPECT_EQ(got, 0);
  int64 pos = 0;
  ASSERT_EQ(io(s)->lpVtbl->tell(io(s), &pos), kResultOk);
  // Reading nothing past the end leaves the position at 500; it is not pulled back to the size.
  EXPECT_EQ(pos, 500);
}

TEST(MemoryStream, BadArguments) {
  Stream s(coreMemStreamNew(1));
  IBStream* b = io(s);
  std::uint8_t buf[4] = {};
  int32 n = 0;
  EXPECT_EQ(b->lpVtbl->read(b, buf, -1, &n), kInvalidArgument);
  EXPECT_EQ(b->lpVtbl->read(b, nullptr, 4, &n), kInvalidArgument);
  // A null buffer is an error when bytes are asked for; with a count of 0 it is accepted.
  EXPECT_EQ(b->lpVtbl->read(b, nullptr, 0, &n), kResultOk);
  EXPECT_EQ(b->lpVtbl->write(b, buf, -1, &n), kInvalidArgument);
  EXPECT_EQ(b->lpVtbl->write(b, nullptr, 4, &n), kInvalidArgument);
  EXPECT_EQ(b->lpVtbl->seek(b, 0, 3, nullptr), kInvalidArgument);
  EXPECT_EQ(b->lpVtbl->seek(b, -1, kIBSeekSet, nullptr), kInvalidArgument);
  // The refused calls above did not move the position, so this would go from 0 to -1.
  EXPECT_EQ(b->lpVtbl->seek(b, -1, kIBSeekCur, nullptr), kInvalidArgument);
  // Leaves 0, so that the next relative seek has to add 10 to INT64_MAX, which an int64 cannot
  // hold.
  ASSERT_EQ(b->lpVtbl->seek(b, 10, kIBSeekSet, nullptr), kResultOk);
  EXPECT_EQ(b->lpVtbl->seek(b, INT64_MAX, kIBSeekCur, nullptr), kInvalidArgument);  // overflow
  EXPECT_EQ(b->lpVtbl->tell(b, nullptr), kInvalidArgument);
  // The function comes from a real table but gets a null object, so each of these functions has to
  // check its first argument before touching the stream.
  EXPECT_EQ(b->lpVtbl->read(nullptr, buf, 1, &n), kInvalidArgument);
  EXPECT_EQ(b->lpVtbl->addRef(nullptr), 0u);
  EXPECT_EQ(b->lpVtbl->release(nullptr), 0u);

  // Position may be anywhere, but a write that could not be held is refused unchanged.
  ASSERT_EQ(b->lpVtbl->seek(b, INT64_MAX - 2, kIBSeekSet, nullptr), kResultOk);
  // The end of the write, INT64_MAX - 2 + 4, cannot be represented. The check comes before any
  // allocation, which is why the data pointer is still null below.
  EXPECT_EQ(b->lpVtbl->write(b, buf, 4, &n), kOutOfMemory);
  EXPECT_EQ(s->size, 0);
  EXPECT_EQ(s->data, nullptr);

  Stream fixed(coreMemStreamNew(0));
  int64 pos = 0;
  EXPECT_EQ(io(fixed)->lpVtbl->seek(io(fixed), 0, kIBSeekSet, &pos), kNotImplemented);
  // On a stream without seeking, the refusal comes before the check of the origin: 3 gives
  // kNotImplemented here but kInvalidArgument above.
  EXPECT_EQ(io(fixed)->lpVtbl->seek(io(fixed), 0, 3, &pos), kNotImplemented);
  EXPECT_EQ(io(fixed)->lpVtbl->tell(io(fixed), &pos), kNotImplemented);
}

TEST(MemoryStream, InterfacesAndReferences) {
  Stream s(coreMemStreamNew(1));
  IBStream* b = io(s);
  void* obj = nullptr;
  EXPECT_EQ(b->lpVtbl->queryInterface(b, IBStream_iid, &obj), kResultOk);
  EXPECT_EQ(obj, b);
  EXPECT_EQ(b->lpVtbl->queryInterface(b, FUnknown_iid, &obj), kResultOk);
  EXPECT_EQ(b->lpVtbl->queryInterface(b, IComponent_iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(b->lpVtbl->queryInterface(b, IBStream_iid, nullptr), kInvalidArgument);
  // One reference from creation and one for each of the two successful queries. The refused
  // IComponent query added none and cleared the pointer.
  EXPECT_EQ(s->refCount, 3u);
  EXPECT_EQ(b->lpVtbl->release(b), 2u);
  EXPECT_EQ(b->lpVtbl->addRef(b), 3u);
  EXPECT_EQ(b->lpVtbl->release(b), 2u);
  // The count ends at 1, the reference that belongs to the Stream and that its deleter gives back.
  EXPECT_EQ(b->lpVtbl->release(b), 1u);
}

TEST(Accessors, NeutralAnswersForMissingPieces) {
  // Value initialisation makes every slot null. Together with a null object and a null table this
  // covers the three stages at which a call through the interface can find nothing.
  IParameterChangesVtbl emptyChanges{};
  IParameterChanges noSlots{&emptyChanges};
  IParameterChanges noTable{nullptr};
  for (IParameterChanges* c : {static_cast<IParameterChanges*>(nullptr), &noTable, &noSlots}) {
    EXPECT_EQ(getParameterChangeCount(c), 0);
    EXPECT_EQ(getParameterData(c, 0), nullptr);
  }
  IParamValueQueueVtbl emptyQueue{};
  IParamValueQueue queue{&emptyQueue};
  int32 offset = 7;
  double value = 0.5;
  for (IParamValueQueue* q : {static_cast<IParamValueQueue*>(nullptr), &queue}) {
    EXPECT_EQ(getParameterId(q), 0u);
    EXPECT_EQ(getPointCount(q), 0);
    EXPECT_EQ(getPoint(q, 0, &offset, &value), kResultFalse);
  }
  IEventListVtbl emptyList{};
  IEventList list{&emptyList};
  Event e{};
  for (IEventList* l : {static_cast<IEventList*>(nullptr), &list}) {
    EXPECT_EQ(getEventCount(l), 0);
    EXPECT_EQ(getEvent(l, 0, &e), kResultFalse);
    addOutputNote(l, 0, 0, 60, 100, 1);  // nothing to add to, nothing happens
  }
  // Counting and fetching can disagree: this list reports one event and still fails to hand it
  // out. Code that loops over events has to look at each result of getEvent.
  testhost::EventList nullGet(true);
  nullGet.noteOn(0, 0, 60, 1);
  EXPECT_EQ(getEventCount(nullGet.get()), 1);
  EXPECT_EQ(getEvent(nullGet.get(), 0, &e), kResultFalse);
  testhost::EventList good;
  good.noteOn(0, 0, 60, 1);
  EXPECT_EQ(getEvent(good.get(), 0, nullptr), kResultFalse);
  EXPECT_EQ(getEvent(good.get(), 0, &e), kResultOk);
  EXPECT_EQ(getEventType(&e), kNoteOnEvent);
  EXPECT_EQ(getNoteOnEvent(&e)->pitch, 60);

  EXPECT_EQ(componentHandler_beginEdit(nullptr, 1), kResultFalse);
  EXPECT_EQ(componentHandler_performEdit(nullptr, 1, 0.5), kResultFalse);
  EXPECT_EQ(componentHandler_endEdit(nullptr, 1), kResultFalse);
  componentHandler_latencyChanged(nullptr);
  // Without a handler the edit calls answer kResultFalse, but the dirty call answers
  // kNotImplemented, the same as for a handler that lacks the second interface.
  EXPECT_EQ(componentHandler_setDirty(nullptr), kNotImplemented);
  funknown_addRef(nullptr);
  funknown_release(nullptr);
  EXPECT_EQ(editor_invalid_argument(), kInvalidArgument);
}

TEST(Accessors, PointValueIsWrittenOnlyOnSuccess) {
  testhost::ParameterChanges changes;
  // q refers to the queue held by changes, so switching on failPoints further down also affects
  // the queue pointer already fetched.
  testhost::ParamValueQueue& q = changes.queue(42).point(12, 0.75);
  ASSERT_EQ(getParameterChangeCount(changes.get()), 1);
  IParamValueQueue* queue = getParameterData(changes.get(), 0);
  ASSERT_EQ(queue, q.get());
  EXPECT_EQ(getParameterId(queue), 42u);
  EXPECT_EQ(getPointCount(queue), 1);
  int32 offset = 0;
  double value = -1;
  EXPECT_EQ(getPoint(queue, 0, &offset, &value), kResultOk);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(value, 0.75);
  q.failPoints = true;
  // Replaces the 0.75 read before, so a write during the failing call would show.
  value = -1;
  EXPECT_EQ(getPoint(queue, 0, &offset, &value), kResultFalse);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(getPoint(queue, 0, nullptr, &value), kResultFalse);
  EXPECT_EQ(getPoint(queue, 0, &offset, nullptr), kResultFalse);
}

TEST(Accessors, OutputNotes) {
  testhost::EventList out;
  // After the list come sample offset, channel, pitch, velocity and an on/off flag. The velocity
  // ends 127 and 0 arrive as 1.0 and 0.0.
  addOutputNote(out.get(), 21, 3, 64, 127, 1);
  addOutputNote(out.get(), 30, 15, 65, 0, 0);
  ASSERT_EQ(out.events.size(), 2u);
  const Event& on = out.events[0];
  EXPECT_EQ(on.type, kNoteOnEvent);
  EXPECT_EQ(on.busIndex, 0);
  EXPECT_EQ(on.sampleOffset, 21);
  EXPECT_EQ(on.ppqPosition, 0);
  EXPECT_EQ(on.flags, 0);
  EXPECT_EQ(on.noteOn.channel, 3);
  EXPECT_EQ(on.noteOn.pitch, 64);
  EXPECT_EQ(on.noteOn.velocity, 1.0f);
  EXPECT_EQ(on.noteOn.length, 0);
  EXPECT_EQ(on.noteOn.tuning, 0.0f);
  // In VST 3 a note id of -1 means that none is given, so the host pairs note on and note off by
  // channel and pitch.
  EXPECT_EQ(on.noteOn.noteId, -1);
  const Event& off = out.events[1];
  EXPECT_EQ(off.type, kNoteOffEvent);
  EXPECT_EQ(off.noteOff.channel, 15);
  EXPECT_EQ(off.noteOff.velocity, 0.0f);
  EXPECT_EQ(off.noteOff.noteId, -1);
}

TEST(HandlerCalls, ForwardAndCount) {
  // The handler made with false has no IComponentHandler2, which setDirty needs.
  testhost::RecordingHandler with, without(false);
  EXPECT_EQ(componentHandler_beginEdit(with.get(), 5), kResultOk);
  EXPECT_EQ(componentHandler_performEdit(with.get(), 5, 0.25), kResultOk);
  EXPECT_EQ(componentHandler_endEdit(with.get(), 5), kResultOk);
  componentHandler_latencyChanged(with.get());
  EXPECT_EQ(componentHandler_setDirty(with.get()), kResultOk);
  // The handler's own answer is passed on unchanged instead of being turned into kNotImplemented.
  with.dirtyResult = kResultFalse;
  EXPECT_EQ(componentHandler_setDirty(with.get()), kResultFalse);
  const auto calls = with.calls();
  // Three edit calls, one restart for the latency and two setDirty calls; the refused one is
  // recorded as well.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1].method, "performEdit");
  EXPECT_EQ(calls[1].value, 0.25);
  EXPECT_EQ(calls[3].flags, kLatencyChanged);
  EXPECT_EQ(calls[4].method, "setDirty");
  EXPECT_EQ(calls[4].flags, 1);
  EXPECT_EQ(with.refs(), 1);  // the IComponentHandler2 reference was given back

  EXPECT_EQ(componentHandler_setDirty(without.get()), kNotImplemented);
  EXPECT_TRUE(without.calls().empty());
  EXPECT_EQ(without.refs(), 1);
}

}  // namespace
