#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/ACObject.h"

// One point of the track as the map shows it (after the datum correction).
// Time -1 with both coordinates 0 marks the end of one recording's track.
struct GpsPoint {
    int64_t time = 0;
    double latitude = 0;
    double longitude = 0;
};

// The growing list of track points of the played folder: filled by the track
// pre-scan, handed to the map page in order through a read cursor, searched
// for the playing position and for the point nearest a click on the route.
// Callers hold the object lock (ACObject::Lock) around every operation.
class ACGPSDataList : public virtual ACObject {
  public:
    static constexpr int32_t kGrowth = 10000;  // initial capacity and growth step, in points

    ACGPSDataList();
    ~ACGPSDataList() override;

    // Stores the point; grows the array by kGrowth when full. 0 with nothing
    // stored when the larger array cannot be allocated.
    int Add(int64_t time, double latitude, double longitude);
    // The point at the read cursor, advancing it; 0 when all points were handed out.
    int Next(int64_t* time, double* latitude, double* longitude);
    void ResetCursor() { cursor_ = 0; }
    // Empties the list (keeping its storage) for the track of another folder.
    void Clear() { count_ = cursor_ = last_found_ = 0; }
    int32_t Count() const { return count_; }
    int32_t Cursor() const { return cursor_; }
    int32_t Capacity() const { return capacity_; }
    GpsPoint At(int32_t index) const { return points_[index]; }

    // Index of the point exactly at (latitude, longitude), searched outward
    // from where the last search ended, the later side first at each distance.
    // When nothing matches, the last found index is returned and kept.
    int32_t FindIndex(double latitude, double longitude);
    // Time of the point with the smallest |dlat| + |dlon|, the earliest of
    // equally near points; point 0's time when none is nearer than 270
    // degrees; nothing for an empty list.
    std::optional<int64_t> Nearest(double latitude, double longitude) const;

  protected:
    // Allocation seam (tests make growth fail); nullptr when out of memory.
    virtual GpsPoint* AllocatePoints(int32_t count);

  private:
    bool MatchesAt(int32_t index, double latitude, double longitude) const;

    // All guarded by the object lock.
    GpsPoint* points_ = nullptr;
    int32_t count_ = 0;
    int32_t cursor_ = 0;
    int32_t last_found_ = 0;
    int32_t capacity_ = 0;
};
