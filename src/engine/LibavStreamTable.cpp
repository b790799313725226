/*
 * Keeps a process-wide list of copied codec parameters, each under a number that packets can carry
 * like a designed codec number. A reader asks for a stream's number, and a copy is registered only
 * when no designed number serves the codec. Lookups return shared ownership, so parameters dropped
 * from the list live on while a decoder still holds them.
 */
#include "engine/LibavStreamTable.h"

#include <deque>
#include <mutex>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "container/FileCodec.h"
#include "engine/LibavCodecMap.h"

namespace {

// Registrations kept: far more streams than twelve channels of two recordings
// can hold open at once.
constexpr size_t kKeptStreams = 256;

struct Table {
    std::mutex mutex;  // guards the members below
    int32_t next = kFileCodecLibavFirst;
    std::deque<std::pair<int32_t, std::shared_ptr<const LibavStreamParameters>>> streams;
};

Table& StreamTable() {
    static Table table;
    return table;
}

}  // namespace

LibavStreamParameters::LibavStreamParameters(const AVCodecParameters* from)
    : parameters_(avcodec_parameters_alloc()) {
    // Freeing also nulls parameters_, which is how Get() reports a failed copy.
    if (parameters_ && avcodec_parameters_copy(parameters_, from) < 0)
        avcodec_parameters_free(&parameters_);
}

LibavStreamParameters::~LibavStreamParameters() {
    avcodec_parameters_free(&parameters_);
}

int32_t RegisterLibavStream(const AVCodecParameters* parameters) {
    if (!parameters || !avcodec_find_decoder(parameters->codec_id)) return kFileCodecNone;
    auto copy = std::make_shared<const LibavStreamParameters>(parameters);
    if (!copy->Get()) return kFileCodecNone;
    Table& table = StreamTable();
    // The copy is already made here, so the lock covers only the number and the list.
    std::lock_guard lock(table.mutex);
    const int32_t number = table.next;
    table.next = table.next == kFileCodecLibavLast ? kFileCodecLibavFirst : table.next + 1;
    table.streams.emplace_back(number, std::move(copy));
    // The 257th registration drops the first, whose number then finds nothing.
    if (table.streams.size() > kKeptStreams) table.streams.pop_front();
    return number;
}

std::shared_ptr<const LibavStreamParameters> FindLibavStream(int32_t file_codec) {
    if (!IsLibavStreamCodec(file_codec)) return nullptr;
    Table& table = StreamTable();
    std::lock_guard lock(table.mutex);
    // Numbers wrap around after the last one, so the search runs from the newest registration
    // back.
    for (auto it = table.streams.rbegin(); it != table.streams.rend(); ++it)
        if (it->first == file_codec) return it->second;
    return nullptr;
}

bool IsLibavStreamCodec(int32_t file_codec) {
    return file_codec >= kFileCodecLibavFirst && file_codec <= kFileCodecLibavLast;
}

int32_t FileCodecForStream(const AVCodecParameters* parameters) {
    if (!parameters) return kFileCodecNone;
    const int32_t designed = FileCodecFromLibavId(parameters->codec_id);
    if (designed != kFileCodecNone) return designed;
    return RegisterLibavStream(parameters);
}
