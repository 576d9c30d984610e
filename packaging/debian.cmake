# CPack settings for the Debian package (cpack -G DEB; scripts/package-deb drives it): everything
# `cmake --install` installs, under /usr, with the shared-library dependencies found by
# dpkg-shlibdeps and the fonts the Japanese system faces map to.
set(CPACK_PACKAGE_NAME engine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Engine developers <engine@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "engine for script-driven 2D games and visual novels")
set(CPACK_PACKAGE_DESCRIPTION "Runs, natively, the game folders made for a Windows engine of \
script-driven 2D games and visual novels. Includes the assembler, disassembler and archive tool \
for authors, the plug-in header, and a small demo game.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The FFmpeg libraries and libwebsockets by the names this release gives them (libavcodec59,
# libwebsockets17, ...), taken from the development packages built against: dpkg-shlibdeps cannot
# see a library loaded on first use.
set(ENGINE_DEB_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho")
foreach(dev libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev libwebsockets-dev)
  execute_process(COMMAND dpkg-query -W -f=\${Depends} ${dev} OUTPUT_VARIABLE dev_depends
                  ERROR_QUIET RESULT_VARIABLE dev_missing)
  string(REGEX MATCH "lib(avcodec|avformat|avutil|swresample|swscale|websockets)[0-9]+" runtime "${dev_depends}")
  if(dev_missing EQUAL 0 AND runtime)
    string(APPEND ENGINE_DEB_DEPENDS ", ${runtime}")
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ENGINE_DEB_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
set(CPACK_GENERATOR DEB)
include(CPack)
