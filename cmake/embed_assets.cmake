# cmake -P script: gzips every file under ASSET_DIR into OUT_DIR/gz and writes
#   OUT_DIR/assets.S          the compressed bytes, one .incbin symbol per file
#   OUT_DIR/assets_table.cpp  quorvel::host::embedded_assets(): path, bytes, sizes
#   OUT_DIR/manifest.txt      path and SHA-256 per file (the .S object depends on it)
# Outputs are rewritten only when their content changes.
cmake_minimum_required(VERSION 3.25)
if(NOT ASSET_DIR OR NOT OUT_DIR)
  message(FATAL_ERROR "embed_assets.cmake needs -DASSET_DIR=... -DOUT_DIR=...")
endif()
if(NOT IS_DIRECTORY "${ASSET_DIR}")
  message(FATAL_ERROR "asset folder ${ASSET_DIR} does not exist")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ASSET_DIR}" "${ASSET_DIR}/*")
list(SORT files)
file(MAKE_DIRECTORY "${OUT_DIR}/gz" "${OUT_DIR}/tmp")

function(write_if_changed path content)
  file(WRITE "${OUT_DIR}/tmp/out" "${content}")
  file(COPY_FILE "${OUT_DIR}/tmp/out" "${path}" ONLY_IF_DIFFERENT)
endfunction()

set(asm "# Generated from ${ASSET_DIR}; do not edit.\n\t.section .rodata.quorvel_assets,\"a\"\n")
set(decls "")
set(rows "")
set(manifest "")
set(index 0)
foreach(rel IN LISTS files)
  set(src "${ASSET_DIR}/${rel}")
  set(gz "${OUT_DIR}/gz/${index}.gz")
  file(ARCHIVE_CREATE OUTPUT "${OUT_DIR}/tmp/blob.gz" PATHS "${src}" FORMAT raw
       COMPRESSION GZip COMPRESSION_LEVEL 9)
  file(COPY_FILE "${OUT_DIR}/tmp/blob.gz" "${gz}" ONLY_IF_DIFFERENT)
  file(SIZE "${src}" raw_size)
  file(SIZE "${gz}" gz_size)
  file(SHA256 "${src}" digest)
  set(sym "quorvel_asset_${index}")
  string(APPEND asm "\t.global ${sym}\n\t.hidden ${sym}\n\t.type ${sym}, @object\n\t.balign 16\n"
                    "${sym}:\n\t.incbin \"${gz}\"\n\t.size ${sym}, .-${sym}\n")
  string(APPEND decls "extern \"C\" const unsigned char ${sym}[];\n")
  string(REPLACE "\\" "\\\\" cpath "/${rel}")
  string(REPLACE "\"" "\\\"" cpath "${cpath}")
  string(APPEND rows "    {\"${cpath}\", ${sym}, ${gz_size}u, ${raw_size}u},\n")
  string(APPEND manifest "/${rel} ${digest}\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND asm "\t.section .note.GNU-stack,\"\",@progbits\n")

set(cpp "// Generated from ${ASSET_DIR}; do not edit.\n#include <array>\n\n#include \"host/embedded_assets.hpp\"\n\n${decls}\nnamespace quorvel::host {\nnamespace {\nconst std::array<EmbeddedAsset, ${index}> kAssets{{\n${rows}}};\n}  // namespace\n\nstd::span<const EmbeddedAsset> embedded_assets() { return kAssets; }\n\n}  // namespace quorvel::host\n")

write_if_changed("${OUT_DIR}/manifest.txt" "${manifest}")
write_if_changed("${OUT_DIR}/assets.S" "${asm}")
write_if_changed("${OUT_DIR}/assets_table.cpp" "${cpp}")
file(REMOVE_RECURSE "${OUT_DIR}/tmp")
file(TOUCH "${OUT_DIR}/embed.stamp")
