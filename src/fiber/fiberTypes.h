#pragma once

#include <string>

namespace fiber {

// Display name of a fibre type code such as "G.652"; unknown codes give
// "Reserved/Other ( CODE )" with the code copied unchanged.
std::string FiberTypeName(const std::string& code);

} // namespace fiber
