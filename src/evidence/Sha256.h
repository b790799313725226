#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// SHA-256 over OpenSSL's EVP interface, which uses the processor's SHA
// instructions where there are any.
class Sha256 {
  public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything given since construction or the last Final;
    // the hasher starts afresh.
    Digest Final();

    static std::string Hex(const Digest& digest);
    // The lower-case hex digest of a byte string.
    static std::string HexOf(const void* data, size_t size);

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Bytes read per step when hashing a file.
constexpr size_t kHashChunkBytes = 1 << 20;

struct FileHash {
    std::string hex;  // lower-case, 64 characters
    uint64_t size = 0;
};

// Called after each chunk with the bytes hashed so far.
using HashProgress = std::function<void(uint64_t bytes_done)>;

enum class HashResult { kOk, kMissing, kUnreadable, kCancelled };

// Hashes a whole file. `error` receives "<path>: <cause>" when it is not kOk.
// A set `cancel` flag stops the hash between chunks.
HashResult HashFile(const std::string& path, FileHash* hash, std::string* error,
                    const std::atomic<bool>* cancel = nullptr, const HashProgress& progress = {});
