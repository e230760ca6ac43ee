# Writes a C++ source that holds the rules of the extension's public suffix list, so that the
# program and the extension it talks to agree on what a site is.
# Usage: cmake -DINPUT=extension/public_suffixes.js -DOUTPUT=file.cpp -P embed_public_suffixes.cmake
file(READ "${INPUT}" content)
string(REGEX MATCH "PUBLIC_SUFFIXES =[ \n]*\"([^\"]*)\"" quoted "${content}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no rules in ${INPUT}")
endif()
file(WRITE "${OUTPUT}.tmp"
    "// Made at build time from extension/public_suffixes.js.\n"
    "#include \"browser/public_suffixes.h\"\n\n"
    "const char kPublicSuffixRules[] = R\"psl(${CMAKE_MATCH_1})psl\";\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
