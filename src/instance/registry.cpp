/*
 * Keeps the process-wide record of plug-in classes, factory details and product name, and a gate
 * on which threads wait for start-up to finish. Register stores the factory details, has
 * RegisterClasses check and publish the class list, and records the product name last. Readers
 * take the class list from an atomic pointer without locking, while the details and the name are
 * copied out under a mutex.
 */
#include "instance/registry.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/error/format.h"
#include "instance/md5.h"

namespace norvel {

namespace plugin {

Error Info::ValidateUID() const {
  if (ID.empty()) return ErrEmptyID;
  return {};
}

std::array<std::uint8_t, 16> Info::UID() const {
  auto id = MD5(ID);
  // Byte 6 keeps its low four bits under a 4, so 0xB7 becomes 0x47; byte 8 gets binary 10 on top,
  // so 0xFF becomes 0xBF.
  id[6] = std::uint8_t((id[6] & 0x0F) | 0x40);
  id[8] = std::uint8_t((id[8] & 0x3F) | 0x80);
  return id;
}

}  // namespace plugin

namespace {

// Readers load the list pointer once per call, without a lock; a registration publishes a
// complete new list with one store. Lists are immutable and never freed while the module is
// loaded (registration happens once per process), so a reader's list stays valid.
std::atomic<const factoryClassList*> publishedClasses{nullptr};

// Built on first use, so a registration made during another source file's static initialisation
// finds it ready.
std::mutex& registerMu() {
  static std::mutex mu;
  return mu;
}

std::vector<std::unique_ptr<const factoryClassList>>& allLists() {
  static std::vector<std::unique_ptr<const factoryClassList>> lists;
  return lists;
}

std::mutex& factoryInfoMu() {
  static std::mutex mu;
  return mu;
}

FactoryInfo& globalFactoryInfo() {
  static FactoryInfo info{"Norvel", "https://norvel.invalid/", "support@norvel.invalid"};
  return info;
}

}  // namespace

// Every entry is checked before the list is published, so an error leaves the earlier list in
// place. Success replaces that list rather than adding to it.
Error RegisterClasses(const std::vector<std::shared_ptr<const plugin::Plugin>>& plugins) {
  if (plugins.empty()) return Error::New("register classes: at least one plugin is required");
  auto list = std::make_unique<factoryClassList>();
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    const std::string index = std::to_string(i);
    if (!plugins[i]) return Error::New("register class " + index + ": plugin is nil");
    const plugin::Info info = plugins[i]->GetInfo();
    if (Error err = info.ValidateUID()) {
      return Error::Wrap("register class " + index + ": " + err.Message(), err);
    }
    const auto cid = info.UID();
    for (const auto& earlier : *list) {
      if (earlier.cid == cid) {
        return Error::New("register class " + index + ": duplicate class ID for " + Quote(info.ID));
      }
    }
    list->push_back(factoryClass{plugins[i], cid, info.Name});
  }
  std::lock_guard lock(registerMu());
  publishedClasses.store(list.get(), std::memory_order_release);
  allLists().push_back(std::move(list));
  return {};
}

const factoryClassList* RegisteredClasses() { return publishedClasses.load(std::memory_order_acquire); }

void SetFactoryInfo(const FactoryInfo& info) {
  // An entirely empty info keeps the current details; one with any of these set replaces them
  // whole.
  if (info.Vendor.empty() && info.URL.empty() && info.Email.empty()) return;
  std::lock_guard lock(factoryInfoMu());
  globalFactoryInfo() = info;
}

FactoryInfo GetFactoryInfo() {
  std::lock_guard lock(factoryInfoMu());
  return globalFactoryInfo();
}

void copyStringToTChar(char* field, std::size_t size, std::string_view text) {
  if (field == nullptr || size == 0) return;
  std::size_t cut = text.size();
  // One byte is kept for the terminator, and the cut backs up to the start of a UTF-8 character:
  // with size 4, "abé" (four bytes) is cut at 3, inside the é, then at 2, leaving "ab" and two
  // zeros.
  if (cut > size - 1) {
    cut = size - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::memcpy(field, text.data(), cut);
  std::memset(field + cut, 0, size - cut);
}

namespace {

std::string& productName() {
  static std::string name;
  return name;
}

}  // namespace

Error Register(const Product& product) {
  if (product.Classes.empty()) return {};
  SetFactoryInfo(product.Factory);
  if (Error err = RegisterClasses(product.Classes)) {
    return Error::Wrap(product.Name + ": " + err.Message(), err);
  }
  // Locked only now because SetFactoryInfo takes the same non-recursive mutex.
  std::lock_guard lock(factoryInfoMu());
  productName() = product.Name;
  return {};
}

std::string RegisteredProductName() {
  std::lock_guard lock(factoryInfoMu());
  return productName();
}

void MustRegister(const Product& product) {
  if (Error err = Register(product)) {
    std::fprintf(stderr, "norvel: %s\n", err.Message().c_str());
    std::abort();
  }
}

namespace {
// 0: no start-up has begun (unit tests that link the instance directly); 1: running; 2: finished.
std::atomic<int> startupState{0};
}  // namespace

void BeginStartup() noexcept { startupState.store(1, std::memory_order_release); }

void EndStartup() noexcept {
  // Stored before the wake-up, so a woken waiter reads 2 and leaves its loop.
  startupState.store(2, std::memory_order_release);
  startupState.notify_all();
}

// State 0 passes straight through, so a caller blocks only between BeginStartup and EndStartup.
void WaitForStartup() noexcept {
  int state = startupState.load(std::memory_order_acquire);
  while (state == 1) {
    startupState.wait(1, std::memory_order_acquire);
    state = startupState.load(std::memory_order_acquire);
  }
}

}  // namespace norvel
