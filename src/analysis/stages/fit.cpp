#include "analysis/stages/fit.h"

#include <algorithm>
#include <cmath>

namespace analysis::stages {

double median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double robustSpread(std::vector<double>& v)
{
    const double m = median(v);
    for (double& x : v)
        x = std::abs(x - m);
    return 1.4826 * median(v); // the spread of a standard normal over its median absolute deviation
}

} // namespace analysis::stages
