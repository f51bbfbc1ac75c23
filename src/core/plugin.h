// What a registrable plug-in class is: its description and the processor it creates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "error/error.h"

namespace norvel {

// The audio and parameter object of one plug-in instance, which the core wraps as a component.
class Processor {
 public:
  virtual ~Processor() = default;
};

namespace plugin {

inline constexpr ErrorValue ErrEmptyID{"plugin ID cannot be empty"};

// The description of a plug-in class.
struct Info {
  std::string ID;  // reverse-domain identifier; the class identifier is derived from it
  std::string Name;
  std::string Version;
  std::string Vendor;
  std::string Category;

  Error ValidateUID() const;
  // The 16-byte class identifier: MD5 of ID with the version-4 and variant bits set.
  std::array<std::uint8_t, 16> UID() const;
};

// One registrable class.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual Info GetInfo() const = 0;
  // A new processor, or null when none can be made.
  virtual std::unique_ptr<Processor> CreateProcessor() const = 0;
};

}  // namespace plugin
}  // namespace norvel
