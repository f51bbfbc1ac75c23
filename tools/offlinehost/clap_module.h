// A CLAP file loaded and entered as a host does it: dlopen, the clap_entry record (a compatible
// version), init with the file's path, the plug-in factory. deinit and dlclose when it goes.
// Shared by the CLAP back end of the offline host and the CLAP test host.
#pragma once

#include <memory>
#include <string>

#include "clap/clap.h"

namespace offlinehost {

class ClapModuleFile {
 public:
  // Null, with the reason in `error` (a one-line message), when it cannot be loaded or entered.
  static std::unique_ptr<ClapModuleFile> Load(const std::string& path, std::string* error);
  ~ClapModuleFile();
  ClapModuleFile(const ClapModuleFile&) = delete;
  ClapModuleFile& operator=(const ClapModuleFile&) = delete;

  const clap::plugin_entry_t* entry = nullptr;  // set only once init succeeded
  const clap::plugin_factory_t* factory = nullptr;
  void* handle = nullptr;

 private:
  ClapModuleFile() = default;
};

}  // namespace offlinehost
