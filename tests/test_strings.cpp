// Host strings: the allocator's counters and failure injection, seen through
// the String holder the plug-in uses.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "host/strings.h"
#include "simhost/fileio/fileio.h"

namespace {

// Every test starts from zeroed tallies and must end with as many live
// buffers as it found.
class StringsTest : public ::testing::Test {
protected:
    // Pending failures are cancelled first so that none left over can hit this test. The live
    // count survives the reset, so it is taken as a baseline instead of being assumed zero.
    void SetUp() override {
        simhost::FailNextStringAllocations(0);
        simhost::ResetStringStats();
        liveAtStart = simhost::GetStringStats().liveBuffers;
    }
    // Runs after the test body's locals are destroyed, so buffers held by String objects are
    // already freed and a higher count means that one was lost.
    void TearDown() override {
        simhost::FailNextStringAllocations(0);
        EXPECT_EQ(simhost::GetStringStats().liveBuffers, liveAtStart) << "a buffer leaked";
    }

    // The difference is unsigned: one free too many would wrap to a huge number and still fail a
    // comparison with a small count.
    std::size_t Live() const { return simhost::GetStringStats().liveBuffers - liveAtStart; }

    std::size_t liveAtStart = 0;
};

TEST_F(StringsTest, CopiesTheTextIntoItsOwnBuffer) {
    char source[] = "Vibrel HXT";
    String text(source);
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_NE(text.Get(), source);
    EXPECT_STREQ(text.Get(), "Vibrel HXT");
    // Changing the source afterwards tells a real copy from a holder that merely points at the
    // caller's text.
    source[0] = 'X';
    EXPECT_STREQ(text.Get(), "Vibrel HXT");
    EXPECT_EQ(Live(), 1u);
    EXPECT_EQ(simhost::GetStringStats().allocations, 1u);
}

TEST_F(StringsTest, EmptyTextStillGetsABuffer) {
    String text("");
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_STREQ(text.Get(), "");
}

TEST_F(StringsTest, NullTextHoldsNullAndAllocatesNothing) {
    String text(nullptr);
    EXPECT_EQ(text.Get(), nullptr);
    String empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(simhost::GetStringStats().allocations, 0u);
    EXPECT_EQ(Live(), 0u);
}

// A failed attempt counts in failedAllocations only, not in allocations.
TEST_F(StringsTest, FailedAllocationGivesNullAndLeaksNothing) {
    simhost::FailNextStringAllocations(1);
    String text("lost");
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(Live(), 0u);
    EXPECT_EQ(simhost::GetStringStats().failedAllocations, 1u);
    EXPECT_EQ(simhost::GetStringStats().allocations, 0u);
}

// The constructors run in declaration order, so a and b use up the two failures and c is the first
// to succeed.
TEST_F(StringsTest, FailsExactlyTheNextNAllocations) {
    simhost::FailNextStringAllocations(2);
    String a("a");
    String b("b");
    String c("c");
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_STREQ(c.Get(), "c");
    const simhost::StringStats stats = simhost::GetStringStats();
    EXPECT_EQ(stats.failedAllocations, 2u);
    EXPECT_EQ(stats.allocations, 1u);
}

// A new call replaces the pending number and does not add to it: 3 followed by 0 leaves 0.
TEST_F(StringsTest, FailingZeroCancelsPendingFailures) {
    simhost::FailNextStringAllocations(3);
    simhost::FailNextStringAllocations(0);
    String text("kept");
    EXPECT_STREQ(text.Get(), "kept");
}

TEST_F(StringsTest, AssignGivesThePreviousBufferBack) {
    String text("first");
    text.Assign("second, longer");
    EXPECT_STREQ(text.Get(), "second, longer");
    EXPECT_EQ(Live(), 1u);
    text.Assign(nullptr);
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(Live(), 0u);
}

// There is no rollback: when the new text can't be allocated the holder ends up null, and "first"
// is gone.
TEST_F(StringsTest, AssignThatFailsStillFreesThePreviousText) {
    String text("first");
    simhost::FailNextStringAllocations(1);
    text.Assign("second");
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(StringsTest, ReleaseHandsTheBufferOver) {
    String text("mine");
    char* buffer = text.Release();
    EXPECT_EQ(text.Get(), nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "mine");
    EXPECT_EQ(Live(), 1u);
    // After Release the holder no longer frees the buffer, so the caller must, or TearDown reports
    // a leak.
    FreeString(buffer);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(StringsTest, AdoptTakesABufferAndFreesThePreviousText) {
    String text("old");
    void* buffer = AllocString(4);
    ASSERT_NE(buffer, nullptr);
    // Four bytes are the three letters and the terminator, which the later owner needs to read the
    // buffer as text.
    std::memcpy(buffer, "new", 4);
    text.Adopt(static_cast<char*>(buffer));
    EXPECT_EQ(text.Get(), buffer);
    EXPECT_EQ(Live(), 1u);
    text.Adopt(nullptr);
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(StringsTest, MovesTransferTheBuffer) {
    String a("moved");
    const char* buffer = a.Get();
    String b(std::move(a));
    EXPECT_EQ(b.Get(), buffer);
    String c("replaced");
    // The move frees the buffer of "replaced" and takes over that of "moved", so one live buffer
    // remains for three holders.
    c = std::move(b);
    EXPECT_EQ(c.Get(), buffer);
    EXPECT_EQ(Live(), 1u);
}

// A request for no bytes still yields a readable terminator, so the result is a valid empty text
// that must be freed.
TEST_F(StringsTest, ZeroBytesGiveARealOneByteBuffer) {
    void* buffer = AllocString(0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(*static_cast<char*>(buffer), '\0');
    EXPECT_EQ(Live(), 1u);
    FreeString(buffer);
}

TEST_F(StringsTest, FreeingNullChangesNothing) {
    FreeString(nullptr);
    EXPECT_EQ(Live(), 0u);
}

// Zeroing the live count as well would unbalance it once text frees its buffer after the reset.
TEST_F(StringsTest, ResetForgetsTalliesButNotLiveBuffers) {
    String text("live");
    simhost::FailNextStringAllocations(1);
    String failed("x");
    simhost::ResetStringStats();
    const simhost::StringStats stats = simhost::GetStringStats();
    EXPECT_EQ(stats.allocations, 0u);
    EXPECT_EQ(stats.failedAllocations, 0u);
    EXPECT_EQ(Live(), 1u);
}

TEST_F(StringsTest, LiveCountReturnsToItsStartAfterMixedUse) {
    {
        String a("one");
        String b("two");
        a.Assign("three");
        b = std::move(a);
        simhost::FailNextStringAllocations(1);
        String c("four");
        String d;
        d.Adopt(b.Release());
        String e(nullptr);
        e.Assign("five");
        // The buffer of "three" went from a through b to d, and e holds "five". "one" and "two"
        // were freed when replaced, and c got nothing.
        EXPECT_EQ(Live(), 2u);
    }
    EXPECT_EQ(Live(), 0u);
    // The four are "one", "two", "three" and "five"; moves and Adopt allocate nothing, and the
    // failed "four" is not counted.
    EXPECT_EQ(simhost::GetStringStats().allocations, 4u);
}

}  // namespace
