# Read by cpack before it packs. Only a source package lists installed
# directories: that one is `make dist`'s job.
if(CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "The source tarball is made by `make dist`, of the files git tracks")
endif()
