# GMP (with its C++ interface) and MPFR as imported targets: GMP::gmp, GMP::gmpxx,
# MPFR::mpfr. A missing header or library stops the configuration, naming the
# Debian packages that provide it.
find_path(GMP_INCLUDE_DIR gmpxx.h)
find_path(MPFR_INCLUDE_DIR mpfr.h)
find_library(GMP_LIBRARY gmp)
find_library(GMPXX_LIBRARY gmpxx)
find_library(MPFR_LIBRARY mpfr)
set(missing_gmp_mpfr)
foreach(found GMP_INCLUDE_DIR GMPXX_LIBRARY GMP_LIBRARY MPFR_INCLUDE_DIR MPFR_LIBRARY)
  if(NOT ${found})
    list(APPEND missing_gmp_mpfr ${found})
  endif()
endforeach()
if(missing_gmp_mpfr)
  list(JOIN missing_gmp_mpfr ", " missing_list)
  message(FATAL_ERROR
    "The exact engines need GMP (gmp.h, gmpxx.h, libgmp, libgmpxx) and MPFR (mpfr.h, "
    "libmpfr), and CMake could not find ${missing_list}. On Debian or Ubuntu install "
    "them with: apt-get install libgmp-dev libmpfr-dev (scripts/main.sh does this); "
    "elsewhere install GMP and MPFR with their headers, or point CMAKE_PREFIX_PATH at them.")
endif()

add_library(GMP::gmp UNKNOWN IMPORTED)
set_target_properties(GMP::gmp PROPERTIES
  IMPORTED_LOCATION "${GMP_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${GMP_INCLUDE_DIR}")
add_library(GMP::gmpxx UNKNOWN IMPORTED)
set_target_properties(GMP::gmpxx PROPERTIES
  IMPORTED_LOCATION "${GMPXX_LIBRARY}"
  INTERFACE_LINK_LIBRARIES GMP::gmp)
add_library(MPFR::mpfr UNKNOWN IMPORTED)
set_target_properties(MPFR::mpfr PROPERTIES
  IMPORTED_LOCATION "${MPFR_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${MPFR_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES GMP::gmp)
