// The IUnitInfo face: one root unit carrying the instance's factory-program list.
#include <cstring>

#include "formats/vst3/bridge/component.h"

using namespace vst3;

namespace {

// Valid only while the table pointer is the first member of ProgramInfoInterface.
ProgramInfoInterface* of(IUnitInfo* face) { return reinterpret_cast<ProgramInfoInterface*>(face); }

// The face has no count of its own: queries and references go to the owning component. The host
// thus sees one object whichever face it holds, and a reference on this face keeps the component
// alive.
tresult programs_queryInterface(IUnitInfo* self, const TUID iid, void** obj) {
  IComponent* owner = of(self)->owner;
  return owner->lpVtbl->queryInterface(owner, iid, obj);
}
uint32 programs_addRef(IUnitInfo* self) {
  IComponent* owner = of(self)->owner;
  return owner->lpVtbl->addRef(owner);
}
uint32 programs_release(IUnitInfo* self) {
  IComponent* owner = of(self)->owner;
  return owner->lpVtbl->release(owner);
}

int32 programs_getUnitCount(IUnitInfo*) { return 1; }

// The unit takes its name and list ID from the core's program list. The list is fetched first, so
// when the core fails, its code is returned and the host's record stays untouched.
tresult programs_getUnitInfo(IUnitInfo* self, int32 index, UnitInfo* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  ProgramListInfo list;
  const tresult result = CoreFactoryProgramListInfo(of(self)->componentID, &list);
  if (result != kResultOk) return result;
  std::memset(info, 0, sizeof *info);
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  // Copies the whole fixed-size array, so both name fields must have the same size.
  std::memcpy(info->name, list.name, sizeof info->name);
  info->programListId = list.id;
  return kResultOk;
}

int32 programs_getProgramListCount(IUnitInfo* self) { return CoreFactoryProgramListCount(of(self)->componentID); }

// Only index 0 can name a list, in keeping with the single root unit.
tresult programs_getProgramListInfo(IUnitInfo* self, int32 index, ProgramListInfo* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  return CoreFactoryProgramListInfo(of(self)->componentID, info);
}

// Only the out-pointer is checked here; the list ID and the program index go to the core
// unchecked.
tresult programs_getProgramName(IUnitInfo* self, ProgramListID listId, int32 index, TChar* name) {
  if (name == nullptr) return kInvalidArgument;
  return CoreFactoryProgramName(of(self)->componentID, listId, index, name);
}

// From here on the answers are fixed, since there are no program attributes, pitch names or units
// per bus to report. Out-parameters are left unwritten, so a caller must look at the result first.
tresult programs_getProgramInfo(IUnitInfo*, ProgramListID, int32, CString, TChar*) { return kResultFalse; }
tresult programs_hasProgramPitchNames(IUnitInfo*, ProgramListID, int32) { return kResultFalse; }
tresult programs_getProgramPitchName(IUnitInfo*, ProgramListID, int32, int16, TChar*) { return kResultFalse; }
UnitID programs_getSelectedUnit(IUnitInfo*) { return kRootUnitId; }
// Selecting the root changes nothing, as it is the selected unit at all times; other IDs are
// refused.
tresult programs_selectUnit(IUnitInfo*, UnitID id) { return id == kRootUnitId ? kResultOk : kInvalidArgument; }
tresult programs_getUnitByBus(IUnitInfo*, MediaType, BusDirection, int32, int32, UnitID*) { return kResultFalse; }
tresult programs_setUnitProgramData(IUnitInfo*, int32, int32, IBStream*) { return kNotImplemented; }

const IUnitInfoVtbl programsVtbl = {
    .queryInterface = programs_queryInterface,
    .addRef = programs_addRef,
    .release = programs_release,
    .getUnitCount = programs_getUnitCount,
    .getUnitInfo = programs_getUnitInfo,
    .getProgramListCount = programs_getProgramListCount,
    .getProgramListInfo = programs_getProgramListInfo,
    .getProgramName = programs_getProgramName,
    .getProgramInfo = programs_getProgramInfo,
    .hasProgramPitchNames = programs_hasProgramPitchNames,
    .getProgramPitchName = programs_getProgramPitchName,
    .getSelectedUnit = programs_getSelectedUnit,
    .selectUnit = programs_selectUnit,
    .getUnitByBus = programs_getUnitByBus,
    .setUnitProgramData = programs_setUnitProgramData,
};

}  // namespace

// Must run before the face is handed out. The owner is stored without adding a reference: the face
// forwards its own counting there, so a reference held here would keep the component from ever
// reaching 0.
extern "C" void initProgramInfo(ProgramInfoInterface* face, IComponent* owner, CoreHandle handle) {
  face->lpVtbl = &programsVtbl;
  face->owner = owner;
  face->componentID = handle;
}
