// The records window's benchmark: a store file opened for editing, as the
// window opens it, and what a user then does at once.
//
//   qz_bench_records addressbook|tourbook STORE [RUNS]
//
// Prints one line per step with the median of RUNS runs in milliseconds:
// open (every record read and held), draw (the cells of the first screen
// and the last one: 2 x 40 rows), edit (a name in the middle, undone),
// move (a row in the middle up, undone), delete (every tenth record,
// undone), sort (by name, undone), find (a text that is not there: every
// text looked at), save (through the store writer, to a copy). The exit
// status is 1 when opening takes a second or more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "edit/RecordEditor.h"
#include "platform/Text.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& step, int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qz_bench_records addressbook|tourbook STORE [RUNS]\n");
        return 2;
    }
    const qz::StoreKind kind = std::strcmp(argv[1], "tourbook") == 0
                                   ? qz::StoreKind::tourBookRecords
                                   : qz::StoreKind::destinationBodies;
    const std::filesystem::path store = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::filesystem::path copy = store.string() + ".bench-copy";
    std::filesystem::copy_file(store, copy, std::filesystem::copy_options::overwrite_existing);

    qz::edit::RecordEditor editor(kind);
    bool opened = true;
    const double open = millisecondsOf(
        [&] { opened = editor.open(copy.u16string()).state == qz::edit::OpenState::opened; }, runs);
    if (!opened) {
        std::fprintf(stderr, "%s is not a store file that opens\n", argv[2]);
        return 2;
    }
    const std::size_t n = editor.size();
    const std::size_t middle = n / 2;
    std::size_t drawn = 0;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"draw", [&] {
             for (std::size_t first : {std::size_t{0}, n > 40 ? n - 40 : 0})
                 for (std::size_t row = first; row < std::min(n, first + 40); ++row)
                     for (int column = 0; column < qz::edit::columnCount; ++column)
                         drawn += editor.cellText(row, column, qz::DecimalStyle::comma).size();
         }},
        {"edit", [&] {
             editor.setCell(middle, 0, u"Benchmark");
             editor.undo();
         }},
        {"move", [&] {
             editor.move({middle}, -1);
             editor.undo();
         }},
        {"delete", [&] {
             std::vector<std::size_t> rows;
             for (std::size_t row = 0; row < n; row += 10)
                 rows.push_back(row);
             editor.remove(rows);
             editor.undo();
         }},
        {"sort", [&] {
             editor.sortBy(0, true);
             editor.undo();
         }},
        {"find", [&] { editor.find(u"not anywhere", {0, 0}, true, qz::DecimalStyle::comma); }},
        {"save", [&] {
             editor.setCell(middle, 0, u"Benchmark");
             if (!editor.save())
                 std::fprintf(stderr, "save failed\n");
         }},
    };
    std::printf("records window, %zu records (%s)\n", n, argv[1]);
    std::printf("  %-7s %9.1f ms\n", "open", open);
    for (const Step& step : steps)
        std::printf("  %-7s %9.1f ms\n", step.name, millisecondsOf(step.run, runs));
    std::filesystem::remove(copy);
    if (open >= 1000.0) {
        std::printf("  MISS opening %zu records takes %.0f ms (less than 1 s)\n", n, open);
        return 1;
    }
    std::printf("  ok   opening %zu records in less than a second\n", n);
    return drawn == 0 && n > 0 ? 1 : 0;
}
