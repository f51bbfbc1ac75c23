// The IUnitInfo face: one root unit carrying the instance's factory-program list.
#include <cstring>

#include "component.h"

using namespace vst3;

namespace {

// The cast holds only while the interface part is the first member of ProgramInfoInterface.
ProgramInfoInterface* of(IUnitInfo* face) { return reinterpret_cast<ProgramInfoInterface*>(face); }

// This call and the two reference calls go to the owner, so the face shares the component's
// identity and reference count, as COM-style interfaces require.
tresult programs_query(IUnitInfo* self, const TUID iid, void** obj) {
  IComponent* owner = of(self)->owner;
  return owner->lpVtbl->queryInterface(owner, iid, obj);
}
uint32 programs_add_ref(IUnitInfo* self) {
  IComponent* owner = of(self)->owner;
  return owner->lpVtbl->addRef(owner);
}
uint32 programs_release(IUnitInfo* self) {
  IComponent* owner = of(self)->owner;
  return owner->lpVtbl->release(owner);
}

int32 programs_unit_count(IUnitInfo*) { return 1; }

tresult programs_unit_info(IUnitInfo* self, int32 index, UnitInfo* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  ProgramListInfo list;
  // The list is fetched before info is written, so a failure leaves the caller's struct untouched.
  const tresult result = CoreFactoryProgramListInfo(of(self)->componentID, &list);
  if (result != kResultOk) return result;
  std::memset(info, 0, sizeof *info);
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  // Copies as many bytes as the target holds, so the two name arrays must have the same size.
  std::memcpy(info->name, list.name, sizeof info->name);
  info->programListId = list.id;
  return kResultOk;
}

int32 programs_list_count(IUnitInfo* self) { return CoreFactoryProgramListCount(of(self)->componentID); }

tresult programs_list_info(IUnitInfo* self, int32 index, ProgramListInfo* info) {
  // There is a single list, so index 0 is the only one accepted.
  if (index != 0 || info == nullptr) return kInvalidArgument;
  return CoreFactoryProgramListInfo(of(self)->componentID, info);
}

tresult programs_name(IUnitInfo* self, ProgramListID listId, int32 index, TChar* name) {
  if (name == nullptr) return kInvalidArgument;
  return CoreFactoryProgramName(of(self)->componentID, listId, index, name);
}

// Attributes, pitch names and units by bus are not offered; the calls say so and leave their
// output arguments unwritten.
tresult programs_attribute(IUnitInfo*, ProgramListID, int32, CString, TChar*) { return kResultFalse; }
tresult programs_has_pitch_names(IUnitInfo*, ProgramListID, int32) { return kResultFalse; }
tresult programs_pitch_name(IUnitInfo*, ProgramListID, int32, int16, TChar*) { return kResultFalse; }
UnitID programs_selected_unit(IUnitInfo*) { return kRootUnitId; }
// Selecting the root unit succeeds without changing anything, since it is already the selected
// one.
tresult programs_select_unit(IUnitInfo*, UnitID id) { return id == kRootUnitId ? kResultOk : kInvalidArgument; }
tresult programs_unit_by_bus(IUnitInfo*, MediaType, BusDirection, int32, int32, UnitID*) { return kResultFalse; }
tresult programs_set_data(IUnitInfo*, int32, int32, IBStream*) { return kNotImplemented; }

// The entries are matched by position, so their order must follow the members of IUnitInfoVtbl.
const IUnitInfoVtbl programs_vtable = {
    programs_query,           programs_add_ref,       programs_release,         programs_unit_count,
    programs_unit_info,       programs_list_count,    programs_list_info,       programs_name,
    programs_attribute,       programs_has_pitch_names, programs_pitch_name,    programs_selected_unit,
    programs_select_unit,     programs_unit_by_bus,   programs_set_data,
};

}  // namespace

// Fills in a face whose memory belongs to the caller. No reference is taken on owner, so the face
// must not be used after the component is gone.
extern "C" void initProgramInfo(ProgramInfoInterface* face, IComponent* owner, CoreHandle handle) {
  face->iface = &programs_vtable;
  face->owner = owner;
  face->componentID = handle;
}
