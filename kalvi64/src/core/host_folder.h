// The host program's folder, where the engine keeps the files that live
// next to the program (VariCode.tbl): the folder of the running executable,
// or the folder named by the environment variable ORV_HOME when it is set.
// Always ends with '/'; empty when neither can be found.
#pragma once

#include <string>

std::string GetHostFolder();
