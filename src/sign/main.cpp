// tracelume-sign: the release maintainer's tool for update signatures.
//
//   tracelume-sign keygen KEYFILE        new secret key in KEYFILE (mode 0600),
//                                        public key printed as 64 hex digits
//   tracelume-sign sign KEYFILE FILE     writes FILE.ed25519, the 64-byte signature
//   tracelume-sign verify PUBKEY FILE    checks FILE.ed25519 against the public key
//
// The signature is pure Ed25519 over the whole file, no hashing in front,
// which is what the program's update check verifies.

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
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
               "       tracelume-sign sign KEYFILE FILE\n"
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

std::optional<std::vector<unsigned char>> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Creates the file (never overwriting one) and writes all bytes.
bool writeNewFile(const std::string& path, const void* data, size_t size, mode_t mode, bool replace)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            ::close(fd);
            errno = e;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0 && ::close(fd) == 0;
}

// The key file holds the 64-byte libsodium secret key (seed and public key)
// as 128 hex digits and a line break.
std::optional<SecretKey> readSecretKey(const std::string& path)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    auto key = fromHex<crypto_sign_SECRETKEYBYTES>(text);
    sodium_memzero(text.data(), text.size());
    return key;
}

int keygen(const std::string& keyFile)
{
    PublicKey publicKey{};
    SecretKey secretKey{};
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    std::string text = toHex(secretKey.data(), secretKey.size()) + "\n";
    sodium_memzero(secretKey.data(), secretKey.size());
    const bool written = writeNewFile(keyFile, text.data(), text.size(), 0600, false);
    const int error = errno;
    sodium_memzero(text.data(), text.size());
    if (!written)
        return fail("cannot create " + keyFile + ": " + std::strerror(error) +
                    (error == EEXIST ? " (an existing key is never overwritten)" : ""));
    std::printf("%s\n", toHex(publicKey.data(), publicKey.size()).c_str());
    return 0;
}

int sign(const std::string& keyFile, const std::string& file)
{
    auto secretKey = readSecretKey(keyFile);
    if (!secretKey)
        return fail("cannot read a secret key (128 hex digits) from " + keyFile);
    const auto message = readFile(file);
    if (!message) {
        sodium_memzero(secretKey->data(), secretKey->size());
        return fail("cannot read " + file);
    }
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, message->data(), message->size(), secretKey->data());
    sodium_memzero(secretKey->data(), secretKey->size());
    const std::string out = file + ".ed25519";
    if (!writeNewFile(out, signature.data(), signature.size(), 0644, true))
        return fail("cannot write " + out + ": " + std::strerror(errno));
    return 0;
}

int verify(const std::string& publicKeyHex, const std::string& file)
{
    const auto publicKey = fromHex<crypto_sign_PUBLICKEYBYTES>(publicKeyHex);
    if (!publicKey)
        return fail("the public key must be 64 hex digits");
    const auto message = readFile(file);
    const auto signature = readFile(file + ".ed25519");
    if (!message || !signature)
        return fail("cannot read " + file + " and " + file + ".ed25519");
    if (signature->size() != crypto_sign_BYTES)
        return fail("ed25519 signature must be 64 bytes long and was " + std::to_string(signature->size()));
    if (crypto_sign_verify_detached(signature->data(), message->data(), message->size(), publicKey->data()) != 0)
        return fail("invalid ed25519 signature");
    std::puts("signature ok");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0)
        return fail("cannot initialise libsodium");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tracelume-sign %s\n", TRACELUME_VERSION);
        return 0;
    }
    if (args.size() == 2 && args[0] == "keygen")
        return keygen(args[1]);
    if (args.size() == 3 && args[0] == "sign")
        return sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == "verify")
        return verify(args[1], args[2]);
    return usage();
}
