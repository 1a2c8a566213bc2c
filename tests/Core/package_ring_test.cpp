/*
 * Drives a byte ring that passes variable-sized records from one writer to one reader. The writer
 * calls reserve, fills the payload and calls commit; the reader calls pop and then release, which
 * gives the space back. Each record has an 8-byte header with its size and payload offset, so a
 * payload can lie at the front of the buffer while its header sits near the end. The tests pin the
 * offsets this layout gives, then wrap, restart, refusal and reset, and finally run two real
 * threads against each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Core/package_ring.h"
#include "Core/process_flags.h"
#include "Platform/System/clock.h"

namespace {

// Reads a record header as two words, the payload size and the payload offset. The bytes are
// copied out because a header can start at an unaligned offset, such as 38 after a 30-byte record.
std::vector<uint32_t> header_at(const uint8_t* at) {
    uint32_t words[2];
    std::memcpy(words, at, sizeof words);
    return {words[0], words[1]};
}

// Owns the storage that the ring points into, so bytes must not be resized while the ring is in
// use. The 0xEE fill means that a zero found after construction can only come from reset.
struct small_ring {
    std::vector<uint8_t> bytes;
    package_ring_t ring;
    explicit small_ring(int32_t capacity) : bytes(size_t(capacity), 0xEE) { ring.reset(bytes.data(), capacity); }
    int32_t offset(const uint8_t* payload) const { return int32_t(payload - bytes.data()); }
};

} // namespace

TEST(PackageRing, ResetZeroesTheBufferAndStartsAfterTheFirstHeader) {
    small_ring r(64);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(r.ring.read_offset.load(), 0);
    EXPECT_EQ(r.ring.write_offset.load(), 8);
    EXPECT_EQ(r.ring.count.load(), 0);
}

TEST(PackageRing, ResetOfTheSameBufferZeroesOnlyWhatWasWritten) {
    small_ring r(128);
    std::memset(r.ring.reserve(30), 0xAB, 30); // header at 0, payload 8..38
    r.ring.commit(30);
    uint32_t size = 0;
    r.ring.pop(size);
    r.ring.release(size);
    std::memset(r.ring.reserve(50), 0xAB, 50); // header at 38, payload 46..96
    r.ring.commit(50);
    // Bytes past 96 were never written; a marker there shows that the reset leaves them alone.
    std::memset(&r.bytes[96], 0xEE, 32);
    r.ring.reset(r.bytes.data(), 128);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + 96), std::vector<uint8_t>(96, 0));
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 96, r.bytes.end()), std::vector<uint8_t>(32, 0xEE));
}

TEST(PackageRing, ResetAfterWrapsAndRestartsLeavesTheWholeBufferZero) {
    // Records of every size up to the largest that fits, taken at different lags, so that
    // placements after the writer, wraps to the front and restarts of an empty ring all occur.
    for (int lag : {0, 1, 2}) {
        small_ring r(96);
        int pending = 0;
        for (int i = 0; i < 400; ++i) {
            // 29 and 81 share no factor, so 81 consecutive steps give each size from 0 to 80 once.
            // 80 is the largest that fits: 96 less two 8-byte headers.
            const uint32_t n = uint32_t((i * 29 + lag) % 81);
            uint8_t* p = r.ring.try_reserve(n);
            if (!p) {
                // With nothing pending there is no space left to free, so a refusal would be
                // final. Otherwise one record is taken out and the refused size is dropped, not
                // retried, as i moves on.
                ASSERT_GT(pending, 0) << "an empty ring must place " << n;
                uint32_t size = 0;
                r.ring.pop(size);
                r.ring.release(size);
                --pending;
                continue;
            }
            std::memset(p, 0xFF, n);
            r.ring.commit(n);
            if (++pending > lag) {
                uint32_t size = 0;
                r.ring.pop(size);
                r.ring.release(size);
                --pending;
            }
        }
        r.ring.reset(r.bytes.data(), 96);
        EXPECT_EQ(r.bytes, std::vector<uint8_t>(96, 0)) << "lag " << lag;
    }
}

TEST(PackageRing, SecondRecordWrapsToTheFront) {
    small_ring r(64);
    uint8_t* first = r.ring.reserve(24);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r.offset(first), 8);
    EXPECT_EQ(header_at(&r.bytes[0]), (std::vector<uint32_t>{24, 8}));
    r.ring.commit(24);
    // The payload ends at 32 and the next header takes the 8 bytes from there, so the next payload
    // would start at 40.
    EXPECT_EQ(r.ring.write_offset.load(), 40);

    uint32_t size = 0;
    EXPECT_EQ(r.ring.pop(size), first);
    EXPECT_EQ(size, 24u);
    r.ring.release(size);
    EXPECT_EQ(r.ring.read_offset.load(), 32);
    EXPECT_EQ(r.ring.count.load(), 0);

    // At 40 the record would need 40 + 24 + 8 = 72 bytes, counting the header after it. At the
    // front it needs 0 + 24 + 8 = 32, exactly up to the reader, so the header at 32 points back to
    // offset 0.
    uint8_t* second = r.ring.reserve(24);
    EXPECT_EQ(r.offset(second), 0);
    EXPECT_EQ(header_at(&r.bytes[32]), (std::vector<uint32_t>{24, 0}));
    r.ring.commit(24);
    EXPECT_EQ(r.ring.pop(size), second);
    EXPECT_EQ(size, 24u);
}

TEST(PackageRing, FullRingRefusesWithoutWaitingAndOversizedRecordsNeverPlace) {
    small_ring r(64);
    ASSERT_NE(r.ring.try_reserve(24), nullptr);
    r.ring.commit(24);
    EXPECT_EQ(r.ring.try_reserve(24), nullptr); // no room after the writer, none before the reader
    uint32_t size = 0;
    EXPECT_EQ(r.ring.try_pop(size), r.bytes.data() + 8);

    // 8 for its own header, 48 of payload and 8 for the next header make exactly 64.
    EXPECT_TRUE(r.ring.can_place(48));
    EXPECT_FALSE(r.ring.can_place(49));
    // Adding the 16 header bytes in 32 bits would wrap this size to 15 and make it look small
    // enough.
    EXPECT_FALSE(r.ring.can_place(0xFFFFFFFFull));
    // No release could ever make room for this record, so reserve has to give up instead of
    // waiting.
    EXPECT_EQ(r.ring.reserve(49), nullptr);
}

TEST(PackageRing, EmptyRingRestartsForARecordThatFitsNeitherSide) {
    small_ring r(64);
    r.ring.reserve(10);
    r.ring.commit(10); // write offset 26
    uint32_t size = 0;
    r.ring.pop(size);
    r.ring.release(size); // reader waits at 18

    // 40 bytes fit neither after 26 (up to 64) nor before 18: the ring starts over.
    uint8_t* payload = r.ring.reserve(40);
    EXPECT_EQ(r.offset(payload), 8);
    EXPECT_EQ(header_at(&r.bytes[0]), (std::vector<uint32_t>{40, 8}));
    r.ring.commit(40);
    EXPECT_EQ(r.ring.pop(size), payload);
    EXPECT_EQ(size, 40u);
}

TEST(PackageRing, WriterAndReaderThreadsAgreeOnEveryRecord) {
    // Sizes from 0 to 48 in a 96-byte ring: every placement case, wraps and restarts.
    small_ring r(96);
    constexpr int records = 3000;
    // 37 and 48 share no factor, so the sizes run through all of 1 to 48. Size 0 stays free to
    // mark the end.
    auto size_of = [](int i) { return uint32_t(1 + (i * 37) % 48); };

    std::thread writer([&] {
        for (int i = 0; i < records; ++i) {
            uint32_t n = size_of(i);
            uint8_t* p = r.ring.reserve(n);
            std::memset(p, i & 0xFF, n);
            r.ring.commit(n);
        }
        r.ring.reserve(0);
        r.ring.commit(0);
    });

    // Differences are counted, not asserted, so that the loop keeps draining the ring. Leaving
    // early could strand the writer in reserve, and destroying a thread that was not joined ends
    // the process.
    int mismatches = 0, taken = 0;
    for (;;) {
        uint32_t size = 0;
        const uint8_t* p = r.ring.pop(size);
        if (size == 0)
            break;
        if (size != size_of(taken))
            ++mismatches;
        for (uint32_t k = 0; k < size; ++k)
            if (p[k] != (taken & 0xFF))
                ++mismatches;
        r.ring.release(size);
        ++taken;
    }
    writer.join();
    EXPECT_EQ(taken, records);
    EXPECT_EQ(mismatches, 0);
}

TEST(PackageRing, BackoffSleepsWhileInactiveAndYieldsOtherwise) {
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    // A process-wide flag, so it has to be false again before the test ends. The manual clock
    // records the sleep of 100 and the yield.
    app_inactive = true;
    package_ring_backoff();
    app_inactive = false;
    package_ring_backoff();
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100}));
    EXPECT_EQ(clock.yields(), 1);
}
