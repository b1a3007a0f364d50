# cmake -DCPACK=… -DBUILD_DIR=… -DSOURCE_DIR=… -DOUT=… -P CheckPackage.cmake
# Builds the Debian package into a directory of its own and checks that it
# carries both program files and the copyright file Debian policy asks for: the
# project's licence, as /usr/share/doc/quillet/copyright.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}\n${log}")
endif()
file(GLOB debs ${OUT}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT contents MATCHES " \\./usr/share/doc/quillet/copyright\n")
  message(FATAL_ERROR "the package has no /usr/share/doc/quillet/copyright:\n${contents}")
endif()
# Both program files: `quillet` and the window program it starts.
foreach(program usr/bin/quillet usr/lib/quillet/quillet)
  if(NOT contents MATCHES " \\./${program}\n")
    message(FATAL_ERROR "the package has no /${program}:\n${contents}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb --extract ${debs} ${OUT}/root RESULT_VARIABLE result)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/LICENSE
                        ${OUT}/root/usr/share/doc/quillet/copyright
                RESULT_VARIABLE differs)
if(NOT result EQUAL 0 OR differs)
  message(FATAL_ERROR "the package's copyright file is not the project's LICENSE")
endif()
# Stripping leaves the version note that --version and the about window read.
foreach(program usr/bin/quillet usr/lib/quillet/quillet)
  execute_process(COMMAND readelf --notes ${OUT}/root/${program} OUTPUT_VARIABLE notes)
  if(NOT notes MATCHES "Quillet[ \t]+0x00000008")
    message(FATAL_ERROR "the packaged /${program} carries no version note:\n${notes}")
  endif()
endforeach()
message(STATUS "Packaged: ${debs}")
