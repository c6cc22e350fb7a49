// A cable's joints found from its fibres and each fibre's loss at each, checked
// against the cable the traces were built from.
#include "cable/cable.h"

#include "cable/cableOutput.h"
#include "cableModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tracelume-cable-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

cable::Options twoJobs()
{
    cable::Options o;
    o.jobs = 2;
    return o;
}

// Every fibre's loss at every joint within 0.05 dB of the truth, found or measured.
void expectLosses(const cable::Cable& c, const cablemodel::Cable& truth)
{
    ASSERT_EQ(c.tables.size(), 1u);
    const cable::Table& t = c.tables.front();
    ASSERT_EQ(t.joints.size(), truth.joints.size());
    for (std::size_t j = 0; j < truth.joints.size(); ++j)
        EXPECT_NEAR(t.joints[j], truth.joints[j], 10) << "joint " << j;
    ASSERT_EQ(c.fibres.size(), truth.losses.size());
    std::size_t measured = 0;
    for (std::size_t f = 0; f < truth.losses.size(); ++f) {
        const cable::Fibre& fibre = c.fibres[f];
        ASSERT_FALSE(fibre.row.error) << *fibre.row.error;
        ASSERT_EQ(fibre.losses.size(), truth.joints.size());
        for (std::size_t j = 0; j < truth.joints.size(); ++j) {
            const cable::JointLoss& l = fibre.losses[j];
            ASSERT_TRUE(l.loss) << "fibre " << f << " joint " << j << ": " << l.reason.value_or("");
            EXPECT_NEAR(*l.loss, truth.losses[f][j], 0.05) << "fibre " << f << " joint " << j;
            measured += l.found ? 0 : 1;
            // Under the threshold there is no event: the value is measured at the joint,
            // and closely enough that no value of 0 would pass.
            if (truth.losses[f][j] < 0.04) {
                EXPECT_FALSE(l.found) << "fibre " << f << " joint " << j;
                EXPECT_NEAR(*l.loss, truth.losses[f][j], 0.015) << "fibre " << f << " joint " << j;
            }
        }
    }
    EXPECT_GE(measured, 6u);
}

TEST_F(CableTest, JointsFoundAndEveryFibreMeasuredAtEach)
{
    const cablemodel::Cable truth = cablemodel::standardCable();
    const cable::Cable c = cable::cableOf(cablemodel::writeCable(truth, dir), twoJobs());
    expectLosses(c, truth);

    // The bend is fibre 5's own; no other fibre has an event of its own.
    for (std::size_t f = 0; f < c.fibres.size(); ++f) {
        const auto& extra = c.fibres[f].extra;
        if (f != 4) {
            EXPECT_TRUE(extra.empty()) << "fibre " << f << " at " << extra.front().position;
            continue;
        }
        ASSERT_EQ(extra.size(), 1u);
        EXPECT_NEAR(extra[0].position, 4200, 10);
        EXPECT_NEAR(extra[0].loss, 0.40, 0.05);
        EXPECT_EQ(extra[0].kind, "non-reflective");
        EXPECT_FALSE(extra[0].bend); // one wavelength: nothing to tell a bend by
    }

    // The statistics of each joint are those of the true losses.
    const cable::Table& t = c.tables.front();
    ASSERT_EQ(t.stats.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        std::vector<double> values;
        for (const auto& fibre : truth.losses)
            values.push_back(fibre[j]);
        const cable::JointStats expected = cable::jointStats(values);
        EXPECT_EQ(t.stats[j].values, 12u);
        EXPECT_NEAR(*t.stats[j].mean, *expected.mean, 0.02);
        EXPECT_NEAR(*t.stats[j].worst, *expected.worst, 0.05);
        EXPECT_NEAR(*t.stats[j].deviation, *expected.deviation, 0.02);
    }
}

