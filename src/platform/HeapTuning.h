#pragma once

// Makes the C library hand every block of 128 KiB or more straight to the
// system and give it back when freed, once per process.
//
// By default the allocator raises that limit each time such a block is
// freed, after which decoded pictures, packet buffers and decoder pools are
// carved out of the per-thread heaps. The reader and decoder threads start
// and end with every play, so those heaps keep the freed space and the
// resident memory of a long session keeps rising while the memory in use
// stays level.
void ReturnLargeBlocksToSystem();
