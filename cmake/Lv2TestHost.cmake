# SPDX-License-Identifier: GPL-3.0-or-later
# TonvaleLv2TestHost: what a program needs to host the built LV2 bundle
# through lilv (liblilv-dev), tests/lv2/Lv2TestHost.h. For the tests and the
# benchmarks.

include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET GLOBAL lilv-0)
add_library(TonvaleLv2TestHost INTERFACE)
target_include_directories(TonvaleLv2TestHost
    INTERFACE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/tests/lv2" "${PROJECT_SOURCE_DIR}/source/lv2")
target_link_libraries(TonvaleLv2TestHost INTERFACE PkgConfig::LILV TonvaleCore)
target_compile_definitions(TonvaleLv2TestHost INTERFACE "TONVALE_LV2_BUNDLE_DIR=\"${TONVALE_LV2_BUNDLE_DIR}\"")
