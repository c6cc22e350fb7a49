#pragma once

#include <string>

namespace sortest {

// The bundled demo trace (samples/demo.sor): 12 km of singlemode fibre at
// 1550 nm with a launch reflection, a splice, a connector and the fibre end.
std::string demoTrace();

// The same trace with a key-events block that holds no event and no total loss, as
// an instrument that leaves the analysis to its software stores it.
std::string demoTraceWithoutEvents();

} // namespace sortest
