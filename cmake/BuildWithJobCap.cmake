# Builds the CMake build folder MV_DIR with no more jobs than the machine can
# hold right now (scripts/job-cap.sh, the same cap as scripts/build.sh), and
# starts no job while the load is above the number of cores. A nested build
# (an external project) runs through this script so that it follows the cap
# instead of its generator's default of one job per core and more.
#   cmake -DMV_DIR=<build folder> -DMV_JOB_CAP=<scripts/job-cap.sh> -P BuildWithJobCap.cmake
if(NOT MV_DIR OR NOT MV_JOB_CAP)
  message(FATAL_ERROR "BuildWithJobCap: MV_DIR and MV_JOB_CAP are required")
endif()
execute_process(COMMAND ${MV_JOB_CAP} OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT jobs MATCHES "^[0-9]+$")
  set(jobs 1)
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
message(STATUS "Building ${MV_DIR} with ${jobs} job(s)")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${MV_DIR} -j ${jobs} -- -l ${cores} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Build of ${MV_DIR} failed")
endif()
