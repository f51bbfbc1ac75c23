// Finding files that ship with the plug-in, without configuration: the running module's path
// comes from the process's memory map, and the folder holding the plug-in's resources is derived
// from it by the layout of the format the module was loaded as. An environment variable may
// name the file directly instead.
//
// Each format's module carries the same resources, below its resources folder under the same
// relative names (the pitch engine is "brevik/libnorvel-pitch.so", in a folder named after the
// product so that it cannot meet another product's files in a shared folder). The editor's art
// is compiled into the module; the files a host reads without loading the module
// (moduleinfo.json and the snapshots for VST3, the .ttl descriptions for LV2) are the host's
// business, never looked up here.
//
//   VST3  Brevik.vst3/Contents/x86_64-linux/Brevik.so         the module
//         Brevik.vst3/Contents/Resources/                     its resources folder
//         Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so
//   LV2   Brevik.lv2/brevik.so                                the module, directly in the bundle,
//         Brevik.lv2/manifest.ttl, Brevik.lv2/brevik.ttl      beside the bundle's descriptions
//         Brevik.lv2/                                         its resources folder: the bundle
//         Brevik.lv2/brevik/libnorvel-pitch.so
//   CLAP  <dir>/Brevik.clap                                   the module, one file
//         <dir>/                                              its resources folder: the file's
//         <dir>/brevik/libnorvel-pitch.so                     (~/.clap/brevik/, <prefix>/lib/clap/brevik/)
//
// Only the shape around the module is examined (the folders and the suffixes above), never the
// names before the suffixes, so a renamed copy still finds its files. The memory map names the file the module was
// mapped from, links resolved, so a linked .clap file finds the resources beside the file it links to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/error/error.h"

namespace norvel::bundledata {

inline constexpr ErrorValue ErrNotExist{"file does not exist"};

// The format whose layout the running module sits in.
enum class Layout : std::uint8_t { VST3, LV2, CLAP };

// Installed by the format adapter while the module loads, before anything is looked up; the
// setting is the module's own (each format ships a module of its own). VST3 until set.
void SetLayout(Layout layout) noexcept;
Layout GetLayout() noexcept;

// The path of the resource `name` (relative, below the resources folder of the installed
// layout), or the value of the environment variable `variable` when it is set and not empty
// (unchecked). `variable` may be null.
Result<std::string> File(const char* variable, std::string_view name);

// The pieces, exposed for tests.

// The path of the file mapped at `address`, from the text of a /proc/<pid>/maps file.
Result<std::string> modulePathFromMaps(std::string_view maps, std::uintptr_t address);
// The resources folder of a module at `modulePath` in `layout` (see the table above):
//   VST3  dir/Name.vst3/Contents/<arch>/<file>  ->  dir/Name.vst3/Contents/Resources
//   LV2   dir/Name.lv2/<file>                   ->  dir/Name.lv2
//   CLAP  dir/Name.clap                         ->  dir
// The suffixes are compared ignoring case and need a name before them; any other shape fails.
Result<std::string> resourcesOf(std::string_view modulePath, Layout layout = Layout::VST3);
// Lexical clean-up of a slash-separated path: no empty, "." or resolvable ".." components.
std::string CleanPath(std::string_view path);
// File with the module-path lookup and the layout supplied by the caller, for tests; the lookup
// is consulted only when the name is acceptable.
Result<std::string> fileFor(const char* variable, std::string_view name,
                            const std::function<const Result<std::string>&()>& modulePath,
                            Layout layout = Layout::VST3);

}  // namespace norvel::bundledata
