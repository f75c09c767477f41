# Writes a C++ source that returns the bytes of INPUT unchanged, as
# tevrano::script::SlideshowTemplate(). Run at build time: cmake -DINPUT=... -DOUTPUT=... -P
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlength)
if(hexlength EQUAL 0)
  message(FATAL_ERROR "EmbedText: ${INPUT} is empty")
endif()
# 16 bytes per line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include \"script/SlideshowTemplate.h\"\n\n"
  "namespace tevrano::script {\n\n"
  "namespace {\n"
  "const unsigned char kSlideshowTemplate[] = {\n${bytes}\n};\n"
  "}  // namespace\n\n"
  "std::string_view SlideshowTemplate() {\n"
  "    return std::string_view(reinterpret_cast<const char*>(kSlideshowTemplate),\n"
  "                            sizeof kSlideshowTemplate);\n"
  "}\n\n"
  "}  // namespace tevrano::script\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
