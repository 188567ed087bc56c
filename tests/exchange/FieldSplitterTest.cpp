#include "exchange/FieldSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"

namespace qz {
namespace {

// Q stands for a quote, T for a tab, _ for a blank, N for U+0000.
std::u16string line(std::u16string_view pattern)
{
    std::u16string text;
    for (char16_t c : pattern)
        text += c == u'Q' ? u'"' : c == u'T' ? u'\t' : c == u'_' ? u' ' : c == u'N' ? u'\0' : c;
    return text;
}

std::vector<std::u16string> split(std::u16string_view text)
{
    FieldList fields;
    splitFields(text, u'\t', fields);
    std::vector<std::u16string> result;
    for (std::size_t i = 0; i < fields.size() && i < FieldList::keptFields; ++i)
        result.emplace_back(fields[i]);
    return result;
}

TEST(SplitFields, TrimsAndUnquotesEachField)
{
    struct Case {
        std::u16string_view text;
        std::vector<std::u16string> fields;
    };
    const Case cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"aTb", {u"a", u"b"}},
        // A separator at the very end gives an empty field after it.
        {u"aT", {u"a", u""}},
        {u"Ta", {u"", u"a"}},
        {u"T", {u"", u""}},
        {u"TT", {u"", u"", u""}},
        {u"aTTb", {u"a", u"", u"b"}},
        {u"Q", {u""}},
        {u"QQ", {u""}},
        {u"QQQ", {u"\""}},
        {u"QaQbQ", {u"a\"b"}},
        {u"QaQQbQ", {u"a\"\"b"}},
        {u"Qabc", {u"abc"}},
        {u"abcQ", {u"abc\""}},
        {u"__QabcQ__", {u"abc"}},
        {u"Q_x_Q", {u" x "}},
        {u"___", {u""}},
        {u"QabcQ__x", {u"abcQ__x"}},
        {u"aNbTc", {u"a"}},
        {u"NaTb", {}},
        {u"QaQTN", {u"a", u""}},
        {u"_T_", {u"", u""}},
        // Vertical tab and form feed are white space; U+0085 and U+00A0 are not.
        {u"\v\fa\f\v", {u"a"}},
        {u"\u00A0a\u0085", {u"\u00A0a\u0085"}},
        {u"\u00A0QaQ", {u"\u00A0\"a\""}},
    };
    for (const auto& c : cases) {
        std::u16string text = line(c.text);
        std::vector<std::u16string> expected;
        for (const auto& field : c.fields)
            expected.push_back(line(field));
        EXPECT_EQ(split(text), expected) << toUtf8(c.text);
    }
}

TEST(SplitFields, ASpreadsheetLineWithAnEmptyLastCellKeepsTenFields)
{
    // A destination with empty text0 and text1, as a spreadsheet saves it:
    // the last cell is empty and unquoted, so the line ends with a tab.
    auto fields = split(u"\"Name\"\t\"D\"\t\t\t\t\t\"48,160000\"\t\"11,580000\"\t\t");
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], u"Name");
    EXPECT_EQ(fields[1], u"D");
    EXPECT_EQ(fields[6], u"48,160000");
    EXPECT_EQ(fields[7], u"11,580000");
    EXPECT_EQ(fields[8], u"");
    EXPECT_EQ(fields[9], u"");
}

TEST(SplitFields, FieldsPastTheTenthAreCountedNotKept)
{
    struct Case {
        std::u16string text;
        std::size_t count;
        std::u16string_view tenth;
    };
    const std::u16string ten = u"0\t1\t2\t3\t4\t5\t6\t7\t8\t\"9\"";
    const Case cases[] = {
        {ten, 10, u"9"},
        {ten + u"\t", 11, u"9"},
        {ten + u"\t\t", 12, u"9"},
        {ten + u"\tx\ty\0\t\t", 12, u"9"},  // nothing after U+0000 counts
        {std::u16string(10'000'000, u'\t'), 10'000'001, u""},
    };
    for (const auto& c : cases) {
        FieldList fields;
        splitFields(c.text, u'\t', fields);
        EXPECT_EQ(fields.size(), c.count);
        ASSERT_GE(fields.size(), FieldList::keptFields);
        EXPECT_EQ(fields[0], c.tenth.empty() ? u"" : u"0");
        EXPECT_EQ(fields[9], c.tenth);
    }

    // Appending to a list that holds ten fields or more only counts.
    const std::u16string eleven = ten + u"\tx";  // the fields are views of it
    FieldList fields;
    splitFields(eleven, u'\t', fields);
    splitFields(u"a\tb", u'\t', fields);
    EXPECT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[9], u"9");
}

TEST(SplitFields, AppendsToTheListAndAReusedListStartsClean)
{
    FieldList fields;
    splitFields(u"a\tb", u'\t', fields);
    splitFields(u"\"c\"", u'\t', fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], u"a");
    EXPECT_EQ(fields[1], u"b");
    EXPECT_EQ(fields[2], u"c");

    fields.clear();
    EXPECT_TRUE(fields.empty());
    splitFields(u"longer field\t", u'\t', fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], u"longer field");
    EXPECT_EQ(fields[1], u"");
}

TEST(SplitFields, AnotherSeparatorLeavesTabsInTheFields)
{
    FieldList list;
    splitFields(u"a;\"b\tc\";", u';', list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], u"a");
    EXPECT_EQ(list[1], u"b\tc");
    EXPECT_EQ(list[2], u"");
}

}  // namespace
}  // namespace qz
