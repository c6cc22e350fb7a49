// tracelume-sign: the release maintainer's tool for update signatures.
//
//   tracelume-sign keygen KEYFILE        new secret key in KEYFILE (mode 0600),
//                                        public key printed as 64 hex digits
//   tracelume-sign sign [--force] KEYFILE FILE
//                                        writes FILE.ed25519, the 64-byte signature;
//                                        an existing one only with --force
//   tracelume-sign verify PUBKEY FILE    checks FILE.ed25519 against the public key
//
// The signature is pure Ed25519 over the whole file, no hashing in front,
// which is what the program's update check verifies.

#include <sodium.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SecretKey = std::array<unsigned char, crypto_sign_SECRETKEYBYTES>;
using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;
using Signature = std::array<unsigned char, crypto_sign_BYTES>;

int usage()
{
    std::fputs("usage: tracelume-sign keygen KEYFILE\n"
               "       tracelume-sign sign [--force] KEYFILE FILE\n"
               "       tracelume-sign verify PUBKEY FILE\n",
               stderr);
    return 2;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "tracelume-sign: %s\n", message.c_str());
    return 1;
}

std::string toHex(const unsigned char* bytes, size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

template <size_t N>
std::optional<std::array<unsigned char, N>> fromHex(const std::string& hex)
{
    std::array<unsigned char, N> out{};
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 || length != N ||
        end != hex.data() + hex.size())
        return std::nullopt;
    return out;
}

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Anything at all stands at `path`, a dangling link included.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The whole content of a regular file. Folders, devices and pipes are refused
// before anything is read.
std::optional<std::string> readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer; regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemError("cannot open " + path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return systemError("cannot read " + path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return path + (S_ISDIR(info.st_mode) ? " is a folder, not a file" : " is not a regular file");
    }
    bytes.clear();
    bytes.reserve(static_cast<size_t>(info.st_size));
    unsigned char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return systemError("cannot read " + path, error);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return std::nullopt;
}

std::optional<std::string> writeAll(int fd, const std::string& path, const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemError("cannot write " + path, n < 0 ? errno : EIO);
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        return systemError("cannot write " + path, errno);
    return std::nullopt;
}

// Creates the file, which must not exist yet (not even as a link), and writes
// all bytes; a file left half-written is removed again.
std::optional<std::string> writeNewFile(const std::string& path, const void* data, size_t size, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return systemError("cannot create " + path, errno);
    std::optional<std::string> error = writeAll(fd, path, data, size);
    if (::close(fd) != 0 && !error)
        error = systemError("cannot write " + path, errno);
    if (error)
        ::unlink(path.c_str());
    return error;
}

// Writes a temporary file beside `path` and renames it over `path`: whatever
// stood there before, a link included, is replaced, never written through.
std::optional<std::string> replaceFile(const std::string& path, const void* data, size_t size, mode_t mode)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return systemError("cannot create a temporary file beside " + path, errno);
    std::optional<std::string> error;
    if (::fchmod(fd, mode) != 0)
        error = systemError("cannot write " + temporary, errno);
    if (!error)
        error = writeAll(fd, temporary, data, size);
    if (::close(fd) != 0 && !error)
        error = systemError("cannot write " + temporary, errno);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = systemError("cannot replace " + path, errno);
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

// The key file holds the 64-byte libsodium secret key (seed and public key)
// as 128 hex digits and a line break.
std::optional<std::string> readSecretKey(const std::string& path, SecretKey& key)
{
    std::vector<unsigned char> bytes;
    if (auto error = readFile(path, bytes))
        return error;
    std::string text(bytes.begin(), bytes.end());
    sodium_memzero(bytes.data(), bytes.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto parsed = fromHex<crypto_sign_SECRETKEYBYTES>(text);
    sodium_memzero(text.data(), text.size());
    if (!parsed)
        return "cannot read a secret key (128 hex digits) from " + path;
    key = *parsed;
    return std::nullopt;
}

int keygen(const std::string& keyFile)
{
    PublicKey publicKey{};
    SecretKey secretKey{};
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    std::string text = toHex(secretKey.data(), secretKey.size()) + "\n";
    sodium_memzero(secretKey.data(), secretKey.size());
    const bool existed = exists(keyFile);
    const std::optional<std::string> error = writeNewFile(keyFile, text.data(), text.size(), 0600);
    sodium_memzero(text.data(), text.size());
    if (error)
        return fail(*error + (existed ? " (an existing key is never overwritten)" : ""));
    // The key is of no use without its public half: it goes again when that cannot be given out.
    const std::string line = toHex(publicKey.data(), publicKey.size()) + "\n";
    errno = 0;
    if (std::fputs(line.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        const int printError = errno != 0 ? errno : EIO;
        ::unlink(keyFile.c_str());
        return fail(systemError("cannot print the public key", printError) + "; " + keyFile + " was removed");
    }
    return 0;
}

int sign(const std::string& keyFile, const std::string& file, bool force)
{
    SecretKey secretKey{};
    if (auto error = readSecretKey(keyFile, secretKey))
        return fail(*error);
    std::vector<unsigned char> message;
    if (auto error = readFile(file, message)) {
        sodium_memzero(secretKey.data(), secretKey.size());
        return fail(*error);
    }
    if (message.empty())
        std::fprintf(stderr, "tracelume-sign: warning: %s is empty; no build of the program installs it\n",
                     file.c_str());
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secretKey.data());
    sodium_memzero(secretKey.data(), secretKey.size());
    const std::string out = file + ".ed25519";
    const std::optional<std::string> error = force ? replaceFile(out, signature.data(), signature.size(), 0644)
                                                   : writeNewFile(out, signature.data(), signature.size(), 0644);
    if (error)
        return fail(*error + (!force && exists(out) ? " (pass --force to replace it)" : ""));
    return 0;
}

int verify(const std::string& publicKeyHex, const std::string& file)
{
    const auto publicKey = fromHex<crypto_sign_PUBLICKEYBYTES>(publicKeyHex);
    if (!publicKey)
        return fail("the public key must be 64 hex digits");
    std::vector<unsigned char> message;
    std::vector<unsigned char> signature;
    if (auto error = readFile(file, message))
        return fail(*error);
    if (auto error = readFile(file + ".ed25519", signature))
        return fail(*error);
    if (signature.size() != crypto_sign_BYTES)
        return fail("ed25519 signature must be 64 bytes long and was " + std::to_string(signature.size()));
    if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey->data()) != 0)
        return fail("invalid ed25519 signature");
    std::puts("signature ok");
    return 0;
}

int run(const std::vector<std::string>& args)
{
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tracelume-sign %s\n", TRACELUME_VERSION);
        return 0;
    }
    if (args.size() == 2 && args[0] == "keygen")
        return keygen(args[1]);
    if (args.size() == 3 && args[0] == "sign")
        return sign(args[1], args[2], false);
    if (args.size() == 4 && args[0] == "sign" && args[1] == "--force")
        return sign(args[2], args[3], true);
    if (args.size() == 3 && args[0] == "verify")
        return verify(args[1], args[2]);
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit fails a write ("File too large") instead of ending the program mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (sodium_init() < 0)
        return fail("cannot initialise libsodium");
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) { // out of memory on a huge file, say
        return fail(e.what());
    }
}
