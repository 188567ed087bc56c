#include "exchange/FieldSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

struct Split {
    std::vector<std::u16string> fields;
    bool closed = true;  // every quote closed
    std::size_t filled = 0;
    bool blank = true;
};

Split split(std::u16string text, FieldSyntax syntax = {})
{
    FieldList fields;
    Split result;
    result.closed = splitFields(text, syntax, fields);
    for (std::size_t i = 0; i < fields.size() && i < FieldList::keptFields; ++i)
        result.fields.emplace_back(fields[i]);
    result.filled = fields.filled();
    result.blank = fields.blank();
    return result;
}

struct Case {
    std::u16string_view text;
    std::vector<std::u16string_view> fields;
};

void expectFields(const Case (&cases)[], std::size_t count, FieldSyntax syntax)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        std::vector<std::u16string> expected;
        for (auto field : c.fields)
            expected.push_back(line(field));
        Split result = split(line(c.text), syntax);
        EXPECT_TRUE(result.closed) << toUtf8(c.text);
        EXPECT_EQ(result.fields, expected) << toUtf8(c.text);
    }
}

TEST(SplitFields, TabSeparatedQuotedFieldsAreTrimmedAndUnquotedEachOnItsOwn)
{
    static const Case cases[] = {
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
        {u"QQQ", {u"Q"}},
        {u"QQQQ", {u"Q"}},
        // Quoted on both ends: a pair of quotes inside is one quote.
        {u"QaQQbQ", {u"aQb"}},
        {u"QGasthof QQZur PostQQQ", {u"Gasthof QZur PostQ"}},
        {u"QQQQQQ", {u"QQ"}},
        // A single quote inside stays (the device's old files did not double).
        {u"QaQbQ", {u"aQb"}},
        // Quoted at one end only: read as the device always did.
        {u"Qabc", {u"abc"}},
        {u"QaQQb", {u"aQQb"}},
        {u"abcQ", {u"abcQ"}},
        {u"aQQbQ", {u"aQQbQ"}},
        {u"__QabcQ__", {u"abc"}},
        {u"Q_x_Q", {u"_x_"}},
        // An unquoted field keeps its blanks; so does a field of blanks.
        {u"___", {u"___"}},
        {u"_SachsenT_Lindenstr. 7_", {u"_Sachsen", u"_Lindenstr. 7_"}},
        {u"QabcQ__x", {u"abcQ__x"}},
        // Semicolons and commas are ordinary characters between tabs.
        {u"a;QbQ,cTd", {u"a;QbQ,c", u"d"}},
        // U+0000 is an ordinary character here (the parser refuses a line
        // that holds one).
        {u"aNbTc", {u"aNb", u"c"}},
        // Vertical tab and form feed are white space around a quoted field;
        // U+0085 and U+00A0 are not.
        {u"\v\fQaQ\f\v", {u"a"}},
        {u"\v\fa\f\v", {u"\v\fa\f\v"}},
        {u"\u00A0a\u0085", {u"\u00A0a\u0085"}},
        {u"\u00A0QaQ", {u"\u00A0QaQ"}},
    };
    expectFields(cases, std::size(cases), FieldSyntax{});
}

TEST(SplitFields, QuotedFieldsHoldTheSeparatorWhenSeparatedByAnythingButTabs)
{
    static const Case cases[] = {
        {u"", {}},
        {u"a;b", {u"a", u"b"}},
        {u"a;", {u"a", u""}},
        {u";", {u"", u""}},
        {u"QaQ;QbQ", {u"a", u"b"}},
        {u"Qa;bQ;c", {u"a;b", u"c"}},
        {u"QaQQb;QQcQ", {u"aQb;Qc"}},
        {u"QQ;QQQQ", {u"", u"Q"}},
        // Blanks outside the quotes go, blanks inside stay; an unquoted
        // field keeps them.
        {u"_QaQ_;_b_", {u"a", u"_b_"}},
        {u"_;__", {u"_", u"__"}},
        {u"Q_a_Q;", {u"_a_", u""}},
        // A quote inside an unquoted field is a character like any other.
        {u"aQb;cQ", {u"aQb", u"cQ"}},
        // What follows a closing quote up to the separator is kept.
        {u"QaQb;c", {u"ab", u"c"}},
        {u"QaQ_b_;c", {u"a_b", u"c"}},
        // Tabs are ordinary characters.
        {u"QaTbQ;T", {u"aTb", u"T"}},
        // A comma separates only when it is the separator.
        {u"1,5;2,5", {u"1,5", u"2,5"}},
    };
    expectFields(cases, std::size(cases), FieldSyntax{u';', true});

    static const Case commas[] = {
        {u"Q48,1Q,11,5", {u"48,1", u"11", u"5"}},
        {u"QMain St, 5Q,QaQQ;bQ", {u"Main St, 5", u"aQ;b"}},
    };
    expectFields(commas, std::size(commas), FieldSyntax{u',', true});
}

