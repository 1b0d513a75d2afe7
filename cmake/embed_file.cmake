# cmake -DIN=<file> -DOUT=<source.cpp> -DNAME=<symbol> -P embed_file.cmake
# A C++ source holding a file's bytes as Zorva::App::<NAME> and its length as <NAME>Size, for files
# the program needs before any resource is loaded (the windows' icon).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Made by the build from ${IN}.\n#include <cstddef>\n\nnamespace Zorva::App {\n"
     "extern const unsigned char ${NAME}[];\nextern const std::size_t ${NAME}Size;\n"
     "const unsigned char ${NAME}[] = {\n${bytes}\n};\nconst std::size_t ${NAME}Size = ${size};\n}\n")
