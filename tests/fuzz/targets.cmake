# The fuzz targets, each one file of tests/fuzz. With QUORVANE_FUZZ (clang) each becomes a
# libFuzzer binary fuzz_NAME; in every other build each becomes fuzz_replay_NAME, built
# with the tests and run by ctest over the target's corpus in tests/fuzz/corpus/NAME.
set(QUORVANE_FUZZ_TARGETS key_decoder line_reader console search index session utf8 check ansi_art)

if(QUORVANE_FUZZ)
  # The headless device the targets run the program on, instrumented like the rest.
  file(GLOB QUORVANE_FUZZ_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
  add_library(quorvane_fuzz_support STATIC ${QUORVANE_FUZZ_SUPPORT})
  target_link_libraries(quorvane_fuzz_support PUBLIC quorvane_core)
endif()

foreach(name IN LISTS QUORVANE_FUZZ_TARGETS)
  if(QUORVANE_FUZZ)
    add_executable(fuzz_${name} tests/fuzz/fuzz_${name}.cpp)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE quorvane_fuzz_support)
  else()
    add_executable(fuzz_replay_${name} EXCLUDE_FROM_ALL tests/fuzz/fuzz_${name}.cpp tests/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_replay_${name} PRIVATE quorvane_test_support)
    add_dependencies(tests fuzz_replay_${name})
    add_test(NAME fuzz_corpus_${name}
             COMMAND fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
endforeach()
