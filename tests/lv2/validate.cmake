# SPDX-License-Identifier: GPL-3.0-or-later
# lv2_validate on the bundle's turtle: passes when it finds no error, and
# prints what it says either way.
#   cmake -DBUNDLE=.../Tonvale.lv2 -P validate.cmake

find_program(LV2_VALIDATE lv2_validate REQUIRED)
file(GLOB turtle "${BUNDLE}/*.ttl")
if(NOT turtle)
    message(FATAL_ERROR "no turtle in ${BUNDLE}")
endif()
execute_process(COMMAND "${LV2_VALIDATE}" ${turtle}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0 OR NOT output MATCHES "Found 0 errors")
    message(FATAL_ERROR "lv2_validate found errors in ${BUNDLE}")
endif()
