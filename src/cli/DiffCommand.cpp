/*
 * Implements the diff command and the import --diff report. Both read the store file and the text
 * records, pass them to compareRecords with a PrintedLines sink, and end with the summary and any
 * warning. diffCommand turns the result into a diff(1)-style exit status. importWithDiff prints to
 * standard error and then writes the store file whatever the comparison found.
 */
#include "cli/DiffCommand.h"

#include <cstdio>

#include "convert/Diff.h"
#include "convert/Import.h"
#include "convert/Wording.h"
#include "platform/Text.h"

namespace qz::cli {

namespace {

// Prints each line of the report as it comes, in UTF-8; remembers whether a
// write failed.
class PrintedLines final : public DiffLines {
public:
    explicit PrintedLines(std::FILE* stream) : stream_(stream) {}
    void line(std::u16string_view text) override
    {
        std::string bytes = toUtf8(text);
        bytes += '\n';
        // A short write sets failed_, and it is never cleared, so a single lost line makes finish
        // report failure.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
            failed_ = true;
    }
    // Flushes the stream; true when everything arrived.
    bool finish() { return std::fflush(stream_) == 0 && !failed_ && !std::ferror(stream_); }

private:
    std::FILE* stream_;
    bool failed_ = false;
};

void printSummary(PrintedLines& out, const DiffResult& result)
{
    out.line(result.summaryLine());
    if (std::u16string warning = result.warningLine(); !warning.empty())
        out.line(warning);
}

}  // namespace

int diffCommand(std::u16string_view storePath, std::u16string_view textPath,
                const std::string* textBytes, bool quiet)
{
    try {
        RecordList store;
        bool tourBook = false;
        // tourBook, set by this read, decides whether the text is read as tour book records or as
        // destination bodies.
        if (Outcome read = readStoreFile(storePath, store, tourBook); !read) {
            show(read);
            return diffTrouble;
        }
        StoreKind kind = tourBook ? StoreKind::tourBookRecords : StoreKind::destinationBodies;
        RecordList text;
        if (Outcome read = readTextRecords(textPath, textBytes, !store.empty(), kind, text); !read) {
            show(read);
            return diffTrouble;
        }
        PrintedLines out(stdout);
        // With quiet no sink is passed, so the change lines are dropped but the summary and
        // warning below still print.
        DiffResult result = compareRecords(store, text, kind, quiet ? nullptr : &out);
        printSummary(out, result);
        // If the report did not fully reach standard output, the status is trouble even though the
        // files were compared.
        if (!out.finish()) {
            showMessage(u"The report could not be written to standard output.");
            return diffTrouble;
        }
        return result.hasChanges() ? diffChanges : diffSame;
    } catch (...) {
        reportFailure();
        return diffTrouble;
    }
}

Outcome importWithDiff(std::u16string_view textPath, const std::string* textBytes,
                       std::u16string_view storePath, StoreKind kind,
                       const ImportRefusals& refusals)
{
    RecordList text;
    Outcome read = textBytes ? importExchangeBytes(*textBytes, kind, text)
                             : importExchangeFile(textPath, DecimalStyle::point, text, kind);
    if (!read)
        return read;
    {
        RecordList store;
        bool tourBook = false;
        bool missing = false;
        PrintedLines out(stderr);
        // A missing store file is still compared, as an empty list. Any other read failure only
        // adds a line, and the write below goes ahead regardless.
        if (Outcome stored = readStoreFile(storePath, store, tourBook, &missing); stored || missing) {
            printSummary(out, compareRecords(store, text, kind, &out));
        } else {
            out.line(u"The store file is not compared: " + describe(stored));
        }
        out.finish();
    }
    return writeStoreFile(storePath, kind, text, refusals);
}

}  // namespace qz::cli
