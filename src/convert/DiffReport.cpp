/*
 * Builds each line of the comparison's report from the place, name and values the alignment walk
 * passes in, and the summary and warning lines from a DiffResult's counts. Every quoted text goes
 * through appendQuoted, which puts escapeControls's output between double quotes. Coordinates in
 * changed lines arrive already formatted and are written bare. Stop lines take a prefix from
 * tourPrefix or noTourPrefix, so the same record functions serve address books and tour books. The
 * functions keep no state, so they can be called in any order.
 */
#include "convert/DiffReport.h"

#include <algorithm>

#include "convert/Diff.h"
#include "exchange/LineFormat.h"
#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// Every quoted text in the report's record and tour lines passes through here; warningLine's
// examples call escapeControls directly and stand in brackets without quotes.
void appendQuoted(std::u16string& out, std::u16string_view text)
{
    out += u'"';
    escapeControls(out, text, true);
    out += u'"';
}

// Counts are size_t; the cast to long long lets decimal write them, and it holds for any count
// below 2^63.
std::u16string count(std::size_t n)
{
    return decimal(static_cast<long long>(n));
}

std::u16string stopsInBrackets(std::size_t stops)
{
    // Singular only for exactly one: 0 gives " (0 stops)", 1 gives " (1 stop)", 2 gives " (2
    // stops)".
    return u" (" + count(stops) + (stops == 1 ? u" stop)" : u" stops)");
}

}  // namespace

namespace report {

std::u16string tourPrefix(std::u16string_view tourName)
{
    // For a tour "Harz" this gives tour "Harz": , which then stands before every line of that
    // tour's stops.
    std::u16string prefix = u"tour ";
    appendQuoted(prefix, tourName);
    prefix += u": ";
    return prefix;
}

std::u16string tourRemoved(std::u16string_view name, std::size_t stops)
{
    std::u16string line = u"- tour ";
    appendQuoted(line, name);
    line += stopsInBrackets(stops);
    return line;
}

std::u16string tourAdded(std::u16string_view name, std::size_t stops)
{
    std::u16string line = u"+ tour ";
    appendQuoted(line, name);
    line += stopsInBrackets(stops);
    return line;
}

// With a tourPrefix as prefix this reads tour "Harz": moved from 2 to 5.
std::u16string tourMoved(std::u16string_view prefix, std::size_t from, std::size_t to)
{
    std::u16string line(prefix);
    line += u"moved from ";
    line += count(from);
    line += u" to ";
    line += count(to);
    return line;
}

std::u16string tourRenamed(std::u16string_view was, std::u16string_view is)
{
    // The line names the tour by its old name, as the store knows it, and repeats that name as the
    // old value of the change.
    std::u16string line = u"~ tour ";
    appendQuoted(line, was);
    line += u": name ";
    appendQuoted(line, was);
    line += u" -> ";
    appendQuoted(line, is);
    return line;
}

std::u16string removed(std::u16string_view prefix, std::size_t place, std::u16string_view name)
{
    std::u16string line(prefix);
    line += u"- ";
    line += count(place);
    line += u' ';
    appendQuoted(line, name);
    return line;
}

std::u16string added(std::u16string_view prefix, std::size_t place, const DestinationRecord& record)
{
    std::u16string line(prefix);
    line += u"+ ";
    line += count(place);
    line += u' ';
    appendQuoted(line, record.text(Field::name));
    // A tour header gets no coordinates, so its line ends after the name; any other record gets
    // both coordinates in brackets, formatted by formatCoordinate.
    if (!record.isTourHeader()) {
        line += u" (";
        line += formatCoordinate(record.coordinate1);
        line += u", ";
        line += formatCoordinate(record.coordinate2);
        line += u')';
    }
    return line;
}

std::u16string moved(std::u16string_view prefix, bool stop, std::u16string_view name,
                     std::size_t from, std::size_t to)
{
    std::u16string line(prefix);
    // A stop is named only by its tour prefix (tour "Harz": stop 3 moved to 1), while a record
    // outside a tour book puts its own quoted name before the word record.
    if (!stop) {
        appendQuoted(line, name);
        line += u": ";
    }
    line += stop ? u"stop " : u"record ";
    line += count(from);
    line += u" moved to ";
    line += count(to);
    return line;
}

std::u16string changedHead(std::u16string_view prefix, std::size_t place, std::u16string_view name)
{
    std::u16string head(prefix);
    head += u"~ ";
    head += count(place);
    head += u' ';
    appendQuoted(head, name);
    head += u": ";
    return head;
}

std::u16string shapeChanged(std::u16string_view head, bool nowOnlyName)
{
    std::u16string line(head);
    // nowOnlyName picks the wording: true when the record now holds only its name, false when it
    // now holds an address.
    line += nowOnlyName ? u"holds only its name now" : u"holds an address now";
    return line;
}

std::u16string textChanged(std::u16string_view head, std::u16string_view column,
                           std::u16string_view old, std::u16string_view now)
{
    std::u16string line(head);
    line += column;
    line += u' ';
    appendQuoted(line, old);
    line += u" -> ";
    appendQuoted(line, now);
    return line;
}

// Unlike textChanged, old and now are appended unquoted: they are coordinate texts the caller has
// already formatted, as in ~ 3 "Büro": coordinate1 12.500000 -> 0.000000.
std::u16string coordinateChanged(std::u16string_view head, std::u16string_view column,
                                 std::u16string_view old, std::u16string_view now)
{
    std::u16string line(head);
    line += column;
    line += u' ';
    line += old;
    line += u" -> ";
    line += now;
    return line;
}

}  // namespace report

