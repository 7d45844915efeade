# cmake -P script: builds the page in FRONTEND_DIR with NPM into PAGE_DIR (installing its
# packages first when node_modules is missing), then touches STAMP.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FRONTEND_DIR}/node_modules")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR} (${rc})")
  endif()
endif()
# vite.config.ts writes the page where QUORVEL_PAGE_OUT_DIR says.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QUORVEL_PAGE_OUT_DIR=${PAGE_DIR}" "${NPM}" run build
                WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${FRONTEND_DIR} (${rc})")
endif()
if(NOT EXISTS "${PAGE_DIR}/index.html")
  message(FATAL_ERROR "npm run build wrote no index.html in ${PAGE_DIR}")
endif()
file(TOUCH "${STAMP}")
