/*
 * Keeps track points in a growing array and answers searches over it. Add appends, Next hands
 * points out through its own cursor, and FindIndex remembers its last hit so that following a
 * moving position usually takes few steps.
 */
#include "map/ACGPSDataList.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
constexpr double kNearestStart = 270.0;  // larger than any |dlat| + |dlon| on the globe
}  // namespace

ACGPSDataList::ACGPSDataList() {
    points_ = new GpsPoint[kGrowth];
    capacity_ = kGrowth;
}

ACGPSDataList::~ACGPSDataList() {
    delete[] points_;
}

GpsPoint* ACGPSDataList::AllocatePoints(int32_t count) {
    // Returns null instead of throwing, which Add turns into its 0 result.
    return new (std::nothrow) GpsPoint[static_cast<size_t>(count)];
}

int ACGPSDataList::Add(int64_t time, double latitude, double longitude) {
    if (count_ == capacity_) {
        // The larger array is obtained before the old one is released, so a failure leaves the
        // list intact.
        GpsPoint* grown = AllocatePoints(capacity_ + kGrowth);
        if (!grown) return 0;
        std::copy(points_, points_ + count_, grown);
        delete[] points_;
        points_ = grown;
        capacity_ += kGrowth;
    }
    points_[count_++] = {time, latitude, longitude};
    return 1;
}

int ACGPSDataList::Next(int64_t* time, double* latitude, double* longitude) {
    if (cursor_ >= count_) return 0;
    const GpsPoint& p = points_[cursor_++];
    *time = p.time;
    *latitude = p.latitude;
    *longitude = p.longitude;
    return 1;
}

bool ACGPSDataList::MatchesAt(int32_t index, double latitude, double longitude) const {
    // Compares exactly, so the coordinates must be the stored values, not recomputed ones.
    return points_[index].latitude == latitude && points_[index].longitude == longitude;
}

int32_t ACGPSDataList::FindIndex(double latitude, double longitude) {
    const int32_t start = last_found_;
    // Happens just for an empty list, where the result is 0.
    if (start >= count_) return start;
    // Walk until both sides have left the list, so that a point far behind
    // the last position (after a seek back) is still found.
    for (int32_t d = 0; start + d < count_ || start - d >= 0; ++d) {
        // From start 5 the order is 5, 6, 4, 7, 3; a side that has left the list is skipped.
        for (int32_t k : {start + d, start - d}) {
            if (k < 0 || k >= count_ || !MatchesAt(k, latitude, longitude)) continue;
            last_found_ = k;
            return k;
        }
    }
    return start;
}

std::optional<int64_t> ACGPSDataList::Nearest(double latitude, double longitude) const {
    if (count_ == 0) return std::nullopt;
    double best = kNearestStart;
    int32_t best_index = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const double d =
            std::fabs(latitude - points_[i].latitude) + std::fabs(longitude - points_[i].longitude);
        if (d < best) {
            best = d;
            best_index = i;
        }
    }
    return points_[best_index].time;
}
