// What an import of a text file would change in a store file: the store's
// records (read as the export reads them) against the text's (read as the
// import reads them), record by record, and the damage that a spreadsheet
// does to texts when it opens a file with its own idea of the columns'
// types. Nothing here shows or prints anything: the report's lines go to a
// DiffLines, and the problems that stop it come back as Outcomes.
//
// Matching: the records of both sides, in their order, are aligned as
// diff(1) aligns lines, each record taken whole (its texts and its
// coordinates as the export writes them, six decimals). In a stretch where
// they differ, a removed record that shares its name with an added record
// next to it, or lies within 50 m of it, is one changed record, shown field
// by field; a removed record that comes back unchanged elsewhere has moved.
// A tour book is compared tour by tour: whole tours first (a tour that
// keeps its name or its stops is the same tour), then the stops of each.
//
// The lines, one per change (N the record's place, from 1: in the text for
// changed, new and moved records, in the store for removed ones; in a tour
// book the stop's place in its tour):
//   ~ N "NAME": COLUMN "OLD" -> "NEW"        a text of a changed record
//   ~ N "NAME": coordinate1 OLD -> NEW       a coordinate (not quoted)
//   + N "NAME" (COORDINATE1, COORDINATE2)    a new record
//   - N "NAME"                               a removed record
//   "NAME": record N moved to M              a record in another place
// In a tour book these lines carry the tour in front ("tour "NAME": "),
// moves read "tour "NAME": stop N moved to M", and whole tours have lines of
// their own:
//   + tour "NAME" (N stops)      - tour "NAME" (N stops)
//   ~ tour "OLD": name "OLD" -> "NEW"
//   tour "NAME": moved from N to M
// NAME is the record's name in the store (in the text for a new record).
// Texts are quoted as they are, except that control characters (U+0000 to
// U+001F, U+007F to U+009F) are written \xHH, and a backslash and a quote
// \\ and \" (escapeControls, platform/Text.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/DataSet.h"
#include "convert/SpreadsheetDamage.h"
#include "exchange/LineReader.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// Where the report's lines go, each as it is made.
class DiffLines {
public:
    virtual ~DiffLines() = default;
    virtual void line(std::u16string_view text) = 0;
    // In place of the report: the store file could not be read, for
    // `why` (import --diff writes it all the same).
    virtual void storeNotCompared(const Outcome& why) { (void)why; }
};

struct DiffResult {
    // Records, tour headers included.
    std::size_t unchanged = 0;
    std::size_t changed = 0;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t moved = 0;
    // Changed texts that look like each kind of damage, and the first of
    // each (before, after).
    std::array<std::size_t, damageKinds> damage{};
    std::array<std::u16string, damageKinds> damageBefore;
    std::array<std::u16string, damageKinds> damageAfter;

    // What a program did to whole texts and records when it saved the text
    // file, each with its first example: texts that lost the blanks at their
    // ends, records moved to a coordinate of 0, tours that kept their name
    // and lost all their stops, names that look like an index column.
    std::size_t lostBlanks = 0;
    std::u16string lostBlanksBefore, lostBlanksAfter;
    std::size_t movedToZero = 0;
    std::u16string movedToZeroName;
    std::size_t emptiedTours = 0;
    std::u16string emptiedTourName;
    std::size_t indexNames = 0;
    std::u16string indexNameBefore, indexNameAfter;

    bool hasChanges() const { return changed + added + removed + moved > 0; }
    bool hasDamage() const;
    // "Unchanged 10, changed 2, new 1, removed 1." (", moved N" before the
    // point when records moved).
    std::u16string summaryLine() const;
    // The counts of the damage and what to do about it, in one line; empty
    // when no changed text looks damaged.
    std::u16string warningLine() const;
    // One line for each of the losses above that happened:
    //   Warning: 2 texts lost the blanks at their ends (" Sachsen" -> "Sachsen"): a program trimmed them when it saved the text file.
    //   Warning: 3 records moved to a coordinate of 0 (the first "Büro"): a column was left empty or the columns were shifted.
    //   Warning: 1 tour lost all its stops ("Ausflug").
    // The texts quoted as in the report's lines.
    //   Warning: 4 names look like an index column ("Büro" -> "0"): save the text file without the index.
    std::vector<std::u16string> lossLines() const;
};

// Compares the store's records with the text's; `kind` says whether they are
// a tour book. The lines go to `lines` unless it is null.
DiffResult compareRecords(const RecordList& store, const RecordList& text, StoreKind kind,
                          DiffLines* lines);

// The store's records, read as the export reads them (store/StoreReader.h),
// after the head; `tourBook` tells whether any of them is a tour header or
// a tour stop. Stops with the export's message at a wrong head or a record
// that does not decode. Empty data (no bytes at all) has no records.
Outcome readStoreRecords(BufferedReader& store, RecordList& records, bool& tourBook);
// readStoreRecords on a file; `missing`, when not null, tells whether it
// stopped because the file does not exist.
Outcome readStoreFile(std::u16string_view path, RecordList& records, bool& tourBook,
                      bool* missing = nullptr);

// Reads the text, from `textBytes` when that is not null and otherwise from
// the file, exactly as the import would for a store of `kind`; a store
// without records tells no kind: the text is then read as an address book,
// or as a tour book when only that reading is accepted. `kind` is set to
// what was used.
Outcome readTextRecords(std::u16string_view textPath, const std::string* textBytes,
                        bool storeTellsKind, StoreKind& kind, RecordList& records,
                        std::optional<TextEncoding> encoding = std::nullopt);

}  // namespace qz
