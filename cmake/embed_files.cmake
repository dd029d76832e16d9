# Writes OUTPUT, a C++ source holding every file of FOLDER (no subfolders) as
# a byte array, in a table of studio_asset (fenpix/studio_assets.h) by name.
# Run as a script: cmake -DFOLDER=... -DOUTPUT=... -P embed_files.cmake
file(GLOB files LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT files)
set(arrays "")
set(table "")
set(number 0)
foreach(name ${files})
  file(READ ${FOLDER}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file_${number}[${size} + 1] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${name}\", file_${number}, ${size}},\n")
  math(EXPR number "${number} + 1")
endforeach()
set(text "// Made by cmake/embed_files.cmake from the page's folder: do not edit.\n")
string(APPEND text "#include \"fenpix/studio_assets.h\"\n\nnamespace {\n\n${arrays}\n}  // namespace\n\n")
string(APPEND text "const studio_asset studio_assets[] = {\n${table}    {nullptr, nullptr, 0},\n};\n")
string(APPEND text "const size_t studio_asset_count = ${number};\n")

file(WRITE ${OUTPUT} "${text}")
