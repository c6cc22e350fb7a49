// Writing traces back: unedited saves read back equal and are stable, edits change
// exactly their fields, texts keep the trace's code page.
#include "sor/writer.h"

#include "json/traceJson.h"
#include "sor/blockMap.h"
#include "sor/traceText.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <filesystem>
#include <fstream>

using namespace sortest;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

fs::path realTraces()
{
    return fs::path(TRACELUME_REAL_TRACES_DIR);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The dump without what a save changes by design: the file name, where the blocks
// sit, the format revision and the checksum status.
std::string valuesJson(sor::OtdrRawData r)
{
    r.FileName.clear();
    r.Blocks.clear();
    r.BlockSpans.clear();
    r.BellCoreVersion = 0;
    r.ChecksumOk.reset();
    r.RevisionOne = false;
    return json::traceJson(r);
}

// Every block the map lists, in order, with its bytes past its name (revision 1
// has no names, but for a few vendor blocks).
std::vector<std::pair<std::string, std::string>> blockBodies(const sor::OtdrRawData& r)
{
    std::vector<std::pair<std::string, std::string>> blocks;
    auto map = sor::readBlockMap(r.Content, r.HexContent);
    const auto* m = std::get_if<sor::BlockMap>(&map);
    if (!m) {
        ADD_FAILURE() << std::get<std::string>(map);
        return blocks;
    }
    for (const auto& e : m->entries) {
        std::string bytes = r.Content.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.size));
        if (bytes.starts_with(e.name + '\0'))
            bytes.erase(0, e.name.size() + 1);
        blocks.emplace_back(e.name, bytes);
    }
    return blocks;
}

// Empty when equal, else the two texts around their first difference (dumps are long).
std::string difference(const std::string& a, const std::string& b)
{
    if (a == b)
        return "";
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const std::size_t from = i < 120 ? 0 : i - 120;
    return "saved:    ..." + a.substr(from, 240) + "\noriginal: ..." + b.substr(from, 240);
}

sor::OtdrRawData saveAndRead(const sor::OtdrRawData& original, const sor::TraceEdits& edits = {},
                             std::string* bytes = nullptr)
{
    sor::WriteResult w = sor::writeSor(original, edits, sor::traceTextEncoder(original, text::Encoding::Automatic));
    EXPECT_FALSE(w.error) << *w.error;
    if (bytes)
        *bytes = w.bytes;
    sor::SorResult again = sor::DecodeSor(w.bytes, "saved.sor");
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.record.ChecksumOk, std::optional<bool>(true));
    EXPECT_TRUE(again.record.BlocksFromMap);
    for (const auto& warning : again.warnings)
        ADD_FAILURE() << "saved file warns: " << warning.text;
    return again.record;
}

std::string revisionOneTrace()
{
    GenFields gen;
    gen.wavelength = 1310;
    FxdFields fxd;
    fxd.sampleCounts = {3};
    fxd.groupIndex = 147000;
    KeyEventFields ke;
    EventFields launch;
    launch.type = "1F9999LS";
    launch.reflectance = -50000;
    launch.comment = "launch cable";
    EventFields end;
    end.number = 2;
    end.travelTime = 10000;
    end.type = "1E9999LS";
    ke.events = {launch, end};
    ke.totalLoss = 3500;
    return SorBuilder()
        .revisionOne()
        .add("GenParams", genParamsBody(gen, 1))
        .add("SupParams", supParamsBody({}))
        .add("FxdParams", fxdParamsBody(fxd, 1))
        .add("DataPts", dataPtsBody({1000, 2000, 3000}))
        .add("KeyEvents", keyEventsBody(ke, 1))
        .add("HPEvent", std::string(12, '\x05'))
        .build();
}

