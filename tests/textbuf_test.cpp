// Bounded text helpers: nothing written past the buffer, cuts reported, characters kept whole.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

TEST(TextBuf, CopyAppendFormatReportCuts) {
    char guard_before[8];
    char buf[8];
    char guard_after[8];
    FillMemory(guard_before, sizeof(guard_before), 'G');
    FillMemory(guard_after, sizeof(guard_after), 'G');

    EXPECT_EQ(0, copy_text(buf, "abc"));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(0, append_text(buf, "defg"));
    EXPECT_STREQ("abcdefg", buf);
    EXPECT_EQ(1, append_text(buf, "h"));
    EXPECT_STREQ("abcdefg", buf);
    EXPECT_EQ(1, copy_text(buf, "0123456789"));
    EXPECT_STREQ("0123456", buf);
    EXPECT_EQ(0, format_text(buf, "%d-%s", 12, "ab"));
    EXPECT_STREQ("12-ab", buf);
    EXPECT_EQ(0, format_text(buf, "%s", "1234567"));
    EXPECT_EQ(1, format_text(buf, "%s", "12345678"));
    EXPECT_STREQ("1234567", buf);

    for (char c : guard_before)
        EXPECT_EQ('G', c);
    for (char c : guard_after)
        EXPECT_EQ('G', c);
}

TEST(TextBuf, CutStopsBeforeAHalfCharacter) {
    char buf[6];
    EXPECT_EQ(1, copy_text(buf, "a表示ソ")); // a + three double-byte characters = 7 bytes
    EXPECT_STREQ("a表示", buf);
    EXPECT_EQ(4u, text_fit("表示ソ", 5));
    EXPECT_EQ(2u, text_fit("表\\", 2));
}

} // namespace
