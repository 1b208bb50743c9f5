# The demo's build (scripts/demo.sh, cmake -C cmake/demo.cmake): vortaz and
# the headless demo's tools, without the tests, the benchmarks or panelhub,
# so that it needs only the groups build and vortaz of scripts/install-deps.sh.
set(BUILD_TESTING OFF CACHE BOOL "")
set(QUARTET_BENCH OFF CACHE BOOL "")
set(QUARTET_PANELHUB OFF CACHE BOOL "")
set(VORTAZ_DEMO_TOOLS ON CACHE BOOL "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
