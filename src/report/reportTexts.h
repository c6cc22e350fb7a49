// The report's texts, each named once. The records that carry them (the report's
// texts, the form's, what opening a trace fills in, the window's entries) and the
// copies between them are all derived from these lists, so that a new text is
// added in one place.
#pragma once

#include <string>

// Texts the user sees and may change in the form, each with an entry `<name>Entry`.
#define TRACELUME_FORM_ENTRY_TEXTS(X)                                                                                  \
    X(title)                                                                                                           \
    X(wavelength)                                                                                                      \
    X(pulseWidth)                                                                                                      \
    X(fiberType)                                                                                                       \
    X(locationStart)                                                                                                   \
    X(locationEnd)                                                                                                     \
    X(project)                                                                                                         \
    X(customer)                                                                                                        \
    X(remarks)                                                                                                         \
    X(ior)                                                                                                             \
    X(tester)                                                                                                          \
    X(contact)                                                                                                         \
    X(cableId)                                                                                                         \
    X(fiberNo)                                                                                                         \
    X(fiberLength)

// Texts that only the trace gives: printed, never typed.
#define TRACELUME_TRACE_ONLY_TEXTS(X)                                                                                  \
    X(totalLoss) /* with its unit ("2.43 dB"), or "" when the trace has none */                                        \
    X(orl)       /* optical return loss with its unit ("32.10 dB"), or "" when the trace has none */                   \
    X(scanRange) /* metres, two decimals, or "" when the trace has none */

// Every text of the report.
#define TRACELUME_REPORT_TEXTS(X)                                                                                      \
    TRACELUME_FORM_ENTRY_TEXTS(X)                                                                                      \
    TRACELUME_TRACE_ONLY_TEXTS(X)

// The entries that opening a trace fills in from the trace's own values.
#define TRACELUME_TRACE_ENTRY_TEXTS(X)                                                                                 \
    X(cableId) /* the trace's cable id */                                                                              \
    X(fiberNo) /* the trace's fibre id */                                                                              \
    X(wavelength)                                                                                                      \
    X(ior)                                                                                                             \
    X(pulseWidth)                                                                                                      \
    X(fiberType)                                                                                                       \
    X(locationStart)                                                                                                   \
    X(locationEnd)                                                                                                     \
    X(fiberLength)

// Every text that opening a trace fills in.
#define TRACELUME_TRACE_TEXTS(X)                                                                                       \
    TRACELUME_TRACE_ENTRY_TEXTS(X)                                                                                     \
    TRACELUME_TRACE_ONLY_TEXTS(X)

namespace report {

// The report's texts as the user typed or accepted them, UTF-8. Values are
// printed unchanged; units are added by the page ("nm", "m").
struct ReportTexts {
#define TRACELUME_DECLARE(name) std::string name;
    TRACELUME_REPORT_TEXTS(TRACELUME_DECLARE)
#undef TRACELUME_DECLARE
};

} // namespace report
