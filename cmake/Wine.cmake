# Tests of the Windows build run under Wine, each in a throwaway sealed prefix
# below the build tree (never the user's own).
set(TSU_WINE_ROOT ${CMAKE_BINARY_DIR}/wine CACHE PATH "Where the test prefixes live")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${TSU_WINE_ROOT})
