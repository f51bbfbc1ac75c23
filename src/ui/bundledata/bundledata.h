// Finding files that ship inside the plug-in's own VST3 bundle, without configuration: the
// running module's path comes from the process's memory map, and the bundle's
// Contents/Resources directory is derived from it. An environment variable may name the file
// directly instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/error/error.h"

namespace norvel::bundledata {

inline constexpr ErrorValue ErrNotExist{"file does not exist"};

// The path of the resource `name` (relative, below Contents/Resources), or the value of the
// environment variable `variable` when it is set and not empty (unchecked). `variable` may be
// null.
Result<std::string> File(const char* variable, std::string_view name);

// The pieces, exposed for tests.

// The path of the file mapped at `address`, from the text of a /proc/<pid>/maps file.
Result<std::string> modulePathFromMaps(std::string_view maps, std::uintptr_t address);
// dir/Name.vst3/Contents/<arch>/<file> -> dir/Name.vst3/Contents/Resources.
Result<std::string> resourcesOf(std::string_view modulePath);
// Lexical clean-up of a slash-separated path: no empty, "." or resolvable ".." components.
std::string CleanPath(std::string_view path);
// File with the module-path lookup supplied by the caller, for tests; it is consulted only
// when the name is acceptable.
Result<std::string> fileFor(const char* variable, std::string_view name,
                            const std::function<const Result<std::string>&()>& modulePath);

}  // namespace norvel::bundledata
