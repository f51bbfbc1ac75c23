/*
 * Writes and reads the state stream field by field, stopping at the first failure and wrapping the
 * error with the step it happened in. Saving goes straight to the writer, except for the plug-in
 * data, which is buffered first to learn its length. Loading works in two phases: it collects
 * parameter values and a commit function in locals while it reads, then applies both once nothing
 * can fail any more. The byte-buffer forms run the same two routines over memory.
 */
#include "framework/state/state.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace norvel::state {

namespace {

Error wrap(const std::string& context, const Error& cause) {
  return Error::Wrap(context + ": " + cause.Message(), cause);
}

Error formatError(const ErrorValue& value, const std::string& detail) {
  return Error::Wrap(std::string(value.message) + ": " + detail, value);
}

// A value already matched to its parameter, held back until the whole stream has been checked.
struct Pending {
  param::Parameter* param;
  double value;
};

}  // namespace

Error Manager::Save(io::Writer& writer) const {
  if (registry_ == nullptr) return ErrNilRegistry;
  auto params = registry_->All();

  if (Error err = io::WriteAll(writer, std::span(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic))) {
    return wrap("write state header", err);
  }
  if (Error err = io::WriteU32(writer, kVersion)) return wrap("write state version", err);
  // Must come before the cast below, which would otherwise turn a larger count into a wrong or
  // negative one.
  if (params.size() > static_cast<std::size_t>(INT32_MAX)) {
    return formatError(ErrInvalidFormat, std::to_string(params.size()) + " parameters exceed the format limit");
  }
  if (Error err = io::WriteI32(writer, static_cast<std::int32_t>(params.size()))) {
    return wrap("write parameter count", err);
  }
  for (const auto& p : params) {
    if (Error err = io::WriteU32(writer, p->ID)) return wrap("write parameter " + std::to_string(p->ID) + " id", err);
    if (Error err = io::WriteF64(writer, p->GetNormalized())) {
      return wrap("write parameter " + std::to_string(p->ID) + " value", err);
    }
  }

  if (!save_) {
    if (Error err = io::WriteU32(writer, 0)) return wrap("write custom state marker", err);
    return Error();
  }
  // The length stands before the data in the stream, so the data has to be complete before either
  // is written. A failing save_ thus also stops the save before the marker goes out.
  io::BufferWriter custom;
  if (Error err = save_(custom)) return wrap("save custom state", err);
  if (Error err = io::WriteU32(writer, 1)) return wrap("write custom state marker", err);
  if (Error err = io::WriteU64(writer, custom.Bytes().size())) return wrap("write custom state length", err);
  if (Error err = io::WriteAll(writer, custom.Bytes())) return wrap("write custom state", err);
  return Error();
}

Error Manager::Load(io::Reader& reader) const {
  if (registry_ == nullptr) return ErrNilRegistry;

  std::uint8_t magic[sizeof kMagic];
  if (Error err = io::ReadFull(reader, magic)) return wrap("read state header", err);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return formatError(ErrInvalidFormat, "bad magic header");

  std::uint32_t version = 0;
  if (Error err = io::ReadU32(reader, version)) return wrap("read state version", err);
  // Both versions share the header and parameter records; the version matters again only for how
  // the custom data is delimited.
  if (version != 1 && version != 2) {
    return formatError(ErrUnsupportedVersion,
                       std::to_string(version) + " (supported: 1.." + std::to_string(kVersion) + ")");
  }

  std::int32_t count = 0;
  if (Error err = io::ReadI32(reader, count)) return wrap("read parameter count", err);
  if (count < 0) return formatError(ErrInvalidFormat, "negative parameter count " + std::to_string(count));

  // Grown as records arrive rather than sized from the count, which a
  // corrupt stream may set to two billion.
  std::vector<Pending> pending;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t id = 0;
    if (Error err = io::ReadU32(reader, id)) return wrap("read parameter id", err);
    double value = 0;
    if (Error err = io::ReadF64(reader, value)) return wrap("read parameter " + std::to_string(id) + " value", err);
    // A record whose ID is not registered is dropped, but only after its value has been read,
    // which keeps the stream aligned on the next record. If an ID occurs twice, both values are
    // queued and the later one is applied last.
    if (param::Parameter* p = registry_->Get(id)) pending.push_back({p, value});
  }

  std::uint32_t marker = 0;
  if (Error err = io::ReadU32(reader, marker)) return wrap("read custom state marker", err);

  Error custom;
  CommitFunc commit;
  // Shared by both layouts. It only stores the commit function; running it here would change the
  // plug-in before the rest of the stream is checked.
  auto loadCustom = [&](io::Reader& from) -> Error {
    Result<CommitFunc> loaded = load_(from);
    if (!loaded) return wrap("load custom state", loaded.error());
    commit = std::move(*loaded);
    return Error();
  };
  if (marker != 0 && version >= 2) {
    std::uint64_t length = 0;
    if (Error err = io::ReadU64(reader, length)) return wrap("read custom state length", err);
    if (length > kMaxCustomStateLength) {
      return formatError(ErrInvalidFormat, "custom state length " + std::to_string(length) + " exceeds limit " +
                                               std::to_string(kMaxCustomStateLength));
    }
    if (load_) {
      // The limit keeps the loader inside its own block. If the length is 100 and the loader reads
      // 60 bytes, the remaining 40 are discarded, and a stream that ends before them fails the
      // load.
      io::LimitedReader limited(reader, length);
      if (Error err = loadCustom(limited)) return err;
      if (Error err = io::Discard(limited, limited.Remaining())) return wrap("skip trailing custom state", err);
    } else {
      if (Error err = io::Discard(reader, length)) return wrap("skip custom state", err);
      // Kept for the end instead of returned here, so that the parameters are still applied.
      custom = ErrNoCustomLoader;
    }
  } else if (marker != 0) {
    if (load_) {
      if (Error err = loadCustom(reader)) return err;
    } else {
      if (Error err = io::DiscardAll(reader)) return wrap("skip custom state", err);
      custom = ErrNoCustomLoader;
    }
  }

  // Every step has succeeded: only now does anything change.
  if (commit) commit();
  // Runs after the commit, so the stream's parameter values win over any the commit may have set.
  for (const auto& p : pending) p.param->SetNormalized(p.value);
  return custom;
}

Result<std::vector<std::uint8_t>> Manager::SaveBytes() const {
  io::BufferWriter out;
  // After a failure the partly written buffer is dropped, and the caller gets just the error.
  if (Error err = Save(out)) return err;
  return std::move(out).Bytes();
}

Error Manager::LoadBytes(std::span<const std::uint8_t> bytes) const {
  io::BytesReader in(bytes);
  return Load(in);
}

}  // namespace norvel::state
