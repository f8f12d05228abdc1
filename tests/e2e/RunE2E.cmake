# Installs the pinned MCP client into the build tree once (npm ci from the lockfile), then runs
# the end-to-end script.
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(file package.json package-lock.json mcp_e2e.mjs)
  configure_file("${SOURCE_DIR}/${file}" "${WORK_DIR}/${file}" COPYONLY)
endforeach()

if(NOT EXISTS "${WORK_DIR}/node_modules/@modelcontextprotocol/sdk/package.json")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE npm_result)
  if(NOT npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${npm_result})")
  endif()
endif()

execute_process(COMMAND "${NODE}" mcp_e2e.mjs --tidewell "${TIDEWELL}" --tw "${TW}" --fixture "${FIXTURE}"
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE test_result)
if(NOT test_result EQUAL 0)
  message(FATAL_ERROR "the end-to-end test failed (${test_result})")
endif()
