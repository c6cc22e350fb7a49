#pragma once

#include "report/report.h"

#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace pdftest {

constexpr double kMmPerPt = 25.4 / 72.0;

// A word as poppler places it, in millimetres from the page's top-left corner.
struct Word {
    int page = 0; // from 1
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    std::string text;
};

bool haveTool(const std::string& name);
// The command's standard output, or nullopt when it fails.
std::optional<std::string> runTool(const std::string& command);
std::vector<Word> wordsOf(const std::string& pdfPath);
// The first word with this text (on the given page, 0 = any), or nullopt.
std::optional<Word> findWord(const std::vector<Word>& words, const std::string& text, int page = 0);

// A plot-like image: 1536 x 384, white with a falling black line.
QImage testPlot();
std::vector<report::EventRow> testEvents(int count);
// A fresh path inside the test's temporary folder.
std::string tempPath(const std::string& name);

// Typical values of a report's texts.
report::ReportTexts sampleTexts(const std::string& title = "OTDR Test Report");
// The typical texts with names from all over Europe, beyond Windows-1252.
report::ReportTexts unicodeSampleTexts();

// Renders a report with typical values and the given events.
std::optional<std::string> renderSample(const std::string& path, const std::vector<report::EventRow>& events,
                                        const std::string& title = "OTDR Test Report");
std::optional<std::string> renderSample(const std::string& path, const std::vector<report::EventRow>& events,
                                        const report::ReportTexts& texts);

} // namespace pdftest
