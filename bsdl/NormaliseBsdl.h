#pragma once
// Rewrites a BSDL file into a flat text of blank-separated tokens, in two passes through
// "bsdl1.tmp" and "bsdl2.tmp" in the working directory: comments removed, separators standing
// alone, string pieces joined by "&" made into one string.
#include <cstdio>
#include <string>

// Returns the token stream ("bsdl2.tmp", rewound for reading), or null when the BSDL file cannot
// be opened or a temporary file cannot be created. The caller closes the stream. Each temporary
// file is created fresh (never written through a link or a file planted under its name) and
// read back through the handle that wrote it.
std::FILE* NormaliseBsdl(const std::string& path);
