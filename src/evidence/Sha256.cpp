/*
 * Computes SHA-256 digests through libcrypto, for bytes in memory and for whole files. A hasher
 * keeps one digest context, which Update feeds and Final reads out and restarts. HashFile streams
 * a regular file through such a hasher in chunks, so memory use does not grow with the file, and
 * it fills the caller's hash only after reaching the end.
 */
#include "evidence/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->md = EVP_MD_CTX_new();
    // On a throw the destructor does not run, but the context_ member is already built and still
    // frees md, null or not.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available from libcrypto");
}

// Defaulted here because unique_ptr's deleter needs the complete Context, which the header only
// declares.
Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    if (size > 0) EVP_DigestUpdate(context_->md, data, size);
}

Sha256::Digest Sha256::Final() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest.data(), &length);
    // A finalized context takes no more data, so it is initialised again for the next Update.
    EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
    return digest;
}

std::string Sha256::Hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (uint8_t byte : digest) {
        // High half first: 0xA7 gives 'a', then '7'.
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0xF]);
    }
    return hex;
}

std::string Sha256::HexOf(const void* data, size_t size) {
    Sha256 hasher;
    hasher.Update(data, size);
    return Hex(hasher.Final());
}

HashResult HashFile(const std::string& path, FileHash* hash, std::string* error,
                    const std::atomic<bool>* cancel, const HashProgress& progress) {
    const auto fail = [&](HashResult result, int code) {
        if (error) *error = path + ": " + std::strerror(code);
        return result;
    };
    // O_NONBLOCK keeps the open itself from waiting for a writer on a FIFO, before fstat can turn
    // it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(errno == ENOENT ? HashResult::kMissing : HashResult::kUnreadable, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Only regular files: a FIFO or device named like a recording would block or never end.
        const int code = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(HashResult::kUnreadable, code);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hasher;
    std::vector<char> chunk(kHashChunkBytes);
    uint64_t done = 0;
    for (;;) {
        if (cancel && cancel->load()) {
            ::close(fd);
            if (error) *error = path + ": cancelled";
            return HashResult::kCancelled;
        }
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return fail(HashResult::kUnreadable, code);
        }
        if (n == 0) break;
        hasher.Update(chunk.data(), static_cast<size_t>(n));
        done += static_cast<uint64_t>(n);
        if (progress) progress(done);
    }
    ::close(fd);
    hash->hex = Sha256::Hex(hasher.Final());
    // Counts the bytes actually hashed, so size and digest agree even if the file grew meanwhile.
    hash->size = done;
    return HashResult::kOk;
}
