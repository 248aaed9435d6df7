# Shared build helpers: one library per subsystem folder, one test executable per tst_*.cpp.

set(TV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)

# tv_add_library(NAME [PUBLIC dep ...] [PRIVATE dep ...])
# Builds every .cpp/.h/.qrc/.ui of the calling folder (src/NAME) into the static library
# tv_NAME. PUBLIC names what the folder's headers include, PRIVATE what only its sources do.
# The library publishes an include folder of its own in the build tree that holds only
# NAME (a link to its source folder), so "NAME/file.h" is found by exactly the targets that
# link tv_NAME, directly or through a library whose headers include it.
function(tv_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(tv_${name} STATIC ${_src})
  set(_include ${CMAKE_BINARY_DIR}/include/tv_${name})
  file(MAKE_DIRECTORY ${_include})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${_include}/${name} SYMBOLIC)
  target_include_directories(tv_${name} PUBLIC ${_include})
  target_compile_options(tv_${name} PRIVATE ${TV_WARNINGS})
  target_link_libraries(tv_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# tv_add_tests(SUBSYSTEM LIBS lib1 lib2 ...)
# Every tst_*.cpp of the calling folder becomes one Qt Test executable and one ctest case.
function(tv_add_tests subsystem)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${subsystem}_${_n})
    add_executable(${_target} ${_t})
    target_compile_options(${_target} PRIVATE ${TV_WARNINGS})
    target_link_libraries(${_target} PRIVATE Qt6::Test tv_testsupport ${ARG_LIBS})
    set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${subsystem}.${_n} COMMAND ${_target})
    set_tests_properties(${subsystem}.${_n} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache;TV_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;TV_SOURCE_DIR=${PROJECT_SOURCE_DIR};TV_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()
