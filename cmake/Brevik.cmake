# brevik_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>] [NO_MAIN])
# A GoogleTest executable registered with CTest, run in the build folder with
# BREVIK_BUILD_DIR in its environment (one variable only: a list here would not
# survive test discovery). The label "tsan" marks the tests that the
# ThreadSanitizer suite runs.
function(brevik_add_gtest target)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  # Test headers are named from the tests folder: "host/host.h", "harmonizer/rig.h".
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  set(props ENVIRONMENT "BREVIK_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()

# brevik_add_vst3_module(<target> BUNDLE <dir/Name.vst3> SOURCES <files...> LIBS <libs...>)
# A VST3 module laid out in its bundle (Contents/x86_64-linux/Name.so) that exports exactly the
# three module entry points and carries its own C++ run-time.
function(brevik_add_vst3_module target)
  cmake_parse_arguments(ARG "" "BUNDLE" "SOURCES;LIBS" ${ARGN})
  get_filename_component(name "${ARG_BUNDLE}" NAME_WE)
  brevik_add_module(${target} ADAPTER norvel_bridge MAP "${PROJECT_SOURCE_DIR}/src/formats/vst3/bridge/exports.map"
    DIRECTORY "${ARG_BUNDLE}/Contents/x86_64-linux" NAME "${name}" SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
endfunction()

# brevik_add_clap_module(<target> FILE <dir/Name.clap> SOURCES <files...> LIBS <libs...>)
# A CLAP module: one shared object named Name.clap that exports exactly clap_entry and carries its
# own C++ run-time.
function(brevik_add_clap_module target)
  cmake_parse_arguments(ARG "" "FILE" "SOURCES;LIBS" ${ARGN})
  get_filename_component(dir "${ARG_FILE}" DIRECTORY)
  get_filename_component(name "${ARG_FILE}" NAME_WE)
  brevik_add_module(${target} ADAPTER norvel_clap MAP "${PROJECT_SOURCE_DIR}/src/formats/clap/exports.map"
    DIRECTORY "${dir}" NAME "${name}" SUFFIX ".clap" SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
endfunction()

# brevik_add_lv2_module(<target> BUNDLE <dir/Name.lv2> OUTPUT_NAME <name> SOURCES <files...> LIBS <libs...>)
# An LV2 module directly in its bundle (Name.lv2/<name>.so) that exports only lv2_descriptor and
# carries its own C++ run-time.
function(brevik_add_lv2_module target)
  cmake_parse_arguments(ARG "" "BUNDLE;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  brevik_add_module(${target} ADAPTER norvel_lv2 MAP "${PROJECT_SOURCE_DIR}/src/formats/lv2/exports.map"
    DIRECTORY "${ARG_BUNDLE}" NAME "${ARG_OUTPUT_NAME}" SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
endfunction()

# brevik_add_module(<target> ADAPTER <lib> MAP <exports.map> DIRECTORY <dir> NAME <name>
#                   [SUFFIX <suffix>] SOURCES <files...> LIBS <libs...>)
# What every format's module is: a shared object over the format's adapter, at DIRECTORY/NAME
# (with SUFFIX, default .so), exporting only what its version script names, every symbol bound at
# load, and carrying its own C++ run-time.
function(brevik_add_module target)
  cmake_parse_arguments(ARG "" "ADAPTER;MAP;DIRECTORY;NAME;SUFFIX" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${ARG_ADAPTER})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${ARG_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_DIRECTORY}"
    LINK_DEPENDS "${ARG_MAP}")
  if(ARG_SUFFIX)
    set_target_properties(${target} PROPERTIES SUFFIX "${ARG_SUFFIX}")
  endif()
  target_link_options(${target} PRIVATE "-Wl,--version-script=${ARG_MAP}" ${BREVIK_NO_UNDEFINED} -Wl,-z,now)
  brevik_link_for_shipping(${target})
endfunction()

# brevik_link_for_shipping(<target>)
# A binary we ship runs on systems other than the one that built it, in hosts that bring their
# own C++ run-time or none: it carries ours inside, and of it only the parts it calls (the unused
# ones, such as the random device that the old string ABI of every standard exception drags in,
# would ask for a newer C library than the oldest we support). The linker's map, with its cross
# references, is kept beside the target (property BREVIK_LINK_MAP) so that a check can say which
# object asked for a library symbol. Sanitizer builds link their run-times dynamically instead.
function(brevik_link_for_shipping target)
  if(BREVIK_SANITIZE)
    return()
  endif()
  set(map "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
    "-Wl,-Map=${map}" -Wl,--cref)
  set_target_properties(${target} PROPERTIES BREVIK_LINK_MAP "${map}")
endfunction()
