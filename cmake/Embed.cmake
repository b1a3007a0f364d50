# quillet_embed_files(<name> <namespace> files...)
# Generates <name>.h/.cpp in the build tree: one `std::string_view <stem>()`
# per file, returning the file's exact bytes (trailing blanks, line ends and all).
function(quillet_embed_files name ns)
  set(out_h ${CMAKE_CURRENT_BINARY_DIR}/${name}.h)
  set(out_cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(
    OUTPUT ${out_h} ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DNS=${ns} -DOUT_H=${out_h} -DOUT_CPP=${out_cpp}
            "-DFILES=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
endfunction()