// Every shared sample and the builder's traces, by name and bytes.
std::vector<std::pair<std::string, std::string>> traces()
{
    std::vector<std::pair<std::string, std::string>> all{
        {"builder revision 2", standardTrace()},
        {"builder revision 1", revisionOneTrace()},
        {"builder with vendor block and empty entry", SorBuilder()
                                                          .add("GenParams", genParamsBody({}))
                                                          .add("SupParams", supParamsBody({}))
                                                          .add("FxdParams", fxdParamsBody({}))
                                                          .add("KeyEvents", keyEventsBody({}))
                                                          .addEmpty("LnkParams")
                                                          .add("DataPts", dataPtsBody({}))
                                                          .add("Vendor Blk ", std::string("\x01\x00\x02", 3))
                                                          .build()},
    };
    if (fs::is_directory(realTraces()))
        for (const auto& entry : fs::directory_iterator(realTraces()))
            if (entry.path().extension() == ".sor")
                all.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    return all;
}

} // namespace

TEST(Writer, UneditedSaveReadsBackEqualAndIsStable)
{
    for (const auto& [name, bytes] : traces()) {
        SCOPED_TRACE(name);
        sor::SorResult original = sor::DecodeSor(bytes, name);
        ASSERT_FALSE(original.error);
        std::string first;
        sor::OtdrRawData saved = saveAndRead(original.record, {}, &first);
        EXPECT_EQ(difference(valuesJson(saved), valuesJson(original.record)), "");
        // Blocks nobody edits keep their bytes: vendor blocks, data points, supplier parameters.
        const bool widened = original.record.RevisionOne;
        auto kept = [widened](std::vector<std::pair<std::string, std::string>> blocks) {
            std::erase_if(blocks, [widened](const auto& b) {
                return b.first == "GenParams" || b.first == "Cksum" ||
                       (widened && (b.first == "FxdParams" || b.first == "KeyEvents"));
            });
            return blocks;
        };
        EXPECT_EQ(kept(blockBodies(saved)), kept(blockBodies(original.record)));
        std::string second;
        saveAndRead(saved, {}, &second);
        EXPECT_EQ(second, first);
    }
}

// A revision-1 block of fixed parameters cut short is widened without filling the cut:
// zeros past it would read back as pulse widths and sample counts the trace never had,
// and with them samples the original did not show.
TEST(Writer, RevisionOneFixedParametersCutShortReadBackEqual)
{
    FxdFields fxd;
    fxd.sampleCounts = {3, 2};
    const std::string whole = fxdParamsBody(fxd, 1);
    // Inside the second pulse width's fields, right after the averages, before the thresholds.
    for (std::size_t cut : {std::size_t{20}, std::size_t{40}, std::size_t{44}, std::size_t{48}, whole.size() - 6}) {
        SCOPED_TRACE(cut);
        const std::string bytes = SorBuilder()
                                      .revisionOne()
                                      .add("GenParams", genParamsBody({}, 1))
                                      .add("SupParams", supParamsBody({}))
                                      .add("FxdParams", whole.substr(0, cut))
                                      .add("DataPts", dataPtsBody({1000, 2000, 3000, 4000, 5000}))
                                      .build();
        const sor::SorResult original = sor::DecodeSor(bytes, "cut.sor");
        ASSERT_FALSE(original.error);
        const sor::WriteResult w = sor::writeSor(original.record, {});
        ASSERT_FALSE(w.error) << *w.error;
        const sor::SorResult again = sor::DecodeSor(w.bytes, "saved.sor");
        ASSERT_FALSE(again.error);
        EXPECT_EQ(again.record.DataPoints.size(), original.record.DataPoints.size());
        EXPECT_EQ(difference(valuesJson(again.record), valuesJson(original.record)), "");
    }
}

TEST(Writer, EditsChangeExactlyTheirFields)
{
    sor::SorResult original = sor::DecodeSor(standardTrace(), "t.sor");
    sor::TraceEdits edits;
    edits.CableID = "C-17";
    edits.FiberID = "";
    edits.LocationA = "Exchange North";
    edits.LocationB = "Cabinet 4";
    edits.Operator = "J. Smith";
    edits.Comment = "relabelled";
    sor::OtdrRawData saved = saveAndRead(original.record, edits);

    sor::OtdrRawData expected = original.record;
    expected.GeneralParams.CableID = "C-17";
    expected.GeneralParams.FiberID = "";
    expected.GeneralParams.LocationA = "Exchange North";
    expected.GeneralParams.LocationB = "Cabinet 4";
    expected.GeneralParams.Operator = "J. Smith";
    expected.GeneralParams.Comment = "relabelled";
    EXPECT_EQ(difference(valuesJson(saved), valuesJson(expected)), "");
}

