# How ctest runs the tests of the install, the package and the source tarball
# (tests/*_test.sh).

# Both install the build tree, which writes CMake's install manifest there.
if(TEST install_test AND TEST package_test)
  set_tests_properties(install_test package_test PROPERTIES RESOURCE_LOCK install_tree)
endif()

if(TEST dist_test)
  # Outside a git checkout (a tree unpacked from the tarball) it is skipped. The tarball is built with the default compiler and no sanitizers whatever
  # this build uses, so under the sanitizers the test would only repeat itself.
  if(TELVIX_SANITIZE)
    set_tests_properties(dist_test PROPERTIES DISABLED ON)
  endif()
endif()