TEST(SplitFields, AQuoteNotClosedIsTold)
{
    for (std::u16string_view text : {u"Q", u"QaQQ", u"a;Qb;c", u"_Q;", u"QaQ;QbQQ_"}) {
        SCOPED_TRACE(toUtf8(text));
        EXPECT_FALSE(split(line(text), FieldSyntax{u';', true}).closed);
        EXPECT_TRUE(split(line(text), FieldSyntax{}).closed) << "no quote spans tabs";
    }
}

TEST(SplitFields, TellsTheLastFilledFieldAndABlankLine)
{
    struct Case {
        std::u16string_view text;
        FieldSyntax syntax;
        std::size_t filled;
        bool blank;
    };
    const std::u16string twelve = u"aTTTTTTTTTTTb";  // the last field past the kept ten
    const Case cases[] = {
        {u"__T_T", {}, 0, true},
        {u";;;", {u';', true}, 0, true},
        {u"QQT", {}, 0, false},  // a quoted empty field is no blank line
        {u"QQ;", {u';', true}, 0, false},
        {u"aTTT", {}, 1, false},
        {u"aTTQQTb", {}, 4, false},
        {twelve, {}, 12, false},
        {u"Q;Q;x;", {u';', true}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        Split result = split(line(c.text), c.syntax);
        EXPECT_EQ(result.filled, c.filled);
        EXPECT_EQ(result.blank, c.blank);
    }
}

TEST(SplitFields, ASpreadsheetLineWithAnEmptyLastCellKeepsTenFields)
{
    // A destination with empty text0 and text1, as a spreadsheet saves it:
    // the last cell is empty and unquoted, so the line ends with a tab.
    auto fields = split(u"\"Name\"\t\"D\"\t\t\t\t\t\"48,160000\"\t\"11,580000\"\t\t").fields;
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
        FieldSyntax syntax;
        std::size_t count;
        std::u16string_view tenth;
    };
    const std::u16string ten = u"0\t1\t2\t3\t4\t5\t6\t7\t8\t\"9\"";
    const Case cases[] = {
        {ten, {}, 10, u"9"},
        {ten + u"\t", {}, 11, u"9"},
        {ten + u"\t\t", {}, 12, u"9"},
        {std::u16string(10'000'000, u'\t'), {}, 10'000'001, u""},
        {u"0;1;2;3;4;5;6;7;8;9;\"a;b\";c", {u';', true}, 12, u"9"},
        {std::u16string(10'000'000, u','), {u',', true}, 10'000'001, u""},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        FieldList fields;
        splitFields(text, c.syntax, fields);
        EXPECT_EQ(fields.size(), c.count);
        ASSERT_GE(fields.size(), FieldList::keptFields);
        EXPECT_EQ(fields[0], c.tenth.empty() ? u"" : u"0");
        EXPECT_EQ(fields[9], c.tenth);
    }
}

TEST(SplitFields, AppendsToTheListAndAReusedListStartsClean)
{
    std::u16string first = u"a\tb";
    std::u16string second = u"\"c\"";
    FieldList fields;
    splitFields(first, {}, fields);
    splitFields(second, {}, fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], u"a");
    EXPECT_EQ(fields[1], u"b");
    EXPECT_EQ(fields[2], u"c");

    fields.clear();
    EXPECT_TRUE(fields.empty());
    EXPECT_TRUE(fields.blank());
    EXPECT_EQ(fields.filled(), 0u);
    std::u16string third = u"longer field\t";
    splitFields(third, {}, fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], u"longer field");
    EXPECT_EQ(fields[1], u"");
}

TEST(FindUnit, FindsTheFirstMatchWhereverItStandsAmongNearMisses)
{
    // Every length up to three words and a bit, the match at every place (or
    // none), the rest units that differ from it by one bit or stand at the
    // top of the range: all found where std::find finds them.
    for (char16_t unit : {u'\t', u'"', u'\0', char16_t(0x8000), char16_t(0xFFFF)}) {
        const char16_t nearMisses[] = {char16_t(unit ^ 1), char16_t(unit ^ 0x8000), char16_t(unit + 1),
                                       char16_t(0xFFFF - unit), u'a'};
        for (std::size_t size = 0; size <= 13; ++size) {
            for (std::size_t at = 0; at <= size; ++at) {
                for (std::size_t second = at; second <= size; ++second) {
                    std::u16string text;
                    for (std::size_t i = 0; i < size; ++i)
                        text += nearMisses[i % std::size(nearMisses)];
                    if (at < size)
                        text[at] = unit;
                    if (second < size)
                        text[second] = unit;
                    const char16_t* begin = text.data();
                    const char16_t* end = begin + text.size();
                    EXPECT_EQ(findUnit(begin, end, unit), std::find(begin, end, unit))
                        << "unit " << int(unit) << ", size " << size << ", at " << at;
                    // Either of two, the other one of the near misses.
                    for (char16_t other : nearMisses) {
                        EXPECT_EQ(findEither(begin, end, unit, other),
                                  std::find_if(begin, end, [&](char16_t c) { return c == unit || c == other; }))
                            << "units " << int(unit) << " and " << int(other) << ", size " << size;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qz
