#pragma once
// Where a relative path named inside a file (the BSDL file or the flash image named in an FCD
// file) is looked for.
#include <string>

// `path` itself when it is absolute, when something exists under it from the working folder,
// or when nothing exists under it in the folder of `namingFile` either; otherwise the path in
// that folder. So a path that works from the working folder keeps working, and one written
// relative to the naming file works from anywhere.
std::string FindBeside(const std::string& path, const std::string& namingFile);
