/*
 * Pins down a growable byte buffer: how its length and capacity change, and what a refused call
 * leaves behind. The capacity depends on the path that allocated it: SetSize rounds up to a
 * multiple of 8, MoveTail doubles the need, PutChar adds 2000 and loading takes the byte count
 * plus 3. Refused writes and moves keep the content, but an oversized SetSize or a failed load
 * empties the stream.
 */
#include "tools/busmimic/kstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scan_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Goes by the length and not by a terminator, so NULs inside the data take part in comparisons. A
// stream without a buffer has null data and gives an empty string.
std::string Content(const KStream& stream) {
  if (stream.Data() == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length());
}

// The byte right after the data (the NUL that MoveTail and LoadFromFile leave there).
std::uint8_t ByteAfterData(const KStream& stream) { return stream.Data()[stream.Length()]; }

// Appends the text without its terminator. A failing ASSERT leaves only this helper, so the
// calling test would still go on.
void Fill(KStream& stream, const char* text) {
  ASSERT_TRUE(stream.Write(text, static_cast<std::uint32_t>(std::strlen(text))));
}

// The length becomes the exact size asked for while the capacity is rounded up, 9 to 16 for
// example. The loop runs to the capacity because the spare bytes must be 0 as well.
TEST(KStreamSetSize, GrowsToMultiplesOfEightZeroFilled) {
  struct Case {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  for (const Case& c : {Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{2001, 2008}}) {
    KStream stream;
    ASSERT_TRUE(stream.SetSize(c.size)) << c.size;
    EXPECT_EQ(stream.Capacity(), c.capacity) << c.size;
    EXPECT_EQ(stream.Length(), c.size);
    for (std::uint32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(stream.Data()[i], 0) << i;
  }
}

TEST(KStreamSetSize, KeepsContentWhenGrowingAndFreesAtZero) {
  KStream stream;
  Fill(stream, "abcd");
  // The capacity that Write picks is not assumed; asking for one byte more than it forces the
  // buffer to grow. The byte at old_capacity is then the first new one and must be 0.
  const std::uint32_t old_capacity = stream.Capacity();
  ASSERT_TRUE(stream.SetSize(old_capacity + 1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), 4), "abcd");
  EXPECT_EQ(stream.Capacity() % 8, 0u);
  EXPECT_EQ(stream.Data()[old_capacity], 0);

  ASSERT_TRUE(stream.SetSize(0));
  EXPECT_EQ(stream.Data(), nullptr);
  EXPECT_EQ(stream.Capacity(), 0u);
  EXPECT_EQ(stream.Length(), 0u);
}

// The limit itself is already too large. The refusal is destructive: buffer and content are gone
// afterwards, so a caller cannot fall back on the old data.
TEST(KStreamSetSize, RefusesHalfAGigabyteAndEmptiesTheStream) {
  KStream stream;
  Fill(stream, "keep?");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(stream.SetSize(KStream::size_limit));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KStream::SetSize: new size of 536870912\n");
  EXPECT_EQ(stream.Data(), nullptr);
  EXPECT_EQ(stream.Capacity(), 0u);
  EXPECT_EQ(stream.Length(), 0u);
}

// A positive n shifts the bytes from pos onwards to the right; a negative n removes -n bytes at
// pos. Removing 3 at 2 would need 5 bytes where 4 exist, so it is refused and the stream stays as
// it was.
TEST(KStreamMoveTail, OpensAndRemovesInTheMiddle) {
  struct Case {
    const char* name;
    std::uint32_t pos;
    std::int32_t n;
    bool ok;
    std::string after;  // '_' marks an opened byte
  };
  const Case cases[] = {
      {"open 3 at 1", 1, 3, true, "a___bcd"},
      {"remove 2 at 1", 1, -2, true, "ad"},
      {"remove 3 at 2 runs past the end", 2, -3, false, "abcd"},
      {"remove 5 of 4", 0, -5, false, "abcd"},
      {"position past the length", 5, 1, false, "abcd"},
      {"open at the end", 4, 2, true, "abcd__"},
      {"nothing", 2, 0, true, "abcd"},
  };
  for (const Case& c : cases) {
    KStream stream;
    Fill(stream, "abcd");
    EXPECT_EQ(stream.MoveTail(c.pos, c.n), c.ok) << c.name;
    std::string content = Content(stream);
    // The test does not depend on what the opened bytes hold, so they are overwritten with '_'
    // before the comparison.
    if (c.n > 0 && c.ok) content.replace(c.pos, static_cast<std::size_t>(c.n), c.n, '_');
    EXPECT_EQ(content, c.after) << c.name;
    // The NUL behind the data is checked only where bytes were opened or removed, not after a
    // refusal or an n of 0.
    if (c.ok && c.n != 0) {
      EXPECT_EQ(ByteAfterData(stream), 0) << c.name;
    }
  }
}

TEST(KStreamMoveTail, InsertingGrowsToTwiceTheNeed) {
  KStream stream;
  // Position 0 is valid even while the stream has no buffer. The doubled capacity leaves room for
  // later inserts.
  ASSERT_TRUE(stream.MoveTail(0, 3000));
  EXPECT_EQ(stream.Capacity(), 6008u);  // twice 3001, raised to a multiple of 8
  EXPECT_EQ(stream.Length(), 3000u);
}

TEST(KStreamWrite, AppendsAndReplacesInPlace) {
  KStream stream;
  Fill(stream, "hello");
  Fill(stream, " world");
  EXPECT_EQ(Content(stream), "hello world");
  // The arguments are source, position, bytes to write and bytes to replace. Five bytes give way
  // to one, so the tail moves left by 4 and the length drops from 11 to 7.
  ASSERT_TRUE(stream.WriteAt("J", 0, 1, 5));
  EXPECT_EQ(Content(stream), "J world");
  ASSERT_TRUE(stream.WriteAt("there", 2, 5, 5));
  EXPECT_EQ(Content(stream), "J there");
  EXPECT_FALSE(stream.Write(nullptr, 1));
  EXPECT_EQ(Content(stream), "J there");
}

TEST(KStreamWrite, RefusesToReplaceBytesPastTheEnd) {
  // Four bytes in a capacity of 8: replacing 5 bytes at 3 by 6 would write up to byte 9.
  KStream stream;
  ASSERT_TRUE(stream.SetSize(4));
  ASSERT_EQ(stream.Capacity(), 8u);
  // The replaced bytes 3 to 7 would fit the capacity but run past the length of 4, so the call is
  // refused and the length stays.
  EXPECT_FALSE(stream.WriteAt("123456", 3, 6, 5));
  EXPECT_EQ(stream.Length(), 4u);
}

// The buffer grows only once it is completely full: 2000 characters fit the first block and the
// 2001st adds another 2000. No byte is held back for a NUL, so data appended this way need not be
// terminated.
TEST(KStreamPutChar, AppendsByteByByteGrowingBy2000) {
  KStream stream;
  ASSERT_TRUE(stream.PutChar('x'));
  EXPECT_EQ(stream.Capacity(), 2000u);
  for (int i = 1; i < 2000; ++i) ASSERT_TRUE(stream.PutChar('x'));
  EXPECT_EQ(stream.Capacity(), 2000u);
  ASSERT_TRUE(stream.PutChar('y'));
  EXPECT_EQ(stream.Capacity(), 4000u);
  EXPECT_EQ(stream.Length(), 2001u);
  EXPECT_EQ(stream.GetChar(2000), 'y');
}

// Empty text gives false just like a null pointer, so true means that something was appended.
TEST(KStreamPutString, EmptyOrMissingTextChangesNothing) {
  KStream stream;
  Fill(stream, "ab");
  EXPECT_FALSE(stream.PutString(""));
  EXPECT_FALSE(stream.PutString(nullptr));
  EXPECT_EQ(Content(stream), "ab");
  EXPECT_TRUE(stream.PutString("cd"));
  EXPECT_EQ(Content(stream), "abcd");
}

// A position outside the data also reads as 0, so only Length() tells it from a stored NUL. The
// largest index checks that the bounds test does not wrap around.
TEST(KStreamGetChar, ZeroAtAndPastTheLengthAndWithoutBuffer) {
  KStream empty;
  EXPECT_EQ(empty.GetChar(0), 0);
  KStream stream;
  Fill(stream, "ab");
  EXPECT_EQ(stream.GetChar(1), 'b');
  EXPECT_EQ(stream.GetChar(2), 0);
  EXPECT_EQ(stream.GetChar(0xFFFFFFFFu), 0);
}

// Unlike PutChar, this does not grow the buffer. SetSize(1) gives a capacity of 8, so position 5
// is allowed and raises the length to 6, while 8 is the first position outside.
TEST(KStreamPutCharAt, StoresInsideTheCapacityOnly) {
  KStream stream;
  ASSERT_TRUE(stream.SetSize(1));
  EXPECT_TRUE(stream.PutCharAt(5, 'z'));
  EXPECT_EQ(stream.Length(), 6u);
  EXPECT_EQ(stream.GetChar(5), 'z');
  EXPECT_FALSE(stream.PutCharAt(8, 'z'));
  EXPECT_EQ(stream.Length(), 6u);
}

class KStreamFileTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(KStreamFileTest, LoadsWholeFileWithThreeNulsAfter) {
  // The explicit size of 15 keeps the NUL inside the text, which shows that loading does not stop
  // at one.
  const std::string bytes("line 1\r\nline\0 2", 15);
  const std::string path = dir_.Write("log.txt", bytes);
  KStream stream;
  ASSERT_TRUE(stream.LoadFromFile(path.c_str(), 0));
  EXPECT_EQ(Content(stream), bytes);
  // 15 bytes plus 3 NULs, without the rounding to 8 that SetSize applies.
  EXPECT_EQ(stream.Capacity(), 18u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stream.Data()[15 + i], 0);
}

TEST_F(KStreamFileTest, LoadStopsAtTheLimit) {
  const std::string path = dir_.Write("hundred", std::string(100, 'q'));
  KStream stream;
  // The second argument caps the bytes read; 0, as in the test above, loads the whole file.
  ASSERT_TRUE(stream.LoadFromFile(path.c_str(), 10));
  EXPECT_EQ(stream.Length(), 10u);
  EXPECT_EQ(stream.Capacity(), 13u);
  EXPECT_EQ(ByteAfterData(stream), 0);
  EXPECT_EQ(stream.Data()[12], 0);
}

TEST_F(KStreamFileTest, FailedLoadLeavesTheStreamEmpty) {
  const std::string empty = dir_.Write("empty", "");
  const std::string missing = dir_.File("missing");
  const std::string folder = dir_.path().string();
  // An empty file, a missing one and a path that names a folder all drop the old content, so it
  // cannot be mistaken for freshly loaded data.
  for (const std::string& path : {empty, missing, folder}) {
    KStream stream;
    Fill(stream, "old");
    EXPECT_FALSE(stream.LoadFromFile(path.c_str(), 0)) << path;
    EXPECT_EQ(stream.Data(), nullptr) << path;
    EXPECT_EQ(stream.Length(), 0u) << path;
  }
}

TEST_F(KStreamFileTest, SavesWhatItHolds) {
  KStream stream;
  Fill(stream, "saved bytes");
  const std::string path = dir_.File("out.bin");
  ASSERT_TRUE(stream.SaveToFile(path.c_str()));
  KStream back;
  ASSERT_TRUE(back.LoadFromFile(path.c_str(), 0));
  // Exactly the 11 bytes come back, so neither spare capacity nor a closing NUL goes into the
  // file.
  EXPECT_EQ(Content(back), "saved bytes");
}

}  // namespace