bool DiffResult::hasDamage() const
{
    // Only the per-kind spreadsheet damage counts here; the losses that lossLines reports (blanks,
    // zero coordinates, emptied tours, index names) never make this true.
    return std::any_of(damage.begin(), damage.end(), [](std::size_t n) { return n > 0; });
}

std::u16string DiffResult::summaryLine() const
{
    std::u16string line = u"Unchanged " + count(unchanged);
    line += u", changed " + count(changed);
    line += u", new " + count(added);
    line += u", removed " + count(removed);
    // The moved count is written only when some record moved, so the usual form stays Unchanged
    // 10, changed 2, new 1, removed 1.
    if (moved > 0)
        line += u", moved " + count(moved);
    line += u'.';
    return line;
}

std::vector<std::u16string> DiffResult::lossLines() const
{
    std::vector<std::u16string> lines;
    // Used by the blanks and index-name warnings, which show a before and an after text; the
    // zero-coordinate and tour warnings show only one name.
    auto example = [](std::u16string& line, std::u16string_view before, std::u16string_view after) {
        line += u" (";
        appendQuoted(line, before);
        line += u" -> ";
        appendQuoted(line, after);
        line += u')';
    };
    if (lostBlanks > 0) {
        std::u16string line = u"Warning: " + count(lostBlanks);
        line += lostBlanks == 1 ? u" text lost the blanks at its ends" : u" texts lost the blanks at their ends";
        example(line, lostBlanksBefore, lostBlanksAfter);
        line += u": a program trimmed them when it saved the text file.";
        lines.push_back(std::move(line));
    }
    if (movedToZero > 0) {
        std::u16string line = u"Warning: " + count(movedToZero);
        // With one record the brackets hold just its name; with more they say "the first", because
        // only the first example is kept.
        line += movedToZero == 1 ? u" record moved to a coordinate of 0 (" : u" records moved to a coordinate of 0 (the first ";
        appendQuoted(line, movedToZeroName);
        line += u"): a column was left empty or the columns were shifted.";
        lines.push_back(std::move(line));
    }
    if (emptiedTours > 0) {
        std::u16string line = u"Warning: " + count(emptiedTours);
        line += emptiedTours == 1 ? u" tour lost all its stops (" : u" tours lost all their stops (the first ";
        appendQuoted(line, emptiedTourName);
        line += u").";
        lines.push_back(std::move(line));
    }
    if (indexNames > 0) {
        std::u16string line = u"Warning: " + count(indexNames);
        line += indexNames == 1 ? u" name looks like an index column" : u" names look like an index column";
        example(line, indexNameBefore, indexNameAfter);
        line += u": save the text file without the index.";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::u16string DiffResult::warningLine() const
{
    // An empty string means there is no damage line to show.
    if (!hasDamage())
        return {};
    struct Wording {
        std::u16string_view one, many;
        bool always;  // shown also when none
    };
    // Each wording must sit at the same index as its damage kind in damage, damageBefore and
    // damageAfter.
    constexpr Wording wordings[damageKinds] = {
        {u"text lost its leading zeros", u"texts lost their leading zeros", true},
        {u"looks converted to a date or time", u"look converted to dates or times", true},
        {u"number was written differently", u"numbers were written differently", false},
        {u"text lost its leading apostrophe", u"texts lost their leading apostrophe", false},
        {u"text gained quotes at both ends", u"texts gained quotes at both ends", false},
    };
    std::u16string line = u"Warning: ";
    bool first = true;
    // Kinds marked always appear even at zero, so a single date-like change reads Warning: 0 texts
    // lost their leading zeros; 1 looks converted to a date or time (...). A spreadsheet ...
    for (std::size_t k = 0; k < damageKinds; ++k) {
        if (damage[k] == 0 && !wordings[k].always)
            continue;
        if (!first)
            line += u"; ";
        first = false;
        line += count(damage[k]);
        line += u' ';
        line += damage[k] == 1 ? wordings[k].one : wordings[k].many;
        // Only a kind that occurred has an example; its before and after texts are escaped but not
        // quoted.
        if (damage[k] > 0) {
            line += u" (";
            escapeControls(line, damageBefore[k]);
            line += u" -> ";
            escapeControls(line, damageAfter[k]);
            line += u')';
        }
    }
    line += u". A spreadsheet did this when it opened the text file: open it with every column "
            u"as text.";
    return line;
}

}  // namespace qz