TEST_F(CableTest, ReferenceTraceGivesTheJoints)
{
    const cablemodel::Cable truth = cablemodel::standardCable();
    const std::vector<std::string> files = cablemodel::writeCable(truth, dir);
    cable::Options o = twoJobs();
    o.reference = files[11]; // every joint an event on it, the bend not
    o.load.thresholds.maxSpliceLoss = 0.2;
    const cable::Cable c = cable::cableOf(files, o);
    expectLosses(c, truth);
    EXPECT_EQ(c.fibres[4].extra.size(), 1u);
    // Over the limit, found or measured; well under it, not.
    for (std::size_t f = 0; f < truth.losses.size(); ++f)
        for (std::size_t j = 0; j < truth.joints.size(); ++j) {
            const double loss = truth.losses[f][j];
            const bool clear = loss >= 0.25 || loss <= 0.15;
            EXPECT_TRUE(!clear || c.fibres[f].losses[j].fails == (loss >= 0.25)) << "fibre " << f << " joint " << j;
        }

    o.reference = (dir / "missing.sor").string();
    const cable::Cable failed = cable::cableOf(files, o);
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->find("missing.sor"), std::string::npos) << *failed.error;
}

TEST_F(CableTest, FibreEndingBeforeAJointOrTooNoisySaysWhy)
{
    cablemodel::Cable truth = cablemodel::standardCable();
    std::vector<std::string> files = cablemodel::writeCable(truth, dir);
    // Fibre 1 cut at 4.5 km: the last joint lies past its end.
    model::Fibre cut = cablemodel::fibreAt(truth, 0, 1310);
    cut.end = 4500;
    std::erase_if(cut.features, [](const model::Feature& f) { return f.position > 4500; });
    pairmodel::TraceOptions options;
    options.wavelength = 1310;
    options.fiberId = "F01";
    std::ofstream(files[0], std::ios::binary) << pairmodel::traceFile(cut, options);
    // Fibre 2 so noisy (the noise over the backscatter) that nothing can be measured
    // where it has no event: its events stored, the first joint's not.
    model::Fibre noisy = cablemodel::fibreAt(truth, 1, 1310);
    noisy.noiseLevel = -6;
    pairmodel::TraceOptions stored = options;
    stored.fiberId = "F02";
    stored.events = {{0, "1F9999LS", 0, -45.0},
                     {3200, "0F9999LS", truth.losses[1][1], std::nullopt},
                     {5100, "0F9999LS", truth.losses[1][2], std::nullopt},
                     {8000, "1E9999LS", 0, -14.0}};
    std::ofstream(files[1], std::ios::binary) << pairmodel::traceFile(noisy, stored);
    // And a file that is no trace.
    std::ofstream(dir / "F13.sor", std::ios::binary) << "not a trace";
    files.push_back((dir / "F13.sor").string());

    const cable::Cable c = cable::cableOf(files, twoJobs());
    ASSERT_EQ(c.tables.size(), 1u);
    EXPECT_EQ(c.tables.front().joints.size(), 3u);
    const cable::JointLoss& last = c.fibres[0].losses.at(2);
    EXPECT_FALSE(last.loss);
    ASSERT_TRUE(last.reason);
    EXPECT_NE(last.reason->find("ends"), std::string::npos) << *last.reason;
    EXPECT_TRUE(c.fibres[0].losses.at(0).loss);
    const cable::JointLoss& noise = c.fibres[1].losses.at(0);
    EXPECT_FALSE(noise.loss) << *noise.loss;
    EXPECT_NE(noise.reason.value_or("").find("too noisy"), std::string::npos) << noise.reason.value_or("");
    EXPECT_TRUE(c.fibres[1].losses.at(1).found);
    EXPECT_EQ(c.tables.front().stats.at(0).values, 11u);
    EXPECT_EQ(c.tables.front().stats.at(2).values, 11u);
    // The broken file fails alone, in no table, its reason in the outputs.
    EXPECT_TRUE(c.fibres.back().row.error);
    EXPECT_NE(cable::cableCsv(c).find("F13.sor"), std::string::npos);
    EXPECT_NE(cable::cableJson(c).find("\"Error\""), std::string::npos);
}

