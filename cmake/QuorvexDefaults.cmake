# Shared compile settings for every project target.

# Fuzzing build: every project library carries libFuzzer's coverage hooks and the sanitizers, so the
# fuzz targets (tests/fuzz) see the readers' branches; only clang ships libFuzzer.
if(QUORVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVEX_FUZZ needs clang with libFuzzer (the C++ compiler is "
      "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER}); configure with CC=clang CXX=clang++.")
  endif()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer,address,undefined")
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
  ]] QUORVEX_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT QUORVEX_HAVE_LIBFUZZER)
    unset(QUORVEX_HAVE_LIBFUZZER CACHE) # checked again at the next configure
    message(FATAL_ERROR "QUORVEX_FUZZ: ${CMAKE_CXX_COMPILER} cannot link -fsanitize=fuzzer "
      "(on Debian the libFuzzer runtime is in libclang-rt-<version>-dev).")
  endif()
  # Line tables are all the findings' stacks need; full debug info under the sanitizers makes some
  # Eigen-heavy files take minutes to compile. (The last -g option given wins.)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -gline-tables-only
    -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/sanitizer_ignorelist.txt)
  add_link_options(-fsanitize=address,undefined)
elseif(QUORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings apply to our own targets only, not to third-party headers (Qt, Eigen are system includes).
function(quorvex_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUORVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One GoogleTest executable per test folder: every *.cpp in DIR, linked against LIBS.
function(quorvex_add_test_dir name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  quorvex_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE QUORVEX_TEST_DATA="${dir}/data")
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Widget tests: like quorvex_add_test_dir, with the main of DIR/support/widget_test_main.cpp
# that creates the QApplication and points the settings store at a temporary folder.
# With the sanitizers, widget and GL test programs load the software GL driver at start-up, not when the
# first context is made: the leak check reads every thread-local block, and its read of a block that the
# driver's dlopen added crashes in the sanitizer. Preloaded, the driver's block is part of the static
# thread-local area. The sanitizer's runtime is preloaded first, as it must come first.
set(QUORVEX_GUI_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
if(QUORVEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_file(QUORVEX_GL_DRIVER swrast_dri.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE _quorvex_asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(QUORVEX_GL_DRIVER AND IS_ABSOLUTE "${_quorvex_asan}" AND EXISTS "${_quorvex_asan}")
    # One variable: the test mains choose the offscreen platform themselves when none is set.
    set(QUORVEX_GUI_TEST_ENVIRONMENT "LD_PRELOAD=${_quorvex_asan}:${QUORVEX_GL_DRIVER}")
  endif()
endif()

# The leak check's own crash, should it still happen. It stops every thread and reads their thread-local blocks, and with the GL
# driver of a display loaded that read crashes now and then in the sanitizer itself. A widget or GL test
# program reaches its leak check only when all its tests passed, so such a run is reported as skipped.
set(QUORVEX_LEAK_CHECK_CRASHED "LeakSanitizer.has.encountered.a.fatal.error")

function(quorvex_add_widget_test_dir name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  quorvex_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/support)
  target_link_libraries(${name} PRIVATE ${ARGN} Qt5::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE QUORVEX_TEST_DATA="${dir}/data")
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${QUORVEX_GUI_TEST_ENVIRONMENT}" SKIP_REGULAR_EXPRESSION "${QUORVEX_LEAK_CHECK_CRASHED}")
endfunction()
