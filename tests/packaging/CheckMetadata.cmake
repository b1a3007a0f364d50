# cmake -DSOURCE_DIR=… -DAPP_ID=… -DVERSION=… "-DICON_SIZES=32;48" -P CheckMetadata.cmake
# Checks that the launcher entry, the metainfo, the icons and the project agree
# with each other: one application id, the project's version as the newest
# release, and every icon rendered at the size its folder promises.
set(errors "")
macro(fail text)
  string(APPEND errors "  ${text}\n")
endmacro()

set(desktop_file ${SOURCE_DIR}/packaging/${APP_ID}.desktop)
set(metainfo_file ${SOURCE_DIR}/packaging/${APP_ID}.metainfo.xml)
file(READ ${desktop_file} desktop)
file(READ ${metainfo_file} metainfo)

# The launcher starts the installed program by name and shows the icon by id;
# GTK names the program's windows after the program file, and the desktop
# matches them to the launcher by that name.
foreach(pair "Exec=quillet" "StartupWMClass=quillet" "Icon=${APP_ID}"
             "Name=Zazozur Quillet" "Terminal=false")
  if(NOT desktop MATCHES "(^|\n)${pair}\n")
    fail("${APP_ID}.desktop lacks the line \"${pair}\"")
  endif()
endforeach()

if(NOT metainfo MATCHES "<id>${APP_ID}</id>")
  fail("the metainfo's <id> is not ${APP_ID}")
endif()
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">${APP_ID}\\.desktop</launchable>")
  fail("the metainfo does not launch ${APP_ID}.desktop")
endif()
# Releases are listed newest first; the first one must be this build's version.
if(metainfo MATCHES "<release [^>]*version=\"([^\"]*)\"")
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    fail("the newest release in the metainfo is ${CMAKE_MATCH_1}, the project is ${VERSION}")
  endif()
else()
  fail("the metainfo lists no release")
endif()

# The licence file is the licence the metainfo declares, with the maker's notice.
if(NOT EXISTS ${SOURCE_DIR}/LICENSE)
  fail("no LICENSE at the project's root")
else()
  file(READ ${SOURCE_DIR}/LICENSE licence)
  if(NOT metainfo MATCHES "<project_license>MIT</project_license>")
    fail("the metainfo's project licence is not MIT, which LICENSE holds")
  endif()
  if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) [0-9]+ Norvex\n"
     OR NOT licence MATCHES "Permission is hereby granted, free of charge")
    fail("LICENSE is not the MIT licence with the maker's copyright line")
  endif()
endif()

# A PNG's width and height are the two big-endian words after the IHDR tag.
foreach(size IN LISTS ICON_SIZES)
  set(png ${SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  if(NOT EXISTS ${png})
    fail("missing icon ${png}")
    continue()
  endif()
  file(READ ${png} head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 24 8 tag)
  string(SUBSTRING "${head}" 32 8 width_hex)
  string(SUBSTRING "${head}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT tag STREQUAL "49484452")
    fail("${png} is not a PNG file")
  elseif(NOT width EQUAL size OR NOT height EQUAL size)
    fail("${png} is ${width}x${height}, not ${size}x${size}")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "Packaging metadata disagree:\n${errors}")
endif()
