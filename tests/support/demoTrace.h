#pragma once

#include <string>

namespace sortest {

// The bundled demo trace (samples/demo.sor): 12 km of singlemode fibre at
// 1550 nm with a launch reflection, a splice, a connector and the fibre end.
std::string demoTrace();

} // namespace sortest
