// A cable built from physics: its fibres spliced at the same joints, each joint's
// loss its own on every fibre (some under any analysis threshold), a fibre's own
// events beside them, every trace written as a file with the project's builder.
#pragma once

#include "pairModel.h"
#include "traceModel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cablemodel {

struct Own {
    std::size_t fibre = 0;
    double position = 0;   // m
    double loss = 0;       // dB at the shorter wavelength
    double longerLoss = 0; // dB at the longer one (a bend's grows with the wavelength)
};

struct Cable {
    std::vector<double> joints;              // m
    std::vector<std::vector<double>> losses; // dB, [fibre][joint]
    std::vector<Own> own;                    // events one fibre has alone
    model::Fibre base;                       // sampling, pulse, attenuation, noise, end
};

// 12 fibres over 8 km spliced at 1.5, 3.2 and 5.1 km, losses from 0.02 to 0.30 dB
// (under the default threshold of 0.05 dB on some fibres at every joint), and fibre 5
// (index 4) bent at 4.2 km: 0.40 dB at 1310 nm, 1.20 dB at 1550 nm.
Cable standardCable();

// `fibres` fibres of `samples` samples each (1 m apart), three joints, for timing.
Cable largeCable(std::size_t fibres, std::size_t samples);

// The fibre's model at a wavelength (1310 or 1550 nm: a bend's loss differs).
model::Fibre fibreAt(const Cable& cable, std::size_t fibre, std::uint16_t wavelength);

// "F01.sor", "F02.sor", ... (or "F01-1550.sor" with `suffix`).
std::string fileName(std::size_t fibre, const std::string& suffix = "");

// Writes every fibre's trace into `folder` (made if missing), its fibre id "F01"...;
// returns the paths in order.
std::vector<std::string> writeCable(const Cable& cable, const std::filesystem::path& folder,
                                    std::uint16_t wavelength = 1310, const std::string& suffix = "");

} // namespace cablemodel
