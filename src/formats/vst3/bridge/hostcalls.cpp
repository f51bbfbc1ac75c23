/*
 * Carries calls between the core and the host's C interfaces, and implements an in-memory stream
 * behind the same IBStream table. The process-data and handler calls test the object, its table
 * and the slot before jumping through it; otherwise they answer 0, null or a failure code, or do
 * nothing. The stream_ functions and the event accessors go straight through, so their callers
 * must pass valid pointers. The memory stream keeps one position for both reading and writing.
 * coreMemStreamNew hands it out with one reference, and giving back the last one frees buffer and
 * stream together.
 */
#include "formats/vst3/bridge/hostcalls.h"

#include <cstdlib>
#include <cstring>
#include <limits>

using namespace vst3;

extern "C" {

std::int32_t getParameterChangeCount(IParameterChanges* changes) {
  if (!changes || !changes->lpVtbl || !changes->lpVtbl->getParameterCount) return 0;
  return changes->lpVtbl->getParameterCount(changes);
}

IParamValueQueue* getParameterData(IParameterChanges* changes, std::int32_t index) {
  if (!changes || !changes->lpVtbl || !changes->lpVtbl->getParameterData) return nullptr;
  return changes->lpVtbl->getParameterData(changes, index);
}

ParamID getParameterId(IParamValueQueue* queue) {
  if (!queue || !queue->lpVtbl || !queue->lpVtbl->getParameterId) return 0;
  return queue->lpVtbl->getParameterId(queue);
}

std::int32_t getPointCount(IParamValueQueue* queue) {
  if (!queue || !queue->lpVtbl || !queue->lpVtbl->getPointCount) return 0;
  return queue->lpVtbl->getPointCount(queue);
}

tresult getPoint(IParamValueQueue* queue, std::int32_t index, std::int32_t* sampleOffset, double* value) {
  if (!queue || !queue->lpVtbl || !queue->lpVtbl->getPoint || !sampleOffset || !value) return kResultFalse;
  // The host writes into a local, so a failed call cannot disturb the caller's value. sampleOffset
  // has no such buffer: the host gets the caller's cell directly.
  double v = 0;
  const tresult result = queue->lpVtbl->getPoint(queue, index, sampleOffset, &v);
  if (result == kResultOk) *value = v;
  return result;
}

std::int32_t getEventCount(IEventList* list) {
  if (!list || !list->lpVtbl || !list->lpVtbl->getEventCount) return 0;
  return list->lpVtbl->getEventCount(list);
}

tresult getEvent(IEventList* list, std::int32_t index, Event* event) {
  if (!list || !list->lpVtbl || !list->lpVtbl->getEvent || !event) return kResultFalse;
  return list->lpVtbl->getEvent(list, index, event);
}

// These accessors return pointers into the caller's event and copy nothing, so the results last
// only as long as the event does. Check the type first: it tells which of the two note records was
// filled.
std::uint16_t getEventType(const Event* event) { return event->type; }
const NoteOnEvent* getNoteOnEvent(const Event* event) { return &event->noteOn; }
const NoteOffEvent* getNoteOffEvent(const Event* event) { return &event->noteOff; }
float** getChannelBuffers32(const AudioBusBuffers* busBuffers) { return busBuffers->channelBuffers32; }

// Builds one event on the stack and offers it to the host's list; the list's answer is dropped, so
// a full list loses the note silently. Velocity is scaled from 0..127 to 0..1: 127 becomes 1.0 and
// 64 about 0.504. Values outside that range are not clamped here.
void addOutputNote(IEventList* list, std::int32_t sampleOffset, std::int32_t channel, std::int32_t pitch,
                   std::int32_t velocity, std::int32_t isNoteOn) {
  if (!list || !list->lpVtbl || !list->lpVtbl->addEvent) return;
  Event e;
  // Clears the fields not set below too, so the host never reads leftover stack bytes.
  std::memset(&e, 0, sizeof e);
  e.busIndex = 0;
  e.sampleOffset = sampleOffset;
  e.ppqPosition = 0;
  e.flags = 0;
  if (isNoteOn != 0) {
    e.type = kNoteOnEvent;
    e.noteOn.channel = static_cast<int16>(channel);
    e.noteOn.pitch = static_cast<int16>(pitch);
    e.noteOn.tuning = 0;
    e.noteOn.velocity = static_cast<float>(velocity) / 127.0f;
    e.noteOn.length = 0;
    // In VST3 a noteId of -1 means that no ID is given, so the host pairs on and off by channel
    // and pitch.
    e.noteOn.noteId = -1;
  } else {
    e.type = kNoteOffEvent;
    e.noteOff.channel = static_cast<int16>(channel);
    e.noteOff.pitch = static_cast<int16>(pitch);
    e.noteOff.velocity = static_cast<float>(velocity) / 127.0f;
    e.noteOff.noteId = -1;
    e.noteOff.tuning = 0;
  }
  list->lpVtbl->addEvent(list, &e);
}

// VST3 expects each gesture as beginEdit, then performEdit for the values, then endEdit with the
// same ID. Nothing here tracks that order; the caller keeps it.
tresult componentHandler_beginEdit(IComponentHandler* handler, ParamID id) {
  if (!handler || !handler->lpVtbl || !handler->lpVtbl->beginEdit) return kResultFalse;
  return handler->lpVtbl->beginEdit(handler, id);
}

tresult componentHandler_performEdit(IComponentHandler* handler, ParamID id, double value) {
  if (!handler || !handler->lpVtbl || !handler->lpVtbl->performEdit) return kResultFalse;
  return handler->lpVtbl->performEdit(handler, id, value);
}

tresult componentHandler_endEdit(IComponentHandler* handler, ParamID id) {
  if (!handler || !handler->lpVtbl || !handler->lpVtbl->endEdit) return kResultFalse;
  return handler->lpVtbl->endEdit(handler, id);
}

void componentHandler_latencyChanged(IComponentHandler* handler) {
  if (!handler || !handler->lpVtbl || !handler->lpVtbl->restartComponent) return;
  handler->lpVtbl->restartComponent(handler, kLatencyChanged);
}

void componentHandler_valuesChanged(IComponentHandler* handler) {
  if (!handler || !handler->lpVtbl || !handler->lpVtbl->restartComponent) return;
  handler->lpVtbl->restartComponent(handler, kParamValuesChanged);
}

// Asks the handler for its second interface on each call and keeps nothing between calls. The
// query adds a reference, which is given back once setDirty has returned.
tresult componentHandler_setDirty(IComponentHandler* handler) {
  if (!handler || !handler->lpVtbl || !handler->lpVtbl->queryInterface) return kNotImplemented;
  void* obj = nullptr;
  if (handler->lpVtbl->queryInterface(handler, IComponentHandler2_iid, &obj) != kResultOk || obj == nullptr) {
    return kNotImplemented;
  }
  auto* handler2 = static_cast<IComponentHandler2*>(obj);
  // Stands as the answer if the host offers the interface but leaves its setDirty slot empty.
  tresult result = kNotImplemented;
  if (handler2->lpVtbl && handler2->lpVtbl->setDirty) result = handler2->lpVtbl->setDirty(handler2, 1);
  if (handler2->lpVtbl && handler2->lpVtbl->release) handler2->lpVtbl->release(handler2);
  return result;
}

void funknown_addRef(FUnknown* obj) {
  if (obj && obj->lpVtbl && obj->lpVtbl->addRef) obj->lpVtbl->addRef(obj);
}

void funknown_release(FUnknown* obj) {
  if (obj && obj->lpVtbl && obj->lpVtbl->release) obj->lpVtbl->release(obj);
}

tresult stream_read(IBStream* s, void* buffer, std::int32_t count, std::int32_t* read) {
  return s->lpVtbl->read(s, buffer, count, read);
}
tresult stream_write(IBStream* s, void* buffer, std::int32_t count, std::int32_t* written) {
  return s->lpVtbl->write(s, buffer, count, written);
}
tresult stream_seek(IBStream* s, std::int64_t pos, std::int32_t mode, std::int64_t* result) {
  return s->lpVtbl->seek(s, pos, mode, result);
}
tresult stream_tell(IBStream* s, std::int64_t* pos) { return s->lpVtbl->tell(s, pos); }

tresult editor_invalid_argument() { return kInvalidArgument; }

}  // extern "C"

