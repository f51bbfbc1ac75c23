// The process-wide list of plug-in classes and the factory information, filled once while the
// module loads and read lock-free by the factory's entry points afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/error/error.h"
#include "instance/plugin.h"

namespace norvel {

struct FactoryInfo {
  std::string Vendor;
  std::string URL;
  std::string Email;
};

struct factoryClass {
  std::shared_ptr<const plugin::Plugin> plugin;
  std::array<std::uint8_t, 16> cid;
  std::string name;
};

using factoryClassList = std::vector<factoryClass>;

// Registers the classes in order, replacing any earlier list. On error nothing changes.
Error RegisterClasses(const std::vector<std::shared_ptr<const plugin::Plugin>>& plugins);

// The published class list, or null before the first successful registration. The list stays
// valid for the life of the process.
const factoryClassList* RegisteredClasses();

// Replaces the factory information, unless all three fields are empty.
void SetFactoryInfo(const FactoryInfo& info);
FactoryInfo GetFactoryInfo();

// Copies `text` into an 8-bit field of `size` bytes: cut so that no UTF-8 character is split,
// always zero-terminated, zero-filled.
void copyStringToTChar(char* field, std::size_t size, std::string_view text);

// A product: its name, factory information and classes, registered once at load time.
struct Product {
  std::string Name;
  FactoryInfo Factory;
  std::vector<std::shared_ptr<const plugin::Plugin>> Classes;
};

Error Register(const Product& product);
// The name of the product registered last, or empty before any.
std::string RegisteredProductName();
// Register, or stop the module's loading with the error's text.
void MustRegister(const Product& product);

// Load-time initialisation: every entry point waits until it has finished.
void BeginStartup() noexcept;
void EndStartup() noexcept;
void WaitForStartup() noexcept;

}  // namespace norvel
