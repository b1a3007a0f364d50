# cmake -DBUILD_DIR=… -DSOURCE_DIR=… -DSTAGE=… -DAPP_ID=… "-DICON_SIZES=…" -P CheckInstall.cmake
# Installs the build into an empty staging directory, as packaging does, and
# checks that exactly the expected files arrive there.
file(REMOVE_RECURSE ${STAGE})
set(ENV{DESTDIR} ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  usr/bin/quillet
  usr/lib/quillet/quillet
  usr/share/quillet/startup.htm
  usr/share/applications/${APP_ID}.desktop
  usr/share/metainfo/${APP_ID}.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg
  usr/share/doc/quillet/copyright)
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "Installed files differ from the expected set.\n"
                      "  missing: ${missing}\n  unexpected: ${extra}")
endif()

# The start page and the licence are installed as shipped, byte for byte.
foreach(pair "resources/startup.htm=usr/share/quillet/startup.htm"
             "LICENSE=usr/share/doc/quillet/copyright")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 target)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/${source} ${STAGE}/${target}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the installed ${target} differs from ${source}")
  endif()
endforeach()

# `quillet` answers the command line without the toolkit: it links neither
# wxWidgets nor GTK nor the web engine. Both program files carry the version note.
set(launcher ${STAGE}/usr/bin/quillet)
set(window_program ${STAGE}/usr/lib/quillet/quillet)
execute_process(COMMAND readelf --dynamic ${launcher} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "cannot read the libraries usr/bin/quillet needs:\n${dynamic}")
endif()
if(dynamic MATCHES "\\[lib(wx_|gtk|gdk|webkit|javascriptcore|glib|gobject)[^]]*\\]")
  message(FATAL_ERROR "usr/bin/quillet links the GUI toolkit (${CMAKE_MATCH_0}):\n${dynamic}")
endif()
foreach(program ${launcher} ${window_program})
  execute_process(COMMAND readelf --notes ${program} OUTPUT_VARIABLE notes RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT notes MATCHES "Quillet[ \t]+0x00000008")
    message(FATAL_ERROR "${program} carries no version note:\n${notes}")
  endif()
endforeach()

# The installed `quillet` finds the installed window program: with no display
# it is the window program that fails, on the toolkit, not `quillet` on its search.
execute_process(COMMAND ${launcher} --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^quillet [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "usr/bin/quillet --version gave ${result}: ${version}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${launcher}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR output MATCHES "window program" OR NOT output MATCHES "GTK")
  message(FATAL_ERROR "usr/bin/quillet did not start usr/lib/quillet/quillet (status ${result}):\n${output}")
endif()
message(STATUS "Installed: ${installed}")
