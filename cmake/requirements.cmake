# What a part of the build needs from the system, found or stopped for with
# a message that names the Debian package to install and the switch that
# leaves the part out (none for what every build needs).
#
#   dorn_require_package(<pkg-config module> <Debian package> <switch> [TARGET <name>])
#     the module as the imported target PkgConfig::<name> (default: DORN_ and
#     the module's name in capitals, other characters as _)
#   dorn_require_cmake_package(<package> <Debian package> <switch> [find_package arguments...])
#     find_package(<package> ...), its targets as it defines them
#
# <switch> is the option that turns the part off, e.g. DORN_LV2, or "" for
# a package no build can go without. scripts/setup-deps.sh installs them all.

function(dorn_missing_package what debian switch)
  set(text "${what} was not found: install the Debian package ${debian} (bash scripts/setup-deps.sh native installs every build package)")
  if(switch)
    string(APPEND text ", or configure with -D${switch}=OFF to build without it")
  endif()
  message(FATAL_ERROR "${text}.")
endfunction()

function(dorn_require_package module debian switch)
  cmake_parse_arguments(A "" "TARGET" "" ${ARGN})
  if(NOT A_TARGET)
    string(TOUPPER "DORN_${module}" A_TARGET)
    string(MAKE_C_IDENTIFIER "${A_TARGET}" A_TARGET)
  endif()
  if(TARGET PkgConfig::${A_TARGET})
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    dorn_missing_package("pkg-config" pkg-config "")
  endif()
  pkg_check_modules(${A_TARGET} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${A_TARGET}_FOUND)
    dorn_missing_package("The pkg-config module ${module}" ${debian} "${switch}")
  endif()
endfunction()

function(dorn_require_cmake_package package debian switch)
  find_package(${package} QUIET ${ARGN})
  if(NOT ${package}_FOUND)
    dorn_missing_package("The CMake package ${package}" ${debian} "${switch}")
  endif()
  # Targets are seen by the caller; the variables it may read are passed up.
  set(${package}_FOUND TRUE PARENT_SCOPE)
endfunction()