// ----------------------------------------------------------------------------------------------
// Memory stream

namespace {

// Valid because lpVtbl is the first member of CoreMemoryStream, so both pointers hold the same
// address.
CoreMemoryStream* of(IBStream* s) { return reinterpret_cast<CoreMemoryStream*>(s); }

tresult coreMemStreamQueryInterface(IBStream* self, const TUID iid, void** obj) {
  if (self == nullptr || obj == nullptr) return kInvalidArgument;
  // A null identifier counts as an unknown one: the out-pointer is cleared and the answer is
  // kNoInterface.
  if (iid != nullptr && (IIDEqual(iid, IBStream_iid) || IIDEqual(iid, FUnknown_iid))) {
    of(self)->refCount++;
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 coreMemStreamAddRef(IBStream* self) {
  if (self == nullptr) return 0;
  return ++of(self)->refCount;
}

// Reading at or past the end is no error: it gives kResultOk with 0 bytes, so callers must look at
// the read count to notice the end.
tresult coreMemStreamRead(IBStream* self, void* buffer, std::int32_t count, std::int32_t* read) {
  if (self == nullptr) return kInvalidArgument;
  CoreMemoryStream* s = of(self);
  if (count < 0 || (buffer == nullptr && count != 0)) return kInvalidArgument;
  // The test keeps a position beyond the end from giving a negative length. With size 10 and
  // position 8, a request for 5 copies 2; at position 12 it copies none.
  const std::int64_t available = s->size > s->pos ? s->size - s->pos : 0;
  const std::int64_t n = count < available ? count : available;
  if (n > 0) std::memcpy(buffer, s->data + s->pos, static_cast<std::size_t>(n));
  s->pos += n;
  if (read) *read = static_cast<std::int32_t>(n);
  return kResultOk;
}

// Moves the position without touching data or size; only a later write makes the stream longer. A
// refused seek leaves the position where it was.
tresult coreMemStreamSeek(IBStream* self, std::int64_t offset, std::int32_t mode, std::int64_t* result) {
  if (self == nullptr) return kInvalidArgument;
  CoreMemoryStream* s = of(self);
  if (!s->seekable) return kNotImplemented;
  std::int64_t position;
  if (mode == kIBSeekSet) {
    if (offset < 0) return kInvalidArgument;
    position = offset;
  } else if (mode == kIBSeekCur || mode == kIBSeekEnd) {
    const std::int64_t base = mode == kIBSeekCur ? s->pos : s->size;
    // Rejects sums that overflow 64 bits as well as those before the start. With size 10, an
    // offset of -4 from the end gives 6, while -11 is refused.
    if (__builtin_add_overflow(base, offset, &position) || position < 0) return kInvalidArgument;
  } else {
    return kInvalidArgument;
  }
  s->pos = position;
  if (result) *result = position;
  return kResultOk;
}

tresult coreMemStreamTell(IBStream* self, std::int64_t* position) {
  if (self == nullptr || position == nullptr) return kInvalidArgument;
  if (!of(self)->seekable) return kNotImplemented;
  *position = of(self)->pos;
  return kResultOk;
}

// The release and write entries are the functions defined below with C linkage, so the core can
// call them directly as well as through the table.
const IBStreamVtbl memoryStreamVtbl = {
    .queryInterface = coreMemStreamQueryInterface,
    .addRef = coreMemStreamAddRef,
    .release = coreMemStreamRelease,
    .read = coreMemStreamRead,
    .write = coreMemStreamWrite,
    .seek = coreMemStreamSeek,
    .tell = coreMemStreamTell,
};

}  // namespace

extern "C" {

// calloc leaves data null and size, capacity and position 0; the first write that carries bytes
// allocates the buffer.
CoreMemoryStream* coreMemStreamNew(std::int32_t seekable) {
  auto* s = static_cast<CoreMemoryStream*>(std::calloc(1, sizeof(CoreMemoryStream)));
  if (s == nullptr) return nullptr;
  s->lpVtbl = &memoryStreamVtbl;
  s->refCount = 1;
  s->seekable = seekable;
  return s;
}

// The count is a plain integer, not an atomic, so references must not be added and released from
// several threads at once.
uint32 coreMemStreamRelease(IBStream* self) {
  if (self == nullptr) return 0;
  CoreMemoryStream* s = of(self);
  if (s->refCount == 1) {
    std::free(s->data);
    std::free(s);
    return 0;
  }
  return --s->refCount;
}

// Overwrites or extends at the current position, growing the buffer first when needed. Each
// failure returns before data, size, capacity or position change, so the stream stays usable as it
// was.
tresult coreMemStreamWrite(IBStream* self, void* buffer, std::int32_t count, std::int32_t* written) {
  if (self == nullptr) return kInvalidArgument;
  CoreMemoryStream* s = of(self);
  if (count < 0 || (buffer == nullptr && count != 0)) return kInvalidArgument;
  if (count > 0) {
    std::int64_t need;
    if (__builtin_add_overflow(s->pos, std::int64_t{count}, &need)) return kOutOfMemory;
    if (need > s->capacity) {
      // Capacity starts at 64 and doubles until the write fits, which keeps many small writes
      // cheap. A first write of 100 bytes goes from 64 to 128; needing 300 later goes through 256
      // to 512.
      std::int64_t candidate = s->data == nullptr ? 64 : s->capacity;
      while (candidate < need) {
        // Bounds the doubling, so candidate cannot overflow however far a seek has moved the
        // position.
        if (candidate > (std::int64_t{1} << 40)) return kOutOfMemory;
        candidate *= 2;
      }
      // Kept in a local because a failed realloc leaves the old block valid and still owned by the
      // stream.
      auto* grown = static_cast<std::uint8_t*>(std::realloc(s->data, static_cast<std::size_t>(candidate)));
      if (grown == nullptr) return kOutOfMemory;
      // realloc leaves the added bytes undefined. Clearing starts at size, so everything written
      // so far is kept.
      std::memset(grown + s->size, 0, static_cast<std::size_t>(candidate - s->size));
      s->data = grown;
      s->capacity = candidate;
    }
    // A write after a seek beyond the end leaves the gap zero: the grown part was zeroed, and a
    // gap inside the old capacity was never written.
    std::memcpy(s->data + s->pos, buffer, static_cast<std::size_t>(count));
    s->pos += count;
    // Size only grows: writing 3 bytes at position 2 of a 10-byte stream moves the position to 5
    // and leaves size at 10.
    if (s->pos > s->size) s->size = s->pos;
  }
  if (written) *written = count;
  return kResultOk;
}

}  // extern "C"
