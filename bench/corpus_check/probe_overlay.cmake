# Adds the corpus probe to a source tree that does not have it yet, without touching the tree:
# given as CMAKE_PROJECT_INCLUDE when configuring a build folder of that tree (corpus_check.py
# build), it defines the target once the tree's own targets are all defined.
set(CORPUS_PROBE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/corpus_probe.cpp)
function(corpus_probe_add)
  if(TARGET tazmel_test_support AND NOT TARGET corpus_probe)
    add_executable(corpus_probe ${CORPUS_PROBE_SOURCE})
    target_link_libraries(corpus_probe PRIVATE tazmel_test_support)
    set_target_properties(corpus_probe PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL corpus_probe_add)
