// Bounded text helpers: nothing written past the buffer, cuts reported, characters kept whole.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// The buffer between two guards in one object: a write past either end of the buffer lands in a guard.
struct Guarded {
    char before[8];
    char buf[8];
    char after[8];
};
static_assert(offsetof(Guarded, buf) == sizeof(Guarded::before) &&
                  offsetof(Guarded, after) == offsetof(Guarded, buf) + sizeof(Guarded::buf),
              "the guards must touch the buffer");

TEST(TextBuf, CopyAppendFormatReportCuts) {
    Guarded g;
    FillMemory(g.before, sizeof(g.before), 'G');
    FillMemory(g.after, sizeof(g.after), 'G');

    EXPECT_EQ(0, copy_text(g.buf, "abc"));
    EXPECT_STREQ("abc", g.buf);
    EXPECT_EQ(0, append_text(g.buf, "defg"));
    EXPECT_STREQ("abcdefg", g.buf);
    EXPECT_EQ(1, append_text(g.buf, "h"));
    EXPECT_STREQ("abcdefg", g.buf);
    EXPECT_EQ(1, copy_text(g.buf, "0123456789"));
    EXPECT_STREQ("0123456", g.buf);
    EXPECT_EQ(0, format_text(g.buf, "%d-%s", 12, "ab"));
    EXPECT_STREQ("12-ab", g.buf);
    EXPECT_EQ(0, format_text(g.buf, "%s", "1234567"));
    EXPECT_EQ(1, format_text(g.buf, "%s", "12345678"));
    EXPECT_STREQ("1234567", g.buf);

    EXPECT_EQ(std::string(8, 'G'), std::string(g.before, sizeof(g.before)));
    EXPECT_EQ(std::string(8, 'G'), std::string(g.after, sizeof(g.after)));
}

TEST(TextBuf, CutStopsBeforeAHalfCharacter) {
    char buf[6];
    EXPECT_EQ(1, copy_text(buf, "a表示ソ")); // a + three double-byte characters = 7 bytes
    EXPECT_STREQ("a表示", buf);
    EXPECT_EQ(4u, text_fit("表示ソ", 5));
    EXPECT_EQ(2u, text_fit("表\\", 2));
}

// The text helpers walk CP932 as the system does: their lead bytes are exactly those of its code page 932.
TEST(TextBuf, LeadBytesAreThoseOfTheSystemsCodePage932) {
    ASSERT_TRUE(IsValidCodePage(932));
    std::string differ;
    for (int b = 0; b < 256; ++b) {
        bool system = IsDBCSLeadByteEx(932, (BYTE)b) != FALSE;
        if (is_lead_byte((unsigned char)b) != system) {
            char hex[8];
            wsprintfA(hex, "%02X ", b);
            differ += hex;
        }
    }
    EXPECT_EQ("", differ) << "bytes where is_lead_byte and the system disagree";
}

} // namespace
