/*
 * Decides from its size and ELF header whether a download could take the place of the running
 * program. The running program's own header is read through /proc and reduced to class, byte order
 * and machine. The download's bytes go through the same parser, and the two identities have to be
 * equal. A failed check yields a message, a passed one nullopt.
 */
#include "update/executableFormat.h"

#include <QFile>

#include <cstddef>

#include <elf.h>

namespace update {
namespace {

// The fields read here lie where the 32- and 64-bit headers agree.
static_assert(sizeof(Elf32_Ehdr) == 52 && sizeof(Elf64_Ehdr) == 64);
static_assert(offsetof(Elf32_Ehdr, e_type) == offsetof(Elf64_Ehdr, e_type) &&
              offsetof(Elf32_Ehdr, e_machine) == offsetof(Elf64_Ehdr, e_machine));

// The caller makes sure that `at` + 1 lies inside `bytes`. 3E 00 read as little-endian and 00 3E
// read as big-endian both give 62; any order other than ELFDATA2LSB is read as big-endian.
std::uint16_t readU16(QByteArrayView bytes, qsizetype at, std::uint8_t byteOrder)
{
    const auto lo = static_cast<std::uint8_t>(bytes[byteOrder == ELFDATA2LSB ? at : at + 1]);
    const auto hi = static_cast<std::uint8_t>(bytes[byteOrder == ELFDATA2LSB ? at + 1 : at]);
    return static_cast<std::uint16_t>(lo | hi << 8);
}

QString describe(const ElfIdentity& id)
{
    return QStringLiteral("%1-bit %2-endian, machine %3")
        .arg(id.elfClass == ELFCLASS64 ? 64 : 32)
        .arg(id.byteOrder == ELFDATA2LSB ? QStringLiteral("little") : QStringLiteral("big"))
        .arg(id.machine);
}

} // namespace

std::optional<ElfIdentity> elfIdentity(QByteArrayView bytes)
{
    // The class is not known yet, so the smaller header, 52 bytes, is the first bound. It covers
    // each field read below; the full 64 bytes are demanded once the class is 64-bit.
    if (bytes.size() < qsizetype(sizeof(Elf32_Ehdr)) || !bytes.startsWith(QByteArrayView(ELFMAG, SELFMAG)))
        return std::nullopt;
    const ElfIdentity id{static_cast<std::uint8_t>(bytes[EI_CLASS]), static_cast<std::uint8_t>(bytes[EI_DATA]),
                         readU16(bytes, offsetof(Elf64_Ehdr, e_machine), static_cast<std::uint8_t>(bytes[EI_DATA]))};
    const qsizetype headerBytes = id.elfClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if ((id.elfClass != ELFCLASS32 && id.elfClass != ELFCLASS64) ||
        (id.byteOrder != ELFDATA2LSB && id.byteOrder != ELFDATA2MSB) || bytes[EI_VERSION] != EV_CURRENT ||
        bytes.size() < headerBytes)
        return std::nullopt;
    const std::uint16_t type = readU16(bytes, offsetof(Elf64_Ehdr, e_type), id.byteOrder);
    if (type != ET_EXEC && type != ET_DYN)
        return std::nullopt; // an object file or a core dump
    return id;
}

std::optional<ElfIdentity> runningElfIdentity()
{
    QFile self(QStringLiteral("/proc/self/exe"));
    if (!self.open(QIODevice::ReadOnly))
        return std::nullopt;
    // 64 bytes are enough for either class, as the 32-bit header is shorter.
    return elfIdentity(self.read(sizeof(Elf64_Ehdr)));
}

std::optional<QString> checkExecutable(QByteArrayView bytes, const ElfIdentity& running)
{
    // Tested before the header, so that a download cut short is reported by its size.
    if (bytes.size() < kMinExecutableBytes)
        return QStringLiteral("the download has only %1 bytes, too few for a build of the program").arg(bytes.size());
    const std::optional<ElfIdentity> id = elfIdentity(bytes);
    if (!id)
        return QStringLiteral("the download is not an executable program for this system");
    if (*id != running)
        return QStringLiteral("the download is a program for another system (%1, this one is %2)")
            .arg(describe(*id), describe(running));
    return std::nullopt;
}

} // namespace update
