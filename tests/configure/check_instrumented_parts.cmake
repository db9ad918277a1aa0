# Configures the source tree for an instrumented build and checks that the part asked for
# with ON is built there too:
#   part=tests: a fuzz build (clang) with -DQUENDEL_TESTS=ON has the test programs;
#   part=bench: a sanitizer build with -DQUENDEL_BENCH=ON has the benchmarks.
#   cmake -Dsource=<tree> -Dscratch=<folder> -Dpart=<tests|bench> [-Dclang=<clang>
#         -Dclangxx=<clang++>] -P check_instrumented_parts.cmake
# A fuzz build needs clang: without it the tests part prints "skipped: no clang".

function(configure folder)
  file(REMOVE_RECURSE ${scratch}/${folder})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${scratch}/${folder} -G Ninja
                          -DQUENDEL_GUI=OFF ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure ${ARGN} failed:\n${output}${errors}")
  endif()
endfunction()

# The generated build of `folder` has a rule that links `program`.
function(expect_program folder program asked)
  list(JOIN asked " " asked)
  file(READ ${scratch}/${folder}/build.ninja ninja_file)
  if(NOT ninja_file MATCHES "\nbuild [^\n:]*/${program}: CXX_EXECUTABLE_LINKER")
    message(FATAL_ERROR "${asked} configured without ${program}")
  endif()
endfunction()

if(part STREQUAL "bench")
  set(asked -DQUENDEL_SANITIZE=address,undefined -DQUENDEL_BENCH=ON)
  configure(sanitize_bench ${asked} -DQUENDEL_TESTS=OFF)
  expect_program(sanitize_bench quendel_bench "${asked}")
  expect_program(sanitize_bench quendel_console_bench "${asked}")
elseif(part STREQUAL "tests")
  if(NOT clang OR NOT clangxx)
    message(STATUS "skipped: no clang")
    return()
  endif()
  set(asked -DQUENDEL_FUZZ=ON -DQUENDEL_TESTS=ON)
  configure(fuzz_tests -DCMAKE_C_COMPILER=${clang} -DCMAKE_CXX_COMPILER=${clangxx} ${asked}
            -DQUENDEL_BENCH=OFF)
  expect_program(fuzz_tests protocol_tests "${asked}")
  expect_program(fuzz_tests e2e_tests "${asked}")
  expect_program(fuzz_tests fuzz_cs_telegram_stream "${asked}")
else()
  message(FATAL_ERROR "part must be tests or bench, not '${part}'")
endif()
file(REMOVE_RECURSE ${scratch})
list(JOIN asked " " asked)
message(STATUS "${asked}: built as asked")
