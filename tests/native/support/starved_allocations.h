// Allocation failure on demand. The test binary replaces the scalar forms of operator new and
// delete (the array forms are test_passphrase_wipe.cpp's), which the library's calls bind to:
// while a StarvedAllocations scope stands on a thread, every allocation there fails, as when the
// process is out of memory, and nowhere else.
#ifndef GPGMEBRIDGE_STARVED_ALLOCATIONS_H
#define GPGMEBRIDGE_STARVED_ALLOCATIONS_H

class StarvedAllocations {
public:
    StarvedAllocations();
    ~StarvedAllocations();
    StarvedAllocations(const StarvedAllocations&) = delete;
    StarvedAllocations& operator=(const StarvedAllocations&) = delete;

    // How many allocations failed on this thread since the scope began.
    static int failed();
};

#endif
