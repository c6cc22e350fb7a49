/*
 * Lays out cables whose fibres share joint positions but have their own loss at each joint, and
 * writes one trace file per fibre. A cable keeps its losses by fibre, then by joint; fibreAt turns
 * one such row into a fibre for a given wavelength, and writeCable synthesises each into a folder.
 */
#include "cableModel.h"

#include <algorithm>
#include <fstream>

namespace cablemodel {

Cable standardCable()
{
    Cable c;
    c.joints = {1500, 3200, 5100};
    // Each joint's losses, the fibres in order; at least half of them over 0.05 dB.
    const std::vector<std::vector<double>> byJoint = {
        {0.02, 0.10, 0.15, 0.03, 0.20, 0.25, 0.12, 0.30, 0.04, 0.18, 0.22, 0.12},
        {0.25, 0.02, 0.12, 0.18, 0.03, 0.10, 0.30, 0.04, 0.22, 0.15, 0.02, 0.20},
        {0.12, 0.30, 0.02, 0.22, 0.15, 0.04, 0.03, 0.18, 0.25, 0.02, 0.10, 0.28},
    };
    c.losses.assign(byJoint.front().size(), {});
    // The table is written by joint but stored by fibre: the first fibre gets 0.02, 0.25 and 0.12
    // dB.
    for (const auto& joint : byJoint)
        for (std::size_t f = 0; f < joint.size(); ++f)
            c.losses[f].push_back(joint[f]);
    c.own = {{4, 4200, 0.40, 1.20}};
    c.base.range = 10000;
    c.base.end = 8000;
    c.base.seed = 7;
    c.base.noiseLevel = -28; // the far end some 14 dB over the noise
    return c;
}

Cable largeCable(std::size_t fibres, std::size_t samples)
{
    Cable c;
    const auto range = static_cast<double>(samples);
    c.base.range = range;
    c.base.end = range * 0.85;
    c.joints = {c.base.end * 0.2, c.base.end * 0.45, c.base.end * 0.7};
    for (std::size_t f = 0; f < fibres; ++f) {
        // Losses repeat every seven fibres: the first joint climbs from 0.02 to 0.26 dB while the
        // second falls from 0.30 to 0.06.
        const auto d = static_cast<double>(f % 7);
        c.losses.push_back({0.02 + 0.04 * d, 0.30 - 0.04 * d, 0.05 + 0.03 * d});
    }
    return c;
}

model::Fibre fibreAt(const Cable& cable, std::size_t fibre, std::uint16_t wavelength)
{
    model::Fibre f = cable.base;
    // Gives each fibre its own noise at each wavelength: 1310 and 1550 nm lie 240 apart, not a
    // multiple of 101, so no seed recurs between them.
    f.seed = cable.base.seed + static_cast<std::uint32_t>(fibre) * 101 + wavelength;
    if (wavelength > 1400)
        f.attenuation = 0.20;
    for (std::size_t j = 0; j < cable.joints.size(); ++j)
        f.features.push_back({cable.joints[j], cable.losses[fibre][j], std::nullopt, 0});
    for (const Own& o : cable.own)
        if (o.fibre == fibre)
            f.features.push_back({o.position, wavelength > 1400 ? o.longerLoss : o.loss, std::nullopt, 0});
    // A fibre's own events were added after the joints, so one at 4200 m stands behind the joint
    // at 5100 m until sorted.
    std::sort(f.features.begin(), f.features.end(),
              [](const model::Feature& a, const model::Feature& b) { return a.position < b.position; });
    return f;
}

std::string fileName(std::size_t fibre, const std::string& suffix)
{
    const std::string number = (fibre + 1 < 10 ? "0" : "") + std::to_string(fibre + 1);
    return "F" + number + suffix + ".sor";
}

std::vector<std::string> writeCable(const Cable& cable, const std::filesystem::path& folder, std::uint16_t wavelength,
                                    const std::string& suffix)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t f = 0; f < cable.losses.size(); ++f) {
        pairmodel::TraceOptions options;
        options.wavelength = wavelength;
        // The suffix is left out, so a fibre's files share one id whatever their suffix.
        options.fiberId = fileName(f).substr(0, fileName(f).size() - 4);
        const std::string path = (folder / fileName(f, suffix)).string();
        std::ofstream(path, std::ios::binary) << pairmodel::traceFile(fibreAt(cable, f, wavelength), options);
        paths.push_back(path);
    }
    return paths;
}

} // namespace cablemodel
