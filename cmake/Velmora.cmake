# Project-wide compile settings and helpers for libraries and tests.

add_library(velmora_options INTERFACE)
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELMORA_WERROR)
  target_compile_options(velmora_options INTERFACE -Werror)
endif()
# GCC 12 reports -Wrestrict inside libstdc++'s own string concatenation at -O2
# and above (GCC bug 105329), which would fail every optimised -Werror build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(velmora_options INTERFACE -Wno-restrict)
endif()
if(VELMORA_SANITIZE)
  target_compile_options(velmora_options INTERFACE -fsanitize=address,undefined
                                                   -fno-sanitize-recover=undefined
                                                   -fno-omit-frame-pointer)
  target_link_options(velmora_options INTERFACE -fsanitize=address,undefined)
endif()
if(VELMORA_TSAN)
  target_compile_options(velmora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(velmora_options INTERFACE -fsanitize=thread)
endif()
target_link_libraries(velmora_options INTERFACE Threads::Threads)

# velmora_library(NAME SOURCES... [DEPENDS libs...]): one static library per layer folder.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC velmora_options ${ARG_DEPENDS})
endfunction()

# velmora_test(NAME SOURCES... DEPENDS libs... LABELS labels...): a GoogleTest binary
# registered with CTest; every test runs in a fresh temporary HOME (tests/support).
# Label `tsan` marks suites that run once more under ThreadSanitizer (target
# tsan_tests). ENVIRONMENT sets one variable (NAME=VALUE) for every test.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;ENVIRONMENT" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options velmora_test_main ${ARG_DEPENDS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if("tsan" IN_LIST ARG_LABELS)
    add_dependencies(tsan_tests ${name})
  endif()
  # Discovered tests take one label (the discovery script splits lists); the
  # ThreadSanitizer build registers only the suites it builds, so `tsan`
  # needs no CTest label of its own.
  list(REMOVE_ITEM ARG_LABELS tsan)
  set(label unit)
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  endif()
  set(environment "")
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT} ${environment})
endfunction()
