# Turns the committed asset files into a C++ source with byte arrays.
# Usage: cmake -DOUT=<file.cpp> -DDIAL=<dial.png> -DCAPTIONS=<captions.gz> -P embed_assets.cmake
function(brevik_embed_array var file out_text)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Break the initialiser into lines of 32 bytes.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n  " bytes "${bytes}")
  set(${out_text} "extern const unsigned char ${var}[] = {\n  ${bytes}\n};\nextern const std::size_t ${var}Size = ${size};\n" PARENT_SCOPE)
endfunction()

brevik_embed_array(dialPNG "${DIAL}" dial_text)
brevik_embed_array(captionData "${CAPTIONS}" captions_text)
file(WRITE "${OUT}.tmp" "// Generated from the committed assets by embed_assets.cmake; do not edit.\n#include \"harmonizer/art/embedded_assets.h\"\n\nnamespace brevik::art {\n\n${dial_text}\n${captions_text}\n}  // namespace brevik::art\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
