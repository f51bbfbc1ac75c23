# Run by cpack on each package's staged files, after the install rules laid them out below the
# prefix and before the package is made of them (CPACK_PRE_BUILD_SCRIPTS).
#
# The Debian package and the RPM carry the AppStream metainfo and the editor pictures (the tree
# CPACK_BREVIK_SHARE_DIR, below share/); the tarball does not, its install.sh installing per user
# or to any prefix, where no software centre looks.
#
# The RPM puts the plug-ins in lib64, as the distributions that install RPMs keep them, and links
# the VST3 bundle and the CLAP plug-in from lib/vst3 and lib/clap, the one system folder that the
# two formats name for hosts to scan. LV2 hosts find their bundles through lilv, which these
# distributions build to look in lib64, so Brevik.lv2 is not linked: a second path to the same
# plug-in would only show it twice.

# The staged prefix is the staging folder and the prefix joined as text: the prefix is absolute
# (/usr), and joined as a path it would stand for itself, the machine's own /usr.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" OR NOT CPACK_TEMPORARY_INSTALL_DIRECTORY MATCHES "/_CPack_Packages/")
  message(FATAL_ERROR "not a staging folder of cpack: \"${CPACK_TEMPORARY_INSTALL_DIRECTORY}\"")
endif()

if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  file(COPY "${CPACK_BREVIK_SHARE_DIR}/" DESTINATION "${root}/share")
endif()

if(CPACK_GENERATOR STREQUAL "RPM")
  file(MAKE_DIRECTORY "${root}/lib64")
  foreach(kind vst3 lv2 clap)
    file(RENAME "${root}/lib/${kind}" "${root}/lib64/${kind}")
  endforeach()
  foreach(plugin vst3/Brevik.vst3 clap/Brevik.clap)
    cmake_path(GET plugin PARENT_PATH kind)
    file(MAKE_DIRECTORY "${root}/lib/${kind}")
    file(CREATE_LINK "../../lib64/${plugin}" "${root}/lib/${plugin}" SYMBOLIC)
  endforeach()
  # Each plug-in keeps its own engine beside it, as in every install; here the three are one file
  # under three names, so the package holds and installs it once.
  set(engine "${root}/lib64/vst3/Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so")
  foreach(copy lv2/Brevik.lv2/brevik clap/brevik)
    file(CREATE_LINK "${engine}" "${root}/lib64/${copy}/libnorvel-pitch.so")
  endforeach()
endif()
