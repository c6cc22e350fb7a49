// Writes the model cable's traces into a folder (tests/cable/cableModel.h) and prints
// what they were built from as JSON: {"Joints": [m], "Losses": [[dB per joint] per
// fibre], "Own": [[fibre, m, dB]]}. For the tests that run the programs.
//
//   tracelume-make-cable FOLDER [1310|1550|both]
#include "cableModel.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: tracelume-make-cable FOLDER [1310|1550|both]\n", stderr);
        return 2;
    }
    const std::string which = argc == 3 ? argv[2] : "1310";
    const cablemodel::Cable c = cablemodel::standardCable();
    if (which == "1310" || which == "both")
        cablemodel::writeCable(c, argv[1], 1310);
    if (which == "1550")
        cablemodel::writeCable(c, argv[1], 1550);
    if (which == "both")
        cablemodel::writeCable(c, argv[1], 1550, "-1550");
    std::string out = "{\"Joints\":[";
    for (std::size_t j = 0; j < c.joints.size(); ++j)
        out += (j ? "," : "") + std::to_string(c.joints[j]);
    out += "],\"Losses\":[";
    for (std::size_t f = 0; f < c.losses.size(); ++f) {
        out += f ? ",[" : "[";
        for (std::size_t j = 0; j < c.losses[f].size(); ++j)
            out += (j ? "," : "") + std::to_string(c.losses[f][j]);
        out += "]";
    }
    out += "],\"Own\":[";
    for (std::size_t k = 0; k < c.own.size(); ++k)
        out += (k ? ",[" : "[") + std::to_string(c.own[k].fibre) + "," + std::to_string(c.own[k].position) + "," +
               std::to_string(c.own[k].loss) + "]";
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
