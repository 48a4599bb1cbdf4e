// Which memory maps the fork shield accepts as a Java heap.
#include "forkshield/heap_mappings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A G1 heap of [0x10000, 0x40000): committed and reserved parts, the class-data archive's
// objects at its top, neighbours of other kinds on both sides.
constexpr const char* kMaps =
    "0f000-10000 r--p 00000000 fe:00 1234                       /usr/lib/libfoo.so\n"
    "10000-20000 rw-p 00000000 00:00 0 \n"
    "20000-30000 ---p 00000000 00:00 0 \n"
    "30000-38000 rw-p 00c7b000 fe:00 5341185                    /usr/lib/jvm/lib/server/classes.jsa\n"
    "38000-40000 rw-p 00000000 00:00 0 \n"
    "40000-48000 rw-p 00000000 00:00 0                          [stack]\n"
    "48000-50000 rw-s 00000000 00:01 77                         /memfd:java_heap (deleted)\n"
    "50000-58000 rw-p 00000000 00:00 0 \n"
    "60000-68000 rw-p 00000000 00:00 0 \n"
    "68000-70000 rw-p 00000000 00:05 99                         /dev/zero\n"
    "70000-78000 rw-p 00000000 00:00 0                          [heap]\n";

// Every byte of the range must lie in an accepted mapping, while its ends may fall inside one:
// 18000-28000 starts in the first anonymous mapping and ends in the reserved one. The end is
// exclusive, so 10000-40000 stops just short of the stack at 40000. One bad neighbour spoils the
// whole range, as in 38000-48000, whose first half alone would pass.
TEST(HeapMappings, AcceptsOnlyGaplessAnonymousOrArchiveMappings) {
    struct Case {
        std::uintptr_t start, end;
        bool accepted;
        const char* why;
    } cases[] = {
        {0x10000, 0x40000, true, "the whole heap, archive included"},
        {0x18000, 0x28000, true, "starts and ends inside mappings"},
        {0x10000, 0x20000, true, "exactly one mapping"},
        {0x0f000, 0x20000, false, "begins in a library"},
        {0x38000, 0x48000, false, "runs into a thread stack"},
        {0x50000, 0x68000, false, "a gap between 58000 and 60000"},
        {0x48000, 0x50000, false, "a shared memfd mapping"},
        {0x68000, 0x70000, false, "a file that is not an archive"},
        {0x70000, 0x78000, false, "the brk heap"},
        {0x70000, 0x80000, false, "past the last mapping"},
        {0x90000, 0xa0000, false, "nothing mapped"},
        {0x20000, 0x20000, false, "an empty range"},
        {0x30000, 0x20000, false, "a reversed range"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heap_mappings::covered(kMaps, c.start, c.end), c.accepted) << c.why;
}

// With false as the last argument archive mappings no longer count. 10000-30000 is purely
// anonymous and passes, while 10000-40000, accepted by default, now fails on the archive at
// 30000-38000.
TEST(HeapMappings, TablesMayNotBeArchiveMappings) {
    EXPECT_TRUE(heap_mappings::covered(kMaps, 0x10000, 0x30000, false));
    EXPECT_FALSE(heap_mappings::covered(kMaps, 0x10000, 0x40000, false));
    EXPECT_FALSE(heap_mappings::covered(kMaps, 0x30000, 0x38000, false));
}

// Asks for 10000-20000, a range the well-formed maps accept, so each refusal comes from the text:
// empty, no address, a reversed range, no end address, or a line that stops after its range.
TEST(HeapMappings, RejectsMalformedText) {
    for (const char* maps : {"", "garbage\n", "20000-10000 rw-p 00000000 00:00 0 \n",
                             "10000 rw-p 00000000 00:00 0 \n", "10000-20000\n"})
        EXPECT_FALSE(heap_mappings::covered(maps, 0x10000, 0x20000)) << maps;
}

}  // namespace
