#pragma once

#include <cstdint>

// The largest things of a recording the program takes, and where their
// bounds are kept (README.md, "Limits", says what the user is told beyond
// each):
//  - a tag: its 24-bit size field (16 MiB - 1 bytes); a video packet is
//    decoded up to ACMovieFilter::kInputBytes (longer ones are cut), an audio
//    packet up to 256 KiB (ACSoundPlayer's kPacketBytes);
//  - a file name: 255 bytes (what the file systems hold); a car label from a
//    name or the metadata: ScanRecord::kMaxCarNumber bytes;
//  - metadata: strings and keys below kAmfMaxString bytes, nesting to
//    kAmfMaxDepth levels (Amf0.h); beyond, the parse ends and what was read
//    before it stays;
//  - a timed record: ACAMFDataList::kSlotCapacity bytes (larger ones are
//    dropped), its name at most 255 bytes;
//  - a picture: kMaxPictureSide below, and what the channel filter shows
//    (ACMovieFilter::kPictureBytes of YUV 4:2:0);
//  - a single allocation of the FFmpeg libraries: kLibavMaxAllocBytes;
//  - folders: kMaxScanDepth levels below the scanned one (FolderScan.h);
//    settings and language files: Profile::kMaxFileBytes.

// The largest picture side the program accepts, in pixels. H.264's levels
// stop far below it (level 6.2 allows 8,912,896 pixels, such as 4096 x 2176
// or 8192 x 1088), so a larger size declared by a file is damage or a trap:
// it is refused before anything is allocated for it.
inline constexpr int kMaxPictureSide = 8192;

// Whether a declared picture size lies within the accepted bounds (both
// sides from 1 to kMaxPictureSide).
constexpr bool PictureSizeAccepted(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}