TEST_F(CableTest, TwoWavelengthsMakeTwoTablesAndMarkTheBend)
{
    const cablemodel::Cable truth = cablemodel::standardCable();
    cablemodel::writeCable(truth, dir, 1310);
    cablemodel::writeCable(truth, dir, 1550, "-1550");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    const cable::Cable c = cable::cableOf(files, twoJobs());
    ASSERT_EQ(c.tables.size(), 2u);
    EXPECT_EQ(c.tables[0].wavelength, 1310);
    EXPECT_EQ(c.tables[1].wavelength, 1550);
    for (const cable::Table& t : c.tables) {
        EXPECT_EQ(t.joints.size(), 3u);
        EXPECT_EQ(t.fibres.size(), 12u);
    }
    for (const cable::Fibre& f : c.fibres) {
        const bool bent = f.row.fiberNo == "F05";
        ASSERT_EQ(f.extra.size(), bent ? 1u : 0u) << f.row.file;
        EXPECT_TRUE(!bent || f.extra[0].bend) << f.row.file;
        for (const cable::JointLoss& l : f.losses)
            EXPECT_FALSE(l.bend) << f.row.file << " at " << l.position;
    }
    // A table per wavelength in the CSV, apart by an empty line.
    const std::string csv = cable::cableCsv(c);
    EXPECT_NE(csv.find("\n\nFile,Fiber,Wavelength [nm]"), std::string::npos);
}

profile::LinkEvent spliceAt(double metres)
{
    profile::LinkEvent e;
    e.position = metres;
    e.loss = 0.1;
    return e;
}

// The rule alone: where at least half of the fibres (and never one alone) have an event.
TEST(FindJoints, HalfOfTheFibresWithinTheTolerance)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> events; // per fibre, m
        std::vector<double> joints;
    };
    const Case cases[] = {
        {"every fibre", {{1000}, {1005}, {995}, {1002}}, {1002}},
        {"half of them", {{1000}, {1004}, {}, {}}, {1002}},
        {"fewer than half", {{1000}, {}, {}, {}, {}}, {}},
        {"one fibre alone is its own", {{1000}}, {}},
        {"too far apart to be one", {{1000}, {1030}, {1000}, {1030}}, {1000, 1030}},
        {"one event per fibre per joint", {{1000, 1008}, {}, {}, {}}, {}},
        {"three joints, a stray", {{500, 900, 2000}, {505, 2001}, {498, 898, 1500, 2003}, {901}}, {500, 900, 2001}},
    };
    for (const Case& c : cases) {
        std::vector<profile::TraceFacts> facts(c.events.size());
        std::vector<const profile::TraceFacts*> pointers;
        for (std::size_t f = 0; f < c.events.size(); ++f) {
            for (const double p : c.events[f])
                facts[f].events.push_back(spliceAt(p));
            pointers.push_back(&facts[f]);
        }
        const std::vector<double> joints = cable::findJoints(pointers, 20);
        ASSERT_EQ(joints.size(), c.joints.size()) << c.name;
        for (std::size_t j = 0; j < joints.size(); ++j)
            EXPECT_NEAR(joints[j], c.joints[j], 1.01) << c.name;
    }
}

TEST(JointStats, MeanWorstDeviation)
{
    const cable::JointStats s = cable::jointStats({0.1, 0.2, 0.3});
    EXPECT_DOUBLE_EQ(*s.mean, 0.2);
    EXPECT_DOUBLE_EQ(*s.worst, 0.3);
    EXPECT_NEAR(*s.deviation, 0.1, 1e-12);
    EXPECT_FALSE(cable::jointStats({0.1}).deviation);
    EXPECT_FALSE(cable::jointStats({}).mean);
}

} // namespace
