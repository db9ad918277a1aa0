# Configures the source tree as a machine without GoogleTest and Google Benchmark would (their
# packages disabled) and checks that the plain configure succeeds, leaves tests and
# benchmarks out with one line each naming the packages that add them, and that
# -DQUENDEL_TESTS=ON makes the missing library an error:
#   cmake -Dsource=<tree> -Dscratch=<folder> -Dgui=<ON|OFF> -P check_optional_parts.cmake
set(without_libraries -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DQUENDEL_GUI=${gui})

function(configure folder)
  file(REMOVE_RECURSE ${scratch}/${folder})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${scratch}/${folder} -G Ninja
                          ${without_libraries} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(result ${result} PARENT_SCOPE)
  set(output "${output}${errors}" PARENT_SCOPE)
endfunction()

function(expect_one_line output pattern)
  string(REGEX MATCHALL "${pattern}" found "${output}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one line matching '${pattern}', found ${count}:\n${output}")
  endif()
endfunction()

configure(plain)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the plain configure failed without the test libraries:\n${output}")
endif()
expect_one_line("${output}" "Tests left out: [^\n]*install libgtest-dev libgmock-dev[^\n]*\n")
expect_one_line("${output}" "Benchmarks left out: [^\n]*install libbenchmark-dev[^\n]*\n")
file(READ ${scratch}/plain/build.ninja ninja_file)
if(ninja_file MATCHES "protocol_tests|quendel_bench")
  message(FATAL_ERROR "a test or benchmark program is built without its library")
endif()

configure(tests_required -DQUENDEL_TESTS=ON)
if(result EQUAL 0)
  message(FATAL_ERROR "-DQUENDEL_TESTS=ON configured without GoogleTest:\n${output}")
endif()
configure(bench_required -DQUENDEL_TESTS=OFF -DQUENDEL_BENCH=ON)
if(result EQUAL 0)
  message(FATAL_ERROR "-DQUENDEL_BENCH=ON configured without Google Benchmark:\n${output}")
endif()
file(REMOVE_RECURSE ${scratch})
message(STATUS "without the test libraries: programs only, one line each; ON requires them")
