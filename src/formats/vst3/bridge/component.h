// The C component object: one allocation per instance with one face per interface, all sharing
// one reference count. Every method forwards to the core with the instance's handle.
#pragma once

#include <atomic>
#include <cstdint>

#include "formats/vst3/entry.h"
#include "vst3/vst3.h"

struct Component;

struct AudioProcessorInterface {
  const vst3::IAudioProcessorVtbl* lpVtbl;
  Component* component;
};

struct EditControllerInterface {
  const vst3::IEditControllerVtbl* lpVtbl;
  Component* component;
};

struct MIDIMappingInterface {
  const vst3::IMidiMappingVtbl* lpVtbl;
  Component* component;
};

struct ProgramInfoInterface {
  const vst3::IUnitInfoVtbl* lpVtbl;
  vst3::IComponent* owner;
  CoreHandle componentID;
};

struct Component {
  const vst3::IComponentVtbl* lpVtbl;  // the IComponent face: the object's identity
  AudioProcessorInterface audioProcessor;
  EditControllerInterface editController;
  MIDIMappingInterface midiMapping;
  ProgramInfoInterface programs;
  std::atomic<std::int32_t> refCount;
  CoreHandle coreComponent;
};

extern "C" {

// The core's createComponent (CoreBridgeCalls): a new object for `handle` holding one reference,
// or null when memory is short.
vst3::IComponent* createComponent(CoreHandle handle);

// The IUnitInfo face of a component.
void initProgramInfo(ProgramInfoInterface* face, vst3::IComponent* owner, CoreHandle handle);

}  // extern "C"
