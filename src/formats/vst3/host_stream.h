// Adapter over a host's IBStream: byte reads and writes with framework
// errors, and reading a whole stream into memory for the state format.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/error/error.h"
#include "framework/io/io.h"
#include "framework/hostio/error_codes.h"
#include "vst3/vst3.h"

namespace norvel::hostio {

// The largest stream ReadAll accepts: 256 MiB.
inline constexpr std::int64_t kMaxReadAllBytes = 268435456;
inline constexpr std::size_t kReadChunkBytes = 4096;

inline constexpr std::int32_t kSeekSet = vst3::kIBSeekSet;
inline constexpr std::int32_t kSeekCur = vst3::kIBSeekCur;
inline constexpr std::int32_t kSeekEnd = vst3::kIBSeekEnd;

// A host stream call that answered something other than kResultOk. Its
// error unwraps to ErrorOfCode(-6), "stream failure".
struct StreamError {
  std::string Op;  // "read", "write", "seek" or "tell"
  vst3::tresult Code = 0;

  // "vst3: stream read failed with tresult 0x00000001"
  std::string Message() const;
  norvel::Error ToError() const;
};

// Wraps a stream for the duration of one host call; takes no reference.
class StreamWrapper final : public io::Writer {
 public:
  explicit StreamWrapper(vst3::IBStream* stream) noexcept : stream_(stream) {}

  vst3::IBStream* Stream() const noexcept { return stream_; }

  // Up to min(size, 2^31 - 1) bytes; 0 at the end of the stream.
  io::IOResult Read(std::span<std::uint8_t> buffer);
  // Fewer bytes written than asked gives the count and ErrorOfCode(-7).
  io::IOResult Write(std::span<const std::uint8_t> data) override;
  Result<std::int64_t> Seek(std::int64_t position, std::int32_t mode);
  Result<std::int64_t> Tell();
  // Everything from the current position to the end.
  Result<std::vector<std::uint8_t>> ReadAll();

 private:
  norvel::Error check() const noexcept;
  Result<std::vector<std::uint8_t>> readChunked();

  vst3::IBStream* stream_;
};

// Interface identifiers the framework compares against, copied from the
// ABI declarations.
using IID = std::array<std::uint8_t, 16>;

namespace detail {
constexpr IID copyIID(const vst3::TUID& id) {
  IID out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(id[i]);
  return out;
}
}  // namespace detail

inline constexpr IID FUnknownIID = detail::copyIID(vst3::FUnknown_iid);
inline constexpr IID IPluginFactoryIID = detail::copyIID(vst3::IPluginFactory_iid);
inline constexpr IID IComponentIID = detail::copyIID(vst3::IComponent_iid);
inline constexpr IID IAudioProcessorIID = detail::copyIID(vst3::IAudioProcessor_iid);
inline constexpr IID IEditControllerIID = detail::copyIID(vst3::IEditController_iid);
inline constexpr IID IBStreamIID = detail::copyIID(vst3::IBStream_iid);

}  // namespace norvel::hostio
