# GoogleTest (with GoogleMock) for the unit tests and Google Benchmark for the
# microbenchmarks. Where one is missing, the build goes on without what needs
# it, and one line says so and names the Debian package that brings it.
# -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON builds as if GoogleTest were missing.
if(BUILD_TESTING)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND AND NOT CMAKE_DISABLE_FIND_PACKAGE_GTest
     AND EXISTS /usr/src/googletest/CMakeLists.txt)
    # Debian's googletest package ships the sources only.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
  if(TARGET GTest::gtest_main AND TARGET GTest::gmock)
    include(GoogleTest)
  else()
    message(NOTICE "telvix: GoogleTest not found, so the tests are off (install the Debian "
                   "packages libgtest-dev and libgmock-dev; scripts/install-deps does)")
    set(BUILD_TESTING OFF)
  endif()
endif()

if(TELVIX_BENCH)
  find_package(benchmark QUIET)
  if(NOT TARGET benchmark::benchmark)
    message(NOTICE "telvix: Google Benchmark not found, so the benchmarks are off (install the "
                   "Debian package libbenchmark-dev; scripts/install-deps bench does)")
    set(TELVIX_BENCH OFF)
  endif()
endif()
