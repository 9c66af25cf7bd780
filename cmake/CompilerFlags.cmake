# Flags for the whole tree.
#  - no fused multiply-add contraction: scalar and vector paths must agree bit for bit
#    where the code says so, and GCC would otherwise fuse a*b+c once FMA is enabled;
#  - never -ffast-math: NaN checks and the anti-aliasing thresholds rely on IEEE rules;
#  - baseline x86-64: vector code lives in functions with target attributes only.
set (VELMOR_COMMON_FLAGS "-ffp-contract=off -fno-fast-math")
set (CMAKE_C_FLAGS "${CMAKE_C_FLAGS} ${VELMOR_COMMON_FLAGS}")
set (CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${VELMOR_COMMON_FLAGS}")

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
