/*
 * Checks the numbers typed into the form and rescales a trace when its group index changes.
 * numericFieldProblem and numericFieldValue share one strict parser, so a text is given a value
 * only if it also passes the check. withGroupIndex works on its own copy of the trace and hands
 * that back, changed or not.
 */
#include "form/measurementFields.h"

#include <QRegularExpression>

#include <cmath>

namespace form {
namespace {

// Our own bounds, wide enough for every OTDR wavelength and pulse in use.
constexpr double kMostWavelength = 2000; // nm
constexpr double kMostPulseWidth = 1e6;  // ns (1 ms)

std::optional<double> plainNumber(const QString& text)
{
    // Digits with an optional point and more digits: "1550" and "1.4682" pass, while "-5", "1e3",
    // ".5" and "1." do not.
    static const QRegularExpression shape(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok); // QString::toDouble reads "." whatever the locale
    // A very long run of digits fits the pattern but overflows a double, so the conversion is
    // checked too.
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<QString> numericFieldProblem(NumericField field, const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const auto value = plainNumber(text);
    if (!value) {
        // A comma gets its own hint, since "1,4682" is most likely a number with the wrong decimal
        // sign.
        if (text.contains(QLatin1Char(',')))
            return QStringLiteral("use \".\" as the decimal point");
        switch (field) {
        case NumericField::Wavelength:
            return QStringLiteral("nanometres as a number, e.g. 1550");
        case NumericField::Ior:
            return QStringLiteral("a number, e.g. 1.4682");
        case NumericField::PulseWidth:
            return QStringLiteral("nanoseconds as a number, e.g. 30");
        }
    }
    switch (field) {
    case NumericField::Wavelength:
        if (*value <= 0 || *value > kMostWavelength)
            return QStringLiteral("between 0 and %1 nm").arg(kMostWavelength);
        break;
    case NumericField::Ior:
        if (*value < kLeastIor || *value > kMostIor)
            return QStringLiteral("between %1 and %2").arg(kLeastIor, 0, 'f', 1).arg(kMostIor, 0, 'f', 1);
        break;
    case NumericField::PulseWidth:
        if (*value <= 0 || *value > kMostPulseWidth)
            return QStringLiteral("more than 0 ns");
        break;
    }
    return std::nullopt;
}

std::optional<double> numericFieldValue(NumericField field, const QString& text)
{
    // Empty text has no problem and passes here; plainNumber then turns it into nullopt.
    if (numericFieldProblem(field, text))
        return std::nullopt;
    return plainNumber(text);
}

sor::OtdrRawData withGroupIndex(sor::OtdrRawData record, double ior)
{
    sor::FixInfo& f = record.FixedParams;
    const double stored = f.IOR;
    // Written as negated ranges so that a NaN on either side also returns the trace unchanged.
    if (!(stored >= kLeastIor && stored <= kMostIor) || !(ior >= kLeastIor && ior <= kMostIor) || ior == stored)
        return record;
    // Taken from the old IOR before it is overwritten below. Going from 1.4682 to 1.4700 gives
    // about 0.99878, so an event at 10000 m moves to about 9987.8 m.
    const double factor = stored / ior;
    for (auto& point : record.DataPoints)
        point.first *= factor;
    for (auto& [number, event] : record.Events)
        event.EventLocM *= factor;
    for (double& r : f.Resolution)
        r *= factor;
    for (double& r : f.Range)
        r *= factor;
    if (record.FiberLength)
        *record.FiberLength *= factor;
    f.AOD *= factor;
    // Speed is inversely proportional to the index, so it takes the same factor as the distances.
    f.FiberSpeed *= factor;
    f.IOR = ior;
    f.RefIndex = 0.00001 * ior;
    return record;
}

} // namespace form
