// Small C helpers through which the core reads the host's per-block structures and calls the
// host's component handler and streams. Each tolerates a null object, table or slot and then
// gives a neutral answer, so a partly filled host structure reads as empty instead of crashing.
#pragma once

#include <cstdint>

#include "vst3/vst3.h"

extern "C" {

// Process data
std::int32_t getParameterChangeCount(vst3::IParameterChanges* changes);
vst3::IParamValueQueue* getParameterData(vst3::IParameterChanges* changes, std::int32_t index);
vst3::ParamID getParameterId(vst3::IParamValueQueue* queue);
std::int32_t getPointCount(vst3::IParamValueQueue* queue);
// The value cell is written only when the host answers kResultOk.
vst3::tresult getPoint(vst3::IParamValueQueue* queue, std::int32_t index, std::int32_t* sampleOffset, double* value);
std::int32_t getEventCount(vst3::IEventList* list);
vst3::tresult getEvent(vst3::IEventList* list, std::int32_t index, vst3::Event* event);
std::uint16_t getEventType(const vst3::Event* event);
const vst3::NoteOnEvent* getNoteOnEvent(const vst3::Event* event);
const vst3::NoteOffEvent* getNoteOffEvent(const vst3::Event* event);
float** getChannelBuffers32(const vst3::AudioBusBuffers* busBuffers);
void addOutputNote(vst3::IEventList* list, std::int32_t sampleOffset, std::int32_t channel, std::int32_t pitch,
                   std::int32_t velocity, std::int32_t isNoteOn);

// Component handler
vst3::tresult componentHandler_beginEdit(vst3::IComponentHandler* handler, vst3::ParamID id);
vst3::tresult componentHandler_performEdit(vst3::IComponentHandler* handler, vst3::ParamID id, double value);
vst3::tresult componentHandler_endEdit(vst3::IComponentHandler* handler, vst3::ParamID id);
void componentHandler_latencyChanged(vst3::IComponentHandler* handler);
void componentHandler_valuesChanged(vst3::IComponentHandler* handler);
// setDirty(true) through IComponentHandler2; kNotImplemented when the host has none.
vst3::tresult componentHandler_setDirty(vst3::IComponentHandler* handler);
void funknown_addRef(vst3::FUnknown* obj);
void funknown_release(vst3::FUnknown* obj);

// Host streams (not checked for null: the stream wrapper does that)
vst3::tresult stream_read(vst3::IBStream* s, void* buffer, std::int32_t count, std::int32_t* read);
vst3::tresult stream_write(vst3::IBStream* s, void* buffer, std::int32_t count, std::int32_t* written);
vst3::tresult stream_seek(vst3::IBStream* s, std::int64_t pos, std::int32_t mode, std::int64_t* result);
vst3::tresult stream_tell(vst3::IBStream* s, std::int64_t* pos);

vst3::tresult editor_invalid_argument();

// An in-memory IBStream.
struct CoreMemoryStream {
  const vst3::IBStreamVtbl* lpVtbl;
  std::uint8_t* data;
  std::int64_t size;      // the highest position ever written
  std::int64_t capacity;  // allocated bytes of data
  std::int64_t pos;       // may lie beyond size after a seek
  std::uint32_t refCount;
  std::int32_t seekable;
};

// A new empty stream with one reference, or null when memory is short.
CoreMemoryStream* coreMemStreamNew(std::int32_t seekable);
std::uint32_t coreMemStreamRelease(vst3::IBStream* stream);
vst3::tresult coreMemStreamWrite(vst3::IBStream* stream, void* buffer, std::int32_t count, std::int32_t* written);

}  // extern "C"
