/*
 * Helpers for tests that render a PDF report and read it back. The sample texts, plot and events
 * go through renderSample() into a file named by tempPath(); wordsOf() then runs pdftotext on it
 * and returns each word with its page and place in millimetres, for findWord() to search. The
 * inputs are fixed, so expected values can be written into the tests.
 */
#include "support/pdfTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

namespace pdftest {

bool haveTool(const std::string& name)
{
    // The shell's "command -v" exits with 0 only when it finds the name; its output is discarded.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command wrote to standard output, and nullopt if it could not be started or
// ended with a status other than 0. A command that succeeds without output gives an empty string,
// not nullopt.
std::optional<std::string> runTool(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

namespace {

std::string unescapeXml(std::string s)
{
    // &amp; has to come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
    // first would turn it into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::strlen(from), to);
    return s;
}

} // namespace

std::vector<Word> wordsOf(const std::string& pdfPath)
{
    std::vector<Word> words;
    const auto html = runTool("pdftotext -bbox '" + pdfPath + "' -");
    if (!html)
        return words;
    static const std::regex kLine(
        R"re(<page |<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    int page = 0;
    for (auto it = std::sregex_iterator(html->begin(), html->end(), kLine); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        if (!m[1].matched) {
            ++page;
            continue;
        }
        words.push_back({page, std::stod(m[1]) * kMmPerPt, std::stod(m[2]) * kMmPerPt, std::stod(m[3]) * kMmPerPt,
                         std::stod(m[4]) * kMmPerPt, unescapeXml(m[5])});
    }
    return words;
}

std::optional<Word> findWord(const std::vector<Word>& words, const std::string& text, int page)
{
    for (const auto& w : words)
        if (w.text == text && (page == 0 || w.page == page))
            return w;
    return std::nullopt;
}

QImage testPlot()
{
    QImage image(1536, 384, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(40, 60, 1500, 330);
    painter.drawRect(30, 20, 1490, 340);
    return image;
}

std::vector<report::EventRow> testEvents(int count)
{
    std::vector<report::EventRow> events;
    for (int i = 1; i <= count; ++i)
        events.push_back({i, i % 3 == 0 ? "1F9999LS" : "0F9999LS", 1234.5 * i, 0.05 * i, -45.25 - i});
    return events;
}

std::string tempPath(const std::string& name)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "tracelume-pdf" /
                                      (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::filesystem::remove(path);
    return path.string();
}

report::ReportTexts sampleTexts(const std::string& title)
{
    report::ReportTexts t;
    t.title = title;
    t.wavelength = "1550";
    t.pulseWidth = "100";
    t.fiberType = "G.652 (standard single-mode)";
    t.locationStart = "Central Office Rack 3";
    t.locationEnd = "Customer Premises B";
    t.project = "Fibre Backbone Nord";
    t.customer = "Stadtwerke Musterstadt";
    t.remarks = "Splice closure checked, all connectors cleaned.";
    t.ior = "1.468200";
    t.tester = "Jörg Müller";
    t.contact = "joerg@example.com";
    t.fiberNo = "F-017";
    t.fiberLength = "4821.50";
    return t;
}

report::ReportTexts unicodeSampleTexts()
{
    report::ReportTexts t = sampleTexts();
    t.project = "Łódź";
    t.customer = "Kovář";
    t.tester = "Ștefan";
    t.contact = "Işık";
    t.locationStart = "Карпенко";
    t.locationEnd = "Ελληνικά";
    return t;
}

std::optional<std::string> renderSample(const std::string& path, const std::vector<report::EventRow>& events,
                                        const std::string& title)
{
    return renderSample(path, events, sampleTexts(title));
}

std::optional<std::string> renderSample(const std::string& path, const std::vector<report::EventRow>& events,
                                        const report::ReportTexts& texts)
{
    return report::RenderPDF(path, texts, testPlot(), events, QDateTime(QDate(2023, 11, 14), QTime(22, 13), Qt::UTC));
}

} // namespace pdftest
