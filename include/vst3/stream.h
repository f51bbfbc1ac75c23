// IBStream: the byte streams of state saving, the host's and our memory stream.
#pragma once

#include "vst3/base.h"

namespace vst3 {

enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

inline constexpr TUID IBStream_iid = VST3_IID_BYTES(0xC3BF6EA2u, 0x30994752u, 0x9B6BF990u, 0x1EE33E9Bu);
struct IBStream;
struct IBStreamVtbl {
  VST3_FUNKNOWN_SLOTS(IBStream);
  tresult (*read)(IBStream* self, void* buffer, int32 numBytes, int32* numBytesRead);
  tresult (*write)(IBStream* self, void* buffer, int32 numBytes, int32* numBytesWritten);
  tresult (*seek)(IBStream* self, int64 pos, int32 mode, int64* result);
  tresult (*tell)(IBStream* self, int64* pos);
};
struct IBStream {
  const IBStreamVtbl* lpVtbl;
};

}  // namespace vst3
