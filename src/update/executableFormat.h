#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace update {

// Our own bound: a stripped build of the program is several hundred
// kilobytes, so a smaller download cannot be one.
inline constexpr qint64 kMinExecutableBytes = qint64{64} * 1024;

// What an ELF file must share with the running program to run in its place.
struct ElfIdentity {
    std::uint8_t elfClass = 0;  // EI_CLASS: 1 = 32-bit, 2 = 64-bit
    std::uint8_t byteOrder = 0; // EI_DATA: 1 = little-endian, 2 = big-endian
    std::uint16_t machine = 0;  // e_machine: 62 = x86-64, 183 = AArch64, ...
    friend bool operator==(const ElfIdentity&, const ElfIdentity&) = default;
};

// The identity of an ELF executable or position-independent executable from
// the start of its file; nothing for any other file.
std::optional<ElfIdentity> elfIdentity(QByteArrayView bytes);

// The identity of the running program's own file.
std::optional<ElfIdentity> runningElfIdentity();

// Why `bytes` cannot replace the running program (an identity of `running`),
// or nullopt when it looks like a build for this system.
std::optional<QString> checkExecutable(QByteArrayView bytes, const ElfIdentity& running);

} // namespace update
