# Installing Brevik, and packaging it with CPack as a Debian package, an RPM and a tarball.
#
# Every install has the same pieces in a prefix layout: <prefix>/lib/vst3/Brevik.vst3,
# <prefix>/lib/lv2/Brevik.lv2, <prefix>/lib/clap/Brevik.clap with its engine in
# <prefix>/lib/clap/brevik, <prefix>/bin/brevik-render, its manual page in <prefix>/share/man/man1
# and the README, changelog and copyright in <prefix>/share/doc/brevik. The per-user install is the
# one with the prefix ~/.local (the default, BREVIK_USER_INSTALL): there the bundles go to ~/.vst3
# and ~/.lv2 and the CLAP module to ~/.clap instead, since that is where hosts look. The packages
# for distributions add their AppStream metainfo and the RPM moves the plug-ins to lib64
# (packaging/package-layout.cmake).

option(BREVIK_USER_INSTALL "Install per user: the prefix is ~/.local and the plug-ins go to ~/.vst3, ~/.lv2 and ~/.clap" ON)
set(BREVIK_USER_HOME "$ENV{HOME}")
if(BREVIK_USER_INSTALL)
  set(CMAKE_INSTALL_PREFIX "${BREVIK_USER_HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()

# The files a package declares its dependencies from, as Debian names them, and the glibc clause:
# empty takes the newest glibc version the binaries need (glibc-needs, built with the tests), or
# what dpkg-shlibdeps reads off them without it; a value such as "libc6 (>= 2.17)" replaces it.
set(BREVIK_DEB_LIBC_DEPENDS "" CACHE STRING "The Debian package's libc6 dependency (empty: as glibc-needs reads it)")
set(BREVIK_DEB_MAINTAINER "KOV Project <brevik@kovproject.org>" CACHE STRING "The Debian package's maintainer")
set(BREVIK_RPM_PACKAGER "${BREVIK_DEB_MAINTAINER}" CACHE STRING "The RPM's packager")

set(packaging "${PROJECT_SOURCE_DIR}/packaging")
set(staged "${CMAKE_BINARY_DIR}/packaging")

# The bundles: the VST3 module, pitch engine, moduleinfo.json and snapshots; the LV2 module, its
# UI module, its descriptions and the pitch engine; nothing else that may lie in the build folder. Shared objects
# are not executables (0644), as Debian wants them.
file(GENERATE OUTPUT "${staged}/install-bundle.cmake" CONTENT "
cmake_path(SET prefix NORMALIZE \"\${CMAKE_INSTALL_PREFIX}/\")
cmake_path(SET user NORMALIZE \"${BREVIK_USER_HOME}/.local/\")
if(prefix STREQUAL user)
  set(vst3 \"${BREVIK_USER_HOME}/.vst3\")
  set(lv2 \"${BREVIK_USER_HOME}/.lv2\")
  set(clap \"${BREVIK_USER_HOME}/.clap\")
else()
  set(vst3 \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
  set(lv2 \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
  set(clap \"\${CMAKE_INSTALL_PREFIX}/lib/clap\")
endif()
set(bundle \"\${vst3}/Brevik.vst3\")
set(library PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL DESTINATION \"\${bundle}/Contents/x86_64-linux\" TYPE FILE \${library} FILES \"$<TARGET_FILE:brevik>\")
file(INSTALL DESTINATION \"\${bundle}/Contents/Resources/brevik\" TYPE FILE \${library} FILES \"$<TARGET_FILE:pitchengine_shared>\")
file(INSTALL DESTINATION \"\${bundle}/Contents/Resources\" TYPE FILE FILES \"${BREVIK_BUNDLE_DIR}/Contents/Resources/moduleinfo.json\")
file(GLOB snapshots \"${BREVIK_BUNDLE_DIR}/Contents/Resources/Snapshots/*_snapshot*.png\")
file(INSTALL DESTINATION \"\${bundle}/Contents/Resources/Snapshots\" TYPE FILE FILES \${snapshots})
set(lv2bundle \"\${lv2}/Brevik.lv2\")
file(INSTALL DESTINATION \"\${lv2bundle}\" TYPE FILE \${library} FILES \"$<TARGET_FILE:brevik_lv2>\" \"$<TARGET_FILE:brevik_lv2ui>\")
file(INSTALL DESTINATION \"\${lv2bundle}/brevik\" TYPE FILE \${library} FILES \"$<TARGET_FILE:pitchengine_shared>\")
file(GLOB descriptions \"${BREVIK_LV2_BUNDLE_DIR}/*.ttl\")
file(INSTALL DESTINATION \"\${lv2bundle}\" TYPE FILE FILES \${descriptions})
# The CLAP module, one file, with the engine beside it in brevik/.
file(INSTALL DESTINATION \"\${clap}\" TYPE FILE \${library} FILES \"$<TARGET_FILE:brevik_clapmodule>\")
file(INSTALL DESTINATION \"\${clap}/brevik\" TYPE FILE \${library} FILES \"$<TARGET_FILE:pitchengine_shared>\")
if(CMAKE_INSTALL_DO_STRIP)
  foreach(so \"\${bundle}/Contents/x86_64-linux/$<TARGET_FILE_NAME:brevik>\"
             \"\${bundle}/Contents/Resources/brevik/$<TARGET_FILE_NAME:pitchengine_shared>\"
             \"\${lv2bundle}/$<TARGET_FILE_NAME:brevik_lv2>\" \"\${lv2bundle}/$<TARGET_FILE_NAME:brevik_lv2ui>\"
             \"\${lv2bundle}/brevik/$<TARGET_FILE_NAME:pitchengine_shared>\"
             \"\${clap}/$<TARGET_FILE_NAME:brevik_clapmodule>\" \"\${clap}/brevik/$<TARGET_FILE_NAME:pitchengine_shared>\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${so}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
")
install(SCRIPT "${staged}/install-bundle.cmake")

if(TARGET brevik-render)
  install(TARGETS brevik-render RUNTIME DESTINATION bin)
endif()

# The manual page and the changelog, compressed as Debian wants them (no name or time stamp in the
# gzip header, so the same sources give the same bytes).
configure_file("${packaging}/brevik-render.1" "${staged}/brevik-render.1" @ONLY)
add_custom_command(
  OUTPUT "${staged}/brevik-render.1.gz" "${staged}/changelog.gz"
  COMMAND gzip -9nc "${staged}/brevik-render.1" > "${staged}/brevik-render.1.gz"
  COMMAND gzip -9nc "${packaging}/changelog" > "${staged}/changelog.gz"
  DEPENDS "${staged}/brevik-render.1" "${packaging}/changelog"
  VERBATIM)
add_custom_target(brevik_docs ALL DEPENDS "${staged}/brevik-render.1.gz" "${staged}/changelog.gz")
install(FILES "${staged}/brevik-render.1.gz" DESTINATION share/man/man1)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${staged}/changelog.gz" "${packaging}/copyright"
  DESTINATION share/doc/brevik)

# What the distributions' packages add below share/: the AppStream metainfo, its releases written
# from the changelog, and the editor pictures the README shows, which the metainfo cannot name
# while no web address serves them.
set(metainfo "${staged}/share/metainfo/org.kovproject.brevik.metainfo.xml")
set(screenshots "${PROJECT_SOURCE_DIR}/docs/editor-quellon.png" "${PROJECT_SOURCE_DIR}/docs/editor-quellon-2009.png")
add_custom_command(
  OUTPUT "${metainfo}"
  COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${packaging}/changelog"
          "-DTEMPLATE=${packaging}/org.kovproject.brevik.metainfo.xml.in" "-DOUTPUT=${metainfo}"
          -P "${packaging}/metainfo.cmake"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged}/share/brevik/screenshots"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${screenshots} "${staged}/share/brevik/screenshots/"
  DEPENDS "${packaging}/metainfo.cmake" "${packaging}/org.kovproject.brevik.metainfo.xml.in" "${packaging}/changelog"
          ${screenshots}
  VERBATIM)
add_custom_target(brevik_metainfo ALL DEPENDS "${metainfo}")
set(CPACK_BREVIK_SHARE_DIR "${staged}/share")
set(CPACK_PRE_BUILD_SCRIPTS "${packaging}/package-layout.cmake")

# The tarball's own top folder holds install.sh.
configure_file("${packaging}/install.sh" "${staged}/tarball/install.sh" COPYONLY)

# The ELF files the Debian package ships, for dpkg-shlibdeps at packaging time.
# glibc-needs (tests/compat) reads the newest glibc symbol version they need: the package's libc6
# clause comes from the same check the test suite makes.
file(GENERATE OUTPUT "${staged}/shipped-binaries.cmake" CONTENT
  "set(BREVIK_SHIPPED_BINARIES \"$<TARGET_FILE:brevik>\" \"$<TARGET_FILE:brevik_lv2>\" \"$<TARGET_FILE:brevik_lv2ui>\" \"$<TARGET_FILE:brevik_clapmodule>\" \"$<TARGET_FILE:pitchengine_shared>\" $<$<TARGET_EXISTS:brevik-render>:\"$<TARGET_FILE:brevik-render>\">)
set(BREVIK_GLIBC_NEEDS \"$<$<TARGET_EXISTS:glibc-needs>:$<TARGET_FILE:glibc-needs>>\")\n")
file(WRITE "${staged}/shlibdeps/debian/control" "Source: brevik\n\nPackage: brevik\nArchitecture: amd64\n")

set(CPACK_GENERATOR "DEB;RPM;TGZ")
set(CPACK_PACKAGE_NAME "brevik")
set(CPACK_PACKAGE_VENDOR "KOV Project")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-voice micro pitch shifter VST3, LV2 and CLAP plug-in")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE "${staged}/cpack-project.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BREVIK_DEB_MAINTAINER}")
# The summary above is the first line; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brevik is a detuner and harmonizer for VST3 and LV2 hosts on Linux (Ardour,
Bitwig, REAPER, Carla and others): stereo in, optional mid/side encoding, each
of two voices pitch-shifted by its own real-time engine with its own delay,
low-pass filter and mix, and a latency-matched dry path. It offers two plug-in
classes, Quellon and Quellon (2009), the earlier layout kept so that old
projects load unchanged.
.
The package installs the bundles in /usr/lib/vst3 and /usr/lib/lv2 and the
CLAP plug-in in /usr/lib/clap, where hosts find them, and brevik-render, a
command that renders sound files through the plug-in.")

# The RPM, for Fedora, openSUSE and their kin. Its Requires are what rpmbuild reads off the ELF
# files: the sonames they link, by the symbol versions they use (libc.so.6(GLIBC_2.35)(64bit) and
# the like), names that hold on every distribution, whatever it calls the package of a library.
# What the plug-ins' modules export is theirs alone: no library is provided from those folders.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Multimedia")
set(CPACK_RPM_PACKAGE_SUMMARY "Two-voice micro pitch shifter VST3, LV2 and CLAP plug-in")
# The files are shipped as the install made them, stripped and compressed, the same bytes as in the
# Debian package: rpmbuild strips nothing more and adds no build-id links (the three copies of the
# engine, one in each plug-in, share one).
set(CPACK_RPM_SPEC_MORE_DEFINE "%global __provides_exclude_from ^/usr/lib64/(vst3|lv2|clap)/
%define __os_install_post %{nil}
%define _build_id_links none
%define packager ${BREVIK_RPM_PACKAGER}")
# Folders of the distribution itself, which the package must not claim.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/metainfo)
set(CPACK_RPM_PACKAGE_DESCRIPTION "Brevik is a detuner and harmonizer for VST3, LV2 and CLAP hosts on Linux
(Ardour, Bitwig, REAPER, Carla and others): stereo in, optional mid/side
encoding, each of two voices pitch-shifted by its own real-time engine with its
own delay, low-pass filter and mix, and a latency-matched dry path. It offers
two plug-in classes, Quellon and Quellon (2009), the earlier layout kept so
that old projects load unchanged.

The package installs the bundles in /usr/lib64/vst3 and /usr/lib64/lv2 and the
CLAP plug-in in /usr/lib64/clap, with links to the VST3 bundle and the CLAP
plug-in in /usr/lib/vst3 and /usr/lib/clap, where hosts look, and
brevik-render, a command that renders sound files through the plug-in.")
configure_file("${packaging}/cpack-project.cmake.in" "${staged}/cpack-project.cmake" @ONLY)
include(CPack)
