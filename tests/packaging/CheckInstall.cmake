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
message(STATUS "Installed: ${installed}")
