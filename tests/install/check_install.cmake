# Installs the build tree into a scratch prefix and checks that each program named is in its
# bin/: cmake -Dbuild=<tree> -Dprefix=<scratch> -Dprograms=<a;b;...> -P check_install.cmake
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(program IN LISTS programs)
  if(NOT EXISTS ${prefix}/bin/${program})
    message(FATAL_ERROR "not installed: bin/${program}")
  endif()
endforeach()
message(STATUS "installed: ${programs}")
