# Warnings as errors and no floating-point contraction on our own code only.
function(kova_strict target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /fp:precise)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off)
    if(KOVA_FUZZ)  # clang's warnings differ from gcc's; the gcc builds stay the strict ones
      target_compile_options(${target} PRIVATE -Wno-error)
    endif()
  endif()
endfunction()

# One static library per layer: every .cpp of the folder and its subfolders (a screen is a
# folder of small classes); its headers are reached as
# "<layer>/name.h" only by targets that link it. Sources named in WIN32_SOURCES are
# compiled only on Windows, those in POSIX_SOURCES everywhere else.
function(kova_layer name)
  cmake_parse_arguments(L "" "" "PUBLIC_DEPS;PRIVATE_DEPS;WIN32_SOURCES;POSIX_SOURCES" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(WIN32)
    set(_other_os ${L_POSIX_SOURCES})
  else()
    set(_other_os ${L_WIN32_SOURCES})
  endif()
  foreach(_file IN LISTS _other_os)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${_file})
  endforeach()
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  if(NOT _sources)
    set(_empty ${CMAKE_BINARY_DIR}/layer_empty/${name}.cpp)
    file(WRITE ${_empty} "// The ${name} layer has no sources yet.\n")
    list(APPEND _sources ${_empty})
  endif()
  add_library(kova_${name} STATIC ${_sources} ${_headers})
  # Each layer gets an include root of its own holding only "<layer>/", so a target can
  # include exactly the layers it links and nothing above them.
  set(_root ${CMAKE_BINARY_DIR}/layer_include/${name})
  file(MAKE_DIRECTORY ${_root})
  if(NOT EXISTS ${_root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${_root}/${name} COPY_ON_ERROR SYMBOLIC)
  endif()
  target_include_directories(kova_${name} PUBLIC ${_root})
  target_link_libraries(kova_${name} PUBLIC ${L_PUBLIC_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  kova_strict(kova_${name})
endfunction()

# One test executable per layer: every .cpp under tests/<layer>/ plus the shared support.
function(kova_test_suite name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name}_tests ${_sources})
  target_link_libraries(${name}_tests PRIVATE kova_test_support ${T_DEPS} GTest::gtest GTest::gmock)
  kova_strict(${name}_tests)
  gtest_discover_tests(${name}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TEST_PREFIX "${name}.")
endfunction()
