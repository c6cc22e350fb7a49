// The combined document's "Cable joints" page, from the model cable's traces.
#include "batch/batch.h"
#include "cableModel.h"
#include "support/pdfTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(CablePage, JointsTableAndStatisticsAfterTheSummary)
{
    if (!pdftest::haveTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path dir = fs::temp_directory_path() / ("tracelume-cable-page-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::vector<std::string> files = cablemodel::writeCable(cablemodel::standardCable(), dir / "traces");
    batch::Options o;
    o.combinedPath = (dir / "cable.pdf").string();
    o.cableJoints = true;
    o.thresholds.maxSpliceLoss = 0.25; // 0.28 and 0.30 dB are over it
    o.jobs = 2;
    std::atomic<bool> cancel{false};
    const batch::Result r = batch::run(files, o, {}, cancel);
    ASSERT_FALSE(r.combinedError) << *r.combinedError;
    EXPECT_EQ(r.failed(), 0u);
    // The summary, the joints, a page per fibre.
    const auto info = pdftest::runTool("pdfinfo '" + o.combinedPath + "'").value_or("");
    EXPECT_NE(info.find("Pages:           14"), std::string::npos) << info;
    const std::string page = pdftest::runTool("pdftotext -layout -f 2 -l 2 '" + o.combinedPath + "' -").value_or("");
    EXPECT_NE(page.find("Cable joints, 1310 nm"), std::string::npos) << page;
    EXPECT_NE(page.find("Joint statistics, 1310 nm"), std::string::npos) << page;
    for (const char* joint : {"1,500 m [dB]", "3,200 m [dB]", "5,100 m [dB]"})
        EXPECT_NE(page.find(joint), std::string::npos) << joint << "\n" << page;
    // Fibre 1: 0.02 dB measured at the first joint (marked), its events at the others;
    // fibre 5's bend is its own event.
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(F01\s+0\.020\*\s+0\.2\d\d\s+0\.1\d\d\s+0\n)"))) << page;
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(F05\s+0\.19\d\s+0\.030\*\s+0\.1\d\d\s+1\n)"))) << page;
    fs::remove_all(dir);

    // Without the option the document is as before.
    o.cableJoints = false;
    fs::create_directories(dir);
    const std::vector<std::string> again = cablemodel::writeCable(cablemodel::standardCable(), dir / "traces");
    ASSERT_FALSE(batch::run(again, o, {}, cancel).combinedError);
    EXPECT_NE(pdftest::runTool("pdfinfo '" + o.combinedPath + "'").value_or("").find("Pages:           13"),
              std::string::npos);
    fs::remove_all(dir);
}

} // namespace
