// The FUnknown part every C object of the bridge shares: one atomic reference count for all of
// an object's faces, and queryInterface answered from a table of the identifiers it supports.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "vst3/base.h"

// One face an object answers: the identifier, the face's address, and for a face offered only
// on a condition, the test (asked only when that identifier is queried).
struct FaceEntry {
  const vst3::int8* iid;
  void* face;
  bool (*offered)(const void* object) = nullptr;
  const void* object = nullptr;
};

// queryInterface: kInvalidArgument for a null out-pointer or identifier (storing null where it
// can), the face with one reference added, or null and kNoInterface.
inline vst3::tresult queryFace(std::atomic<std::int32_t>& references, std::initializer_list<FaceEntry> faces,
                               const vst3::TUID iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return vst3::kInvalidArgument;
  for (const FaceEntry& f : faces) {
    if (!vst3::IIDEqual(iid, f.iid)) continue;
    if (f.offered != nullptr && !f.offered(f.object)) break;
    references.fetch_add(1);
    *obj = f.face;
    return vst3::kResultOk;
  }
  return vst3::kNoInterface;
}

inline vst3::uint32 addFaceReference(std::atomic<std::int32_t>& references) {
  return static_cast<vst3::uint32>(references.fetch_add(1) + 1);
}

// The count after this release; the caller destroys the object when it is 0.
inline std::int32_t releaseFaceReference(std::atomic<std::int32_t>& references) { return references.fetch_sub(1) - 1; }
