# Embedding a built page into a binary, and building the page itself.
#
# quorvel_embed_assets(target DIR dir [DEPENDS file...]): gzips every file under dir at
# build time and links the bytes into target (.incbin); the table is reached through
# quorvel::host::embedded_assets() (host/embedded_assets.hpp). Without DEPENDS the files
# under dir are the dependencies; with DEPENDS (a stamp of the step that writes dir) the
# folder is read when that step has run.
set(QUORVEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake)
set(QUORVEL_FRONTEND_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/build_frontend.cmake)

function(quorvel_embed_assets target)
  cmake_parse_arguments(E "" "DIR" "DEPENDS" ${ARGN})
  if(NOT E_DIR)
    message(FATAL_ERROR "quorvel_embed_assets(${target}) needs DIR")
  endif()
  get_filename_component(dir "${E_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets)
  set(deps ${E_DEPENDS})
  if(NOT deps)
    file(GLOB_RECURSE deps CONFIGURE_DEPENDS ${dir}/*)
  endif()
  add_custom_command(
    OUTPUT ${out}/assets.S ${out}/assets_table.cpp ${out}/manifest.txt ${out}/embed.stamp
    COMMAND ${CMAKE_COMMAND} -DASSET_DIR=${dir} -DOUT_DIR=${out} -P ${QUORVEL_EMBED_SCRIPT}
    DEPENDS ${deps} ${QUORVEL_EMBED_SCRIPT}
    COMMENT "Embedding page assets of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/assets.S ${out}/assets_table.cpp)
  # The assembler reports no dependencies for .incbin.
  set_source_files_properties(${out}/assets.S PROPERTIES OBJECT_DEPENDS ${out}/manifest.txt)
endfunction()

# quorvel_page_dir(out_dir_var out_depends_var): the folder of the page to embed and what
# its embedding waits for. With QUORVEL_BUILD_FRONTEND and frontend/package.json present,
# `npm run build` writes the page into the build folder (page/; the checkout is only read);
# else a page built by hand into frontend/dist is used as it is; else a small placeholder.
function(quorvel_page_dir dir_var deps_var)
  set(fe ${PROJECT_SOURCE_DIR}/frontend)
  if(QUORVEL_BUILD_FRONTEND AND EXISTS ${fe}/package.json)
    find_program(QUORVEL_NPM npm REQUIRED)
    file(GLOB_RECURSE fe_inputs CONFIGURE_DEPENDS ${fe}/src/* ${fe}/public/*)
    file(GLOB fe_config CONFIGURE_DEPENDS ${fe}/index.html ${fe}/package.json
         ${fe}/package-lock.json ${fe}/vite.config.* ${fe}/tsconfig*.json)
    set(stamp ${CMAKE_BINARY_DIR}/frontend-build.stamp)
    set(page ${CMAKE_BINARY_DIR}/page)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DFRONTEND_DIR=${fe} -DNPM=${QUORVEL_NPM} -DSTAMP=${stamp}
              -DPAGE_DIR=${page} -P ${QUORVEL_FRONTEND_SCRIPT}
      DEPENDS ${fe_inputs} ${fe_config} ${QUORVEL_FRONTEND_SCRIPT}
      COMMENT "Building the page (npm run build)"
      USES_TERMINAL VERBATIM)
    set(${dir_var} ${page} PARENT_SCOPE)
    set(${deps_var} ${stamp} PARENT_SCOPE)
  elseif(EXISTS ${fe}/dist/index.html)
    set(${dir_var} ${fe}/dist PARENT_SCOPE)
    set(${deps_var} "" PARENT_SCOPE)
  else()
    message(STATUS "No built page in frontend/: embedding the placeholder page")
    set(${dir_var} ${PROJECT_SOURCE_DIR}/host/placeholder PARENT_SCOPE)
    set(${deps_var} "" PARENT_SCOPE)
  endif()
endfunction()