TEST(Writer, EditedEventsAreWrittenAndTheRestStays)
{
    for (const auto& [name, bytes] : traces()) {
        SCOPED_TRACE(name);
        sor::SorResult original = sor::DecodeSor(bytes, name);
        if (original.record.Events.size() < 2)
            continue;
        // Drop the first event, give the second a new type and a comment.
        std::vector<sor::OTDREvent> events;
        for (const auto& [number, e] : original.record.Events)
            events.push_back(e);
        events.erase(events.begin());
        events.front().EventType = "1F9999LS";
        events.front().Comment = "fixed";
        sor::TraceEdits edits;
        edits.Events = events;
        sor::OtdrRawData saved = saveAndRead(original.record, edits);

        sor::OtdrRawData expected = original.record;
        expected.Events.clear();
        std::int64_t number = 1;
        for (sor::OTDREvent e : events) {
            e.EventNumber = number;
            expected.Events[number++] = e;
        }
        // The fibre length follows the end-of-fibre event, wherever it now is.
        expected.FiberLength = saved.FiberLength;
        EXPECT_EQ(difference(valuesJson(saved), valuesJson(expected)), "");
    }
}

// Edits are stored in the trace's code page, unless its bytes would also be valid UTF-8:
// the reader takes those as UTF-8, so the text would come back changed.
TEST(Writer, CyrillicEditsKeepTheCodePage)
{
    const char* file = "iit-mtp6000-cyrillic.sor";
    const fs::path path = realTraces() / file;
    ASSERT_TRUE(fs::exists(path)) << path;
    sor::SorResult original = sor::DecodeSor(readFile(path), file);
    ASSERT_EQ(sor::traceCodePage(original.record, text::Encoding::Automatic), text::Encoding::Windows1251);
    const struct {
        const char* name;
        std::string typed;
        std::string stored;
        const char* note; // a piece of it; nullptr: none
    } cases[] = {
        {"in the code page", "Узел связи №3",
         "\xD3\xE7\xE5\xEB \xF1\xE2\xFF\xE7\xE8 \xB9"
         "3",
         nullptr},
        {"one letter in the code page", "Ш-1", "\xD8-1", nullptr},
        // D0 A8 is "РЁ" in Windows-1251 and "Ш" in UTF-8.
        {"bytes that are also UTF-8", "РЁ-1", "РЁ-1",
         "Location A written as UTF-8: in the trace's code page \"РЁ-1\" would read back as"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sor::TraceEdits edits;
        edits.LocationA = c.typed;
        sor::WriteResult w =
            sor::writeSor(original.record, edits, sor::traceTextEncoder(original.record, text::Encoding::Automatic));
        ASSERT_EQ(w.notes.size(), c.note ? 1U : 0U);
        EXPECT_TRUE(!c.note || w.notes[0].find(c.note) != std::string::npos) << (w.notes.empty() ? "" : w.notes[0]);
        sor::SorResult saved = sor::DecodeSor(w.bytes, file);
        EXPECT_EQ(saved.record.GeneralParams.LocationA, c.stored);
        const text::Encoding page = sor::traceCodePage(saved.record, text::Encoding::Automatic);
        EXPECT_EQ(page, text::Encoding::Windows1251);
        EXPECT_EQ(text::decodeText(saved.record.GeneralParams.LocationA, page), c.typed);
    }
}

TEST(Writer, TextTheCodePageCannotHoldIsWrittenAsUtf8WithANote)
{
    sor::SorResult original = sor::DecodeSor(standardTrace(), "t.sor");
    sor::TraceEdits edits;
    edits.Operator = "Łukasz 光";
    sor::WriteResult w = sor::writeSor(
        original.record, edits, [](std::string_view t) { return text::encodeText(t, text::Encoding::Windows1252); });
    ASSERT_EQ(w.notes.size(), 1u);
    EXPECT_NE(w.notes[0].find("Operator"), std::string::npos);
    EXPECT_EQ(sor::DecodeSor(w.bytes, "t.sor").record.GeneralParams.Operator, "Łukasz 光");
}

TEST(Writer, RefusesARecordWithoutItsBytes)
{
    sor::SorResult original = sor::DecodeSor(standardTrace(), "t.sor");
    sor::dropFileBytes(original.record);
    EXPECT_TRUE(sor::writeSor(original.record, {}).error);
}

TEST(Writer, EventsOfATraceWithoutFibreSpeedKeepTheirPositions)
{
    // No fixed parameters: no group index, so the reader puts every known event at 0.
    // Rebuilt events must read back there, not as "unknown".
    EventFields second;
    second.number = 2;
    second.travelTime = 5000;
    const std::string bytes = SorBuilder().add("KeyEvents", keyEventsBody({{EventFields{}, second}})).build();
    const sor::SorResult original = sor::DecodeSor(bytes, "no-speed.sor");
    ASSERT_EQ(original.record.Events.size(), 2u);
    std::vector<sor::OTDREvent> events;
    for (const auto& [number, e] : original.record.Events)
        events.push_back(e);
    sor::TraceEdits edits;
    edits.Events = events;
    const sor::WriteResult written = sor::writeSor(original.record, edits);
    ASSERT_FALSE(written.error) << *written.error;
    const sor::OtdrRawData saved = sor::DecodeSor(written.bytes, "saved.sor").record;
    ASSERT_EQ(saved.Events.size(), 2u);
    for (const auto& [number, e] : saved.Events)
        EXPECT_EQ(e.EventLocM, original.record.Events.at(number).EventLocM) << number;
}

// Bytes after the last block the map lists (one instrument writes a second checksum
// there) are kept after the new checksum, and the saved file reads back without a warning.
TEST(Writer, BytesAfterTheLastBlockAreKept)
{
    const std::string stray = "Cksum\0\0\0"s;
    const std::string fc3200 = readFile(realTraces() / "fibercloud-fc3200-stray-name.sor");
    ASSERT_GT(fc3200.size(), 103u);
    const struct {
        const char* name;
        std::string bytes;
        std::string after; // what follows the last listed block
    } cases[] = {
        {"builder", standardTrace() + "tail" + stray, "tail" + stray},
        {"FC3200", fc3200, fc3200.substr(fc3200.size() - 103)},
        {"none", standardTrace(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sor::SorResult original = sor::DecodeSor(c.bytes, "t.sor");
        ASSERT_FALSE(original.error);
        ASSERT_TRUE(original.record.BlocksFromMap);
        sor::TraceEdits edits;
        edits.Comment = "checked";
        std::string first;
        const sor::OtdrRawData saved = saveAndRead(original.record, edits, &first);
        EXPECT_TRUE(first.ends_with(c.after));
        EXPECT_EQ(blockBodies(saved).back().first, "Cksum");
        const std::size_t listedEnd = first.size() - c.after.size();
        EXPECT_EQ(first.substr(listedEnd - 8, 6), "Cksum"s + '\0') << "the new checksum ends the listed blocks";
        std::string second;
        saveAndRead(saved, edits, &second);
        EXPECT_EQ(second, first);
    }
}

// A trace whose stored checksum did not match is told apart before a save hides it.
TEST(Writer, ChecksumMismatchIsToldBeforeASave)
{
    const auto trace = [] {
        return SorBuilder().add("GenParams", genParamsBody({})).add("DataPts", dataPtsBody({1000}));
    };
    const struct {
        const char* name;
        std::string bytes;
        bool mismatched;
    } cases[] = {
        {"sound", trace().build(), false},
        {"another checksum stored", trace().storedChecksum(0x1234).build(), true},
        {"none stored (0)", trace().storedChecksum(0).build(), false},
        {"no checksum block", trace().withoutChecksum().build(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sor::SorResult read = sor::DecodeSor(c.bytes, "t.sor");
        ASSERT_FALSE(read.error);
        EXPECT_EQ(sor::checksumMismatched(read.record), c.mismatched);
    }
}
