// Builds trace files in memory (revision 2, or the older revision 1): the tests'
// small traces and the bundled demo trace are made with it, so no fixture is an
// opaque blob.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sortest {

// Little-endian fields and zero-terminated texts.
std::string u16(std::uint32_t v);
std::string u32(std::uint32_t v);
std::string i16(std::int32_t v);
std::string i32(std::int32_t v);
std::string cstr(const std::string& text);

struct GenFields {
    std::string lang = "EN";
    std::string cableId = "CABLE1";
    std::string fiberId = "FIBER1";
    std::uint16_t fiberType = 652;
    std::uint16_t wavelength = 1550; // nm
    std::string locationA = "Site A";
    std::string locationB = "Site B";
    std::string cableCode = "CC";
    std::string buildCondition = "BC";
    std::uint32_t userOffset = 0;
    std::uint32_t userOffsetDistance = 0;
    std::string operatorName = "Operator";
    std::string comment = "Comment";
};

struct SupFields {
    std::vector<std::string> texts = {"Maker", "Model", "SN1", "Module", "MSN1", "1.0", "Other"};
};

struct FxdFields {
    std::uint32_t timestamp = 1700000000; // seconds since 1970 UTC
    std::string unit = "mt";
    std::uint16_t actualWavelength = 15500; // 0.1 nm
    std::int32_t ao = 0;
    std::int32_t aod = 0;
    std::vector<std::uint16_t> pulseWidths = {100};    // ns
    std::vector<std::uint32_t> dataSpacing = {100000}; // 1e-8 units of the reader's rule
    std::vector<std::uint32_t> sampleCounts = {0};
    std::uint32_t groupIndex = 146800; // IOR * 100000
    std::uint16_t backscatter = 800;   // 0.1 dB
    std::uint32_t averages = 1000;
    std::uint16_t averagingTime = 1800;
    std::string tail = std::string(20, '\0'); // fields the reader does not read
};

struct EventFields {
    std::uint16_t number = 1;
    std::uint32_t travelTime = 0;  // 0.1 ns
    std::int16_t slope = 0;        // 0.001 dB/km
    std::int16_t spliceLoss = 0;   // 0.001 dB
    std::int32_t reflectance = 0;  // 0.001 dB, stored as 32-bit two's complement
    std::string type = "0F9999LS"; // 8 characters
    std::uint32_t markers[5] = {0, 0, 0, 0, 0};
    std::string comment; // written zero-terminated
};

struct KeyEventFields {
    std::vector<EventFields> events;
    std::int32_t totalLoss = 0; // 0.001 dB, first field of the 22-byte summary
    std::uint16_t orl = 0;      // 0.001 dB, optical return loss in the summary
};

// Block bodies, without the block's name and its zero byte. Revision 1 leaves out
// the fields it does not have: the fibre type and user offset distance of the
// general parameters, the acquisition offset distance and averaging time of the
// fixed parameters, the five markers of each event.
std::string genParamsBody(const GenFields& f, int revision = 2);
std::string supParamsBody(const SupFields& f);
std::string fxdParamsBody(const FxdFields& f, int revision = 2);
std::string keyEventsBody(const KeyEventFields& f, int revision = 2);
// Stored sample values (level in 0.001 dB, positive = below 0 dB) with the
// group's scale factor (1000 = 1.0).
std::string dataPtsBody(const std::vector<std::uint16_t>& samples, std::uint16_t scaleFactor = 1000);

// CRC-16 with polynomial 0x1021 from `init`: 0xffff is CCITT-FALSE, 0 is XMODEM.
std::uint16_t crc16(const std::string& data, std::uint16_t init = 0xffff);

// A whole file: "Map" with its table, the blocks in order, then "Cksum" holding
// CCITT-FALSE over every byte before the value.
class SorBuilder {
public:
    SorBuilder& add(std::string name, std::string body);
    // A map entry of size 0 (an empty LnkParams): listed, but no bytes in the file.
    SorBuilder& addEmpty(std::string name);
    // Without the checksum block (and without its mention in the map).
    SorBuilder& withoutChecksum();
    // Stores this value instead of the computed one.
    SorBuilder& storedChecksum(std::uint16_t value);
    // The revision-1 layout: no names before the map or the blocks, revision 100,
    // sizes without names, a checksum block of the value alone. The bodies must be
    // made for revision 1.
    SorBuilder& revisionOne();
    std::string build() const;

private:
    struct Block {
        std::string name;
        std::string body;
        bool empty = false; // listed with size 0, not written
    };
    std::vector<Block> blocks_;
    bool checksum_ = true;
    bool revisionOne_ = false;
    std::optional<std::uint16_t> storedChecksum_;
};

// A complete small trace: general, supplier and fixed parameters, key events, data points.
std::string standardTrace();

} // namespace sortest
