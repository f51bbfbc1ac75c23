/*
 * Supplies the host-side objects a test hands to a plug-in (a stream, an edit handler, parameter
 * changes, an event list), together with process buffers and a wrapper for one plug-in instance.
 * Each interface object holds a face: the C interface first, then a pointer back to the C++
 * object. Static functions in an Access struct fill the vtable and follow that pointer to the
 * fields that the test sets and reads. No object frees itself when its count drops, so it must
 * outlive the plug-in's use of it.
 */
#include "host/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "framework/text/text.h"

using namespace vst3;

namespace testhost {

namespace {

// Face must have its interface as the first member, since the cast takes the interface's address
// for the face's own.
template <class Face>
auto* selfOf(void* face) {
  return reinterpret_cast<Face*>(face)->self;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MemoryStream

struct MemoryStreamAccess {
  static MemoryStream* of(IBStream* s) { return selfOf<MemoryStream::Face>(s); }
  static tresult query(IBStream* s, const TUID iid, void** obj) {
    if (IIDEqual(iid, IBStream_iid) || IIDEqual(iid, FUnknown_iid)) {
      of(s)->refs_++;
      *obj = s;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  static uint32 addRef(IBStream* s) { return static_cast<uint32>(++of(s)->refs_); }
  // Only reports the new count. Nothing is freed at zero; Instance, for one, keeps its streams on
  // the stack.
  static uint32 release(IBStream* s) { return static_cast<uint32>(--of(s)->refs_); }
  static tresult read(IBStream* s, void* buffer, int32 count, int32* done) {
    MemoryStream* m = of(s);
    // Counted before the forced failure is looked at, so failed reads show up in the number too.
    m->reads++;
    if (m->readResult != kResultOk) return m->readResult;
    // A seek may leave pos past the end, so what is left is clamped to zero. With 10 bytes and pos
    // 8, a count of 4 reads 2; with pos 12 it reads 0. Both answer kResultOk, so the caller has to
    // look at done to notice a short read.
    const std::int64_t left = std::max<std::int64_t>(0, static_cast<std::int64_t>(m->bytes.size()) - m->pos);
    const int32 n = static_cast<int32>(std::min<std::int64_t>(std::max(count, 0), left));
    if (n > 0) std::memcpy(buffer, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    if (done) *done = n;
    return kResultOk;
  }
  static tresult write(IBStream* s, void* buffer, int32 count, int32* done) {
    MemoryStream* m = of(s);
    m->writes++;
    int32 n = std::max(count, 0);
    // A writeLimit of zero or more caps each call, not the total. With a limit of 3, a count of 8
    // stores 3 bytes, reports 3 through done and still answers kResultOk. A negative limit means
    // no cap.
    if (m->writeLimit >= 0) n = std::min(n, m->writeLimit);
    // Grows only when the write passes the end, so overwriting in the middle keeps the bytes after
    // it. Following a seek past the end, resize fills the gap with zeros: 4 bytes, pos 6 and n 2
    // give 8 bytes, of which 4 and 5 are zero.
    if (static_cast<std::size_t>(m->pos) + static_cast<std::size_t>(n) > m->bytes.size()) {
      m->bytes.resize(static_cast<std::size_t>(m->pos) + static_cast<std::size_t>(n));
    }
    if (n > 0) std::memcpy(m->bytes.data() + m->pos, buffer, static_cast<std::size_t>(n));
    m->pos += n;
    if (done) *done = n;
    return kResultOk;
  }
  static tresult seek(IBStream* s, int64 pos, int32 mode, int64* result) {
    MemoryStream* m = of(s);
    m->seeks++;
    if (m->failSeek) return kResultFalse;
    const std::int64_t base = mode == kIBSeekSet   ? 0
                              : mode == kIBSeekCur ? m->pos
                                                   : static_cast<std::int64_t>(m->bytes.size());
    // An unknown mode was given the end as its base above and is refused only here. A target past
    // the end is accepted, a negative one is not: at pos 5, kIBSeekCur with -6 fails and pos stays
    // 5.
    if (mode < 0 || mode > 2 || base + pos < 0) return kInvalidArgument;
    m->pos = base + pos;
    if (result) *result = m->pos;
    return kResultOk;
  }
  static tresult tell(IBStream* s, int64* pos) {
    MemoryStream* m = of(s);
    // failSeek covers tell as well, so a plug-in cannot learn the position or the size by either
    // call.
    if (m->failSeek) return kResultFalse;
    *pos = m->pos;
    return kResultOk;
  }
  static constexpr IBStreamVtbl vtbl = {query, addRef, release, read, write, seek, tell};
};

MemoryStream::MemoryStream() : iface_{{&MemoryStreamAccess::vtbl}, this} {}
MemoryStream::MemoryStream(std::vector<std::uint8_t> b)
    : bytes(std::move(b)), iface_{{&MemoryStreamAccess::vtbl}, this} {}

// ---------------------------------------------------------------------------------------------
// RecordingHandler

struct HandlerAccess {
  static RecordingHandler* of(IComponentHandler* h) { return selfOf<RecordingHandler::Face>(h); }
  static RecordingHandler* of2(IComponentHandler2* h) { return selfOf<RecordingHandler::Face2>(h); }
  // Both faces lead here, so each interface can be reached from the other, and FUnknown gives the
  // first face whichever was asked. With withHandler2_ false the second interface is reported as
  // missing.
  static tresult query(RecordingHandler* r, const TUID iid, void** obj) {
    if (IIDEqual(iid, FUnknown_iid) || IIDEqual(iid, IComponentHandler_iid)) {
      *obj = &r->face_.base;
    } else if (r->withHandler2_ && IIDEqual(iid, IComponentHandler2_iid)) {
      *obj = &r->face2_.base;
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    r->refs_++;
    return kResultOk;
  }
  static tresult q1(IComponentHandler* h, const TUID iid, void** obj) { return query(of(h), iid, obj); }
  // Both faces count on the same refs_, so a reference taken through one may be dropped through
  // the other.
  static uint32 a1(IComponentHandler* h) { return static_cast<uint32>(++of(h)->refs_); }
  static uint32 r1(IComponentHandler* h) { return static_cast<uint32>(--of(h)->refs_); }
  static tresult begin(IComponentHandler* h, ParamID id) {
    // A Call lists name, parameter id, value and flags, in that order; parts that a callback has
    // no use for are zero.
    of(h)->record({"beginEdit", id, 0, 0});
    return kResultOk;
  }
  static tresult perform(IComponentHandler* h, ParamID id, ParamValue v) {
    of(h)->record({"performEdit", id, v, 0});
    return kResultOk;
  }
  static tresult end(IComponentHandler* h, ParamID id) {
    of(h)->record({"endEdit", id, 0, 0});
    return kResultOk;
  }
  static tresult restart(IComponentHandler* h, int32 flags) {
    of(h)->record({"restartComponent", 0, 0, flags});
    return kResultOk;
  }
  static tresult q2(IComponentHandler2* h, const TUID iid, void** obj) { return query(of2(h), iid, obj); }
  static uint32 a2(IComponentHandler2* h) { return static_cast<uint32>(++of2(h)->refs_); }
  static uint32 r2(IComponentHandler2* h) { return static_cast<uint32>(--of2(h)->refs_); }
  static tresult dirty(IComponentHandler2* h, TBool state) {
    of2(h)->record({"setDirty", 0, 0, state});
    // The call is recorded whatever the answer, so a test can have the host refuse and still see
    // that it was asked.
    return of2(h)->dirtyResult;
  }
  // Fills the last two slots of vtbl2, whose functions share this signature.
  static tresult other(IComponentHandler2*) { return kNotImplemented; }
  static tresult open(IComponentHandler2*, FIDString) { return kNotImplemented; }
  static constexpr IComponentHandlerVtbl vtbl = {q1, a1, r1, begin, perform, end, restart};
  static constexpr IComponentHandler2Vtbl vtbl2 = {q2, a2, r2, dirty, open, other, other};
};

RecordingHandler::RecordingHandler(bool withHandler2)
    : face_{{&HandlerAccess::vtbl}, this}, face2_{{&HandlerAccess::vtbl2}, this}, withHandler2_(withHandler2) {}

void RecordingHandler::record(Call c) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(c));
}

std::vector<RecordingHandler::Call> RecordingHandler::calls() const {
  // The copy is made under the lock, so a caller can go through it while another thread records
  // further calls.
  std::lock_guard lock(mu_);
  return calls_;
}

void RecordingHandler::clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

// ---------------------------------------------------------------------------------------------
// Parameter changes

struct QueueAccess {
  static ParamValueQueue* of(IParamValueQueue* q) { return selfOf<ParamValueQueue::Face>(q); }
  static tresult query(IParamValueQueue*, const TUID, void** obj) {
    *obj = nullptr;
    return kNoInterface;
  }
  // Serves as both addRef and release. The constant 1 shows that references do not govern the
  // queue's life; its C++ owner does.
  static uint32 ref(IParamValueQueue*) { return 1; }
  static ParamID id(IParamValueQueue* q) { return of(q)->id; }
  static int32 count(IParamValueQueue* q) { return static_cast<int32>(of(q)->points.size()); }
  static tresult point(IParamValueQueue* q, int32 index, int32* offset, ParamValue* value) {
    ParamValueQueue* p = of(q);
    if (index < 0 || static_cast<std::size_t>(index) >= p->points.size()) return kInvalidArgument;
    // A failing host may still scribble on the offset cell; the value must stay untouched.
    *offset = p->points[static_cast<std::size_t>(index)].first;
    if (p->failPoints) return kResultFalse;
    *value = p->points[static_cast<std::size_t>(index)].second;
    return kResultOk;
  }
  // A plug-in cannot add points through the interface; the test fills the queue with
  // ParamValueQueue::point.
  static tresult add(IParamValueQueue*, int32, ParamValue, int32*) { return kResultFalse; }
  static constexpr IParamValueQueueVtbl vtbl = {query, ref, ref, id, count, point, add};
};

ParamValueQueue::ParamValueQueue(ParamID i) : id(i), face_{{&QueueAccess::vtbl}, this} {}

ParamValueQueue& ParamValueQueue::point(std::int32_t offset, double value) {
  // Points stay in call order, neither sorted nor merged, so a test can also build a queue whose
  // offsets repeat or run backwards.
  points.emplace_back(offset, value);
  return *this;
}

struct ChangesAccess {
  static ParameterChanges* of(IParameterChanges* c) { return selfOf<ParameterChanges::Face>(c); }
  static tresult query(IParameterChanges*, const TUID, void** obj) {
    *obj = nullptr;
    return kNoInterface;
  }
  static uint32 ref(IParameterChanges*) { return 1; }
  static int32 count(IParameterChanges* c) { return static_cast<int32>(of(c)->queues.size()); }
  static IParamValueQueue* data(IParameterChanges* c, int32 index) {
    ParameterChanges* p = of(c);
    if (index < 0 || static_cast<std::size_t>(index) >= p->queues.size()) return nullptr;
    ParamValueQueue* q = p->queues[static_cast<std::size_t>(index)].get();
    // An empty entry in queues is still included in count but comes out as null here, which lets a
    // test present a queue that cannot be fetched.
    return q ? q->get() : nullptr;
  }
  static IParamValueQueue* add(IParameterChanges*, const ParamID*, int32*) { return nullptr; }
  static constexpr IParameterChangesVtbl vtbl = {query, ref, ref, count, data, add};
};

ParameterChanges::ParameterChanges() : face_{{&ChangesAccess::vtbl}, this} {}

ParamValueQueue& ParameterChanges::queue(ParamID id) {
  // Each queue has its own heap allocation, so the returned reference and the face's back pointer
  // stay valid when the vector grows. Asking twice for one id adds a second queue; it does not
  // find the first.
  queues.push_back(std::make_unique<ParamValueQueue>(id));
  return *queues.back();
}

// ---------------------------------------------------------------------------------------------
// Events

struct EventsAccess {
  static EventList* of(IEventList* l) { return selfOf<EventList::Face>(l); }
  static tresult query(IEventList*, const TUID, void** obj) {
    *obj = nullptr;
    return kNoInterface;
  }
  static uint32 ref(IEventList*) { return 1; }
  static int32 count(IEventList* l) { return static_cast<int32>(of(l)->events.size()); }
  static tresult get(IEventList* l, int32 index, Event* e) {
    EventList* p = of(l);
    if (index < 0 || static_cast<std::size_t>(index) >= p->events.size()) return kInvalidArgument;
    *e = p->events[static_cast<std::size_t>(index)];
    return kResultOk;
  }
  // Unlike the parameter objects, this list accepts additions from the plug-in, so it can also
  // collect output events.
  static tresult add(IEventList* l, Event* e) {
    of(l)->events.push_back(*e);
    return kResultOk;
  }
  static constexpr IEventListVtbl vtbl = {query, ref, ref, count, get, add};
  // The same table with the get slot null, for a list that reports its events but has no function
  // to fetch them.
  static constexpr IEventListVtbl nullGet = {query, ref, ref, count, nullptr, add};
};

EventList::EventList(bool nullGetEvent) : face_{{nullGetEvent ? &EventsAccess::nullGet : &EventsAccess::vtbl}, this} {}

EventList& EventList::add(const Event& e) {
  events.push_back(e);
  return *this;
}

EventList& EventList::noteOn(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float velocity) {
  Event e{};
  e.sampleOffset = offset;
  e.type = kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  // In VST3 a noteId of -1 means that the host gives none, so channel and pitch identify the note.
  // noteOff does the same, and the two can still be paired.
  e.noteOn.noteId = -1;
  return add(e);
}

EventList& EventList::noteOff(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float velocity) {
  Event e{};
  e.sampleOffset = offset;
  e.type = kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = velocity;
  e.noteOff.noteId = -1;
  return add(e);
}

// ---------------------------------------------------------------------------------------------
// Process data

ProcessBlock::ProcessBlock(std::int32_t maxSamples, std::int32_t inChannels, std::int32_t outChannels)
    : in(static_cast<std::size_t>(inChannels), std::vector<float>(static_cast<std::size_t>(maxSamples))),
      out(static_cast<std::size_t>(outChannels), std::vector<float>(static_cast<std::size_t>(maxSamples))) {
  // The buses point into these pointer lists, and the lists into the channel vectors. Resizing any
  // of them later would leave the process data with stale addresses.
  for (auto& c : in) inPtrs.push_back(c.data());
  for (auto& c : out) outPtrs.push_back(c.data());
  inBus.numChannels = inChannels;
  inBus.channelBuffers32 = inPtrs.data();
  outBus.numChannels = outChannels;
  outBus.channelBuffers32 = outPtrs.data();
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = maxSamples;
  // This counts buses, not channels. There is one each way even with inChannels 0; that bus then
  // has no channels.
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
}

// Giving the output a value of its own lets a test tell samples the plug-in wrote from those it
// left alone.
void ProcessBlock::fill(float input, float output) {
  for (auto& c : in) std::fill(c.begin(), c.end(), input);
  for (auto& c : out) std::fill(c.begin(), c.end(), output);
}

void ProcessBlock::transport(std::int64_t projectTime, double ppq, double bpm, double sampleRate) {
  // Starts from an empty context, so nothing carries over from an earlier call.
  context = ProcessContext{};
  context.state = kPlaying | kTempoValid | kProjectTimeMusicValid | kContTimeValid | kBarPositionValid;
  context.sampleRate = sampleRate;
  context.projectTimeSamples = projectTime;
  // The continuous clock runs 1000 samples ahead of the project time, so the two can be told
  // apart: a projectTime of 48000 gives 49000.
  context.continousTimeSamples = projectTime + 1000;
  context.projectTimeMusic = ppq;
  context.barPositionMusic = 4;
  context.tempo = bpm;
  data.processContext = &context;
}

// ---------------------------------------------------------------------------------------------
// Instance

Instance::Instance(IPluginFactory* factory, const std::vector<int8>& cid) {
  void* obj = nullptr;
  const tresult r = factory->lpVtbl->createInstance(factory, reinterpret_cast<const char*>(cid.data()),
                                                    reinterpret_cast<const char*>(IComponent_iid), &obj);
  EXPECT_EQ(r, kResultOk);
  component = static_cast<IComponent*>(obj);
  // The failed expectation above has already been recorded; without a component there is nothing
  // to query.
  if (component == nullptr) return;
  void* p = nullptr;
  // Processor and controller are both asked of the component, so this wrapper suits a plug-in that
  // implements all three in one object. Each successful query adds a reference, which the
  // destructor gives back.
  EXPECT_EQ(component->lpVtbl->queryInterface(component, IAudioProcessor_iid, &p), kResultOk);
  processor = static_cast<IAudioProcessor*>(p);
  void* c = nullptr;
  EXPECT_EQ(component->lpVtbl->queryInterface(component, IEditController_iid, &c), kResultOk);
  controller = static_cast<IEditController*>(c);
}

Instance::~Instance() {
  // The queried references go first. terminate then runs while the component's own reference still
  // keeps the object alive.
  if (controller) controller->lpVtbl->release(controller);
  if (processor) processor->lpVtbl->release(processor);
  if (component) {
    component->lpVtbl->terminate(component);
    component->lpVtbl->release(component);
  }
}

void Instance::start(double sampleRate, std::int32_t maxBlock) {
  // The order is the VST3 one: initialize, set up while inactive, activate, then start processing.
  // ASSERT_EQ leaves start at the first failure, so no later step runs on a component that is not
  // ready, but the calling test goes on.
  ASSERT_EQ(component->lpVtbl->initialize(component, nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
  ASSERT_EQ(processor->lpVtbl->setupProcessing(processor, &setup), kResultOk);
  ASSERT_EQ(component->lpVtbl->setActive(component, 1), kResultOk);
  ASSERT_EQ(processor->lpVtbl->setProcessing(processor, 1), kResultOk);
}

void Instance::stop() {
  // Undoes the last two steps of start in reverse. EXPECT_EQ lets setActive run even if
  // setProcessing fails. The component stays initialized until the destructor calls terminate.
  EXPECT_EQ(processor->lpVtbl->setProcessing(processor, 0), kResultOk);
  EXPECT_EQ(component->lpVtbl->setActive(component, 0), kResultOk);
}

std::vector<std::uint8_t> Instance::componentState() {
  MemoryStream stream;
  EXPECT_EQ(component->lpVtbl->getState(component, stream.get()), kResultOk);
  return stream.bytes;
}

tresult Instance::setComponentState(const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream(bytes);
  // The result goes back unchecked, unlike in componentState, so a test can pass damaged bytes and
  // judge the answer itself.
  return component->lpVtbl->setState(component, stream.get());
}

std::vector<std::uint8_t> Instance::controllerState() {
  MemoryStream stream;
  EXPECT_EQ(controller->lpVtbl->getState(controller, stream.get()), kResultOk);
  return stream.bytes;
}

tresult Instance::setControllerState(const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream(bytes);
  return controller->lpVtbl->setState(controller, stream.get());
}

std::uint32_t RefCount(FUnknown* face) {
  // The interface has no call that only reads the count, so a reference is added and dropped
  // again: with 2 held, addRef makes it 3 and release answers 2.
  face->lpVtbl->addRef(face);
  return face->lpVtbl->release(face);
}

// Widens byte by byte, which is right for ASCII alone: a two-byte UTF-8 character would turn into
// two code units.
std::u16string ToU16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string FromU16(const TChar* s) { return norvel::text::UTF16ToUTF8(s); }

}  // namespace testhost
