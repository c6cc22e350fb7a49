// Least-squares lines over any stretch of samples in constant time, and the robust
// statistics the stages share. Internal to the analysis: included only from
// src/analysis and tests/analysis, never installed.
#pragma once

#include <cstddef>
#include <vector>

namespace analysis::stages {

// Running sums for least-squares lines over any index range in constant time.
// Levels are taken relative to the first sample, so the sums stay as small as the
// trace's range allows.
class Sums {
public:
    explicit Sums(const std::vector<double>& y) : ref_(y.empty() ? 0 : y.front()), sy_(y.size() + 1), sxy_(y.size() + 1)
    {
        for (std::size_t i = 0; i < y.size(); ++i) {
            sy_[i + 1] = sy_[i] + (y[i] - ref_);
            sxy_[i + 1] = sxy_[i] + static_cast<double>(i) * (y[i] - ref_);
        }
    }
    double mean(std::size_t a, std::size_t b) const // [a, b), b > a
    {
        return (sy_[b] - sy_[a]) / static_cast<double>(b - a) + ref_;
    }
    struct Fit {
        double intercept = 0; // at index a
        double slope = 0;     // per sample
        std::size_t a = 0;
        std::size_t n = 0;
        double at(double x) const { return intercept + slope * (x - static_cast<double>(a)); }
        // Variance of the fitted value at x, in units of the samples' variance.
        double variance(double x) const
        {
            const double nn = static_cast<double>(n);
            const double u = x - static_cast<double>(a) - (nn - 1) / 2;
            return 1 / nn + u * u * 12 / (nn * (nn * nn - 1));
        }
    };
    // The line over [a, b); needs at least two samples.
    Fit fit(std::size_t a, std::size_t b) const
    {
        const double n = static_cast<double>(b - a);
        const double s = sy_[b] - sy_[a];
        const double su = (sxy_[b] - sxy_[a]) - static_cast<double>(a) * s; // sum of (i - a) * y
        const double mu = (n - 1) / 2;
        const double slope = (su - mu * s) * 12 / (n * (n * n - 1));
        return {s / n - slope * mu + ref_, slope, a, b - a};
    }

private:
    double ref_ = 0;
    std::vector<double> sy_;
    std::vector<double> sxy_;
};

// The median of v (reordered); 0 for none.
double median(std::vector<double>& v);

// Robust spread (standard deviation for Gaussian values) of v around its median;
// v is overwritten.
double robustSpread(std::vector<double>& v);

} // namespace analysis::stages
