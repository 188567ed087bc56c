// The export: decodes a store file record by record (store/StoreReader.h),
// formats each record's line and writes it (exchange/LineFormat.h).
//
// The text file is only touched once the store file has proved readable:
// a store file that cannot be opened, or whose head is wrong, leaves an
// earlier export (perhaps edited since) as it is. Every way a store file can
// turn out not to be one is reported; only the end of the file where a
// record would begin is a silent, good end.
#include "convert/Export.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "convert/Conversion.h"
#include "exchange/LineFormat.h"
#include "platform/File.h"
#include "store/StoreReader.h"

namespace qz {

namespace {

// The store file, open for reading, past its head. It is opened once and
// read again through the same handle; a store file that cannot be rewound
// (a pipe) is kept in memory as it is read.
class StoreInput {
public:
    StoreInput() = default;
    StoreInput(const StoreInput&) = delete;
    StoreInput& operator=(const StoreInput&) = delete;

    // Opens the store file and reads its head. Stops, with the store file
    // closed, when it cannot be opened or its head is wrong.
    Outcome open(std::u16string_view path)
    {
        FileFailure failure;
        if (!file_.open(path, modeRead, &failure))
            return Outcome::failed(fileFault(FaultKind::cantRead, failure));
        rewindable_.emplace(source_, std::u16string(path));
        reader_.emplace(*rewindable_);
        return readHead();
    }

    // Back to the first record, for another pass.
    Outcome rewind()
    {
        reader_->rewind();  // a RewindableSource always can
        return readHead();
    }

    // Writes the mark of a UTF-8 file, then the lines of the records.
    ExportEnd exportTo(BufferedWriter& exchange, DecimalStyle style, ExportEncoding encoding,
                       RecordCount* count = nullptr, TextChanges* changes = nullptr)
    {
        if (encoding == ExportEncoding::utf8)
            exchange.write(utf8Mark.data(), static_cast<std::uint32_t>(utf8Mark.size()));
        if (head_ != StoreHead::good)
            return {};
        return exportRecords(*reader_, exchange, style, encoding, count, changes);
    }

    // The character set that automatic comes to: a pass over the records
    // that writes nothing and tells nothing (its problems, if any, are the
    // real pass's to tell), then back to the first record.
    Outcome decide(DecimalStyle style, ExportEncoding& encoding)
    {
        if (encoding != ExportEncoding::automatic)
            return {};
        DiscardingSink nothing;
        BufferedWriter discarded(nothing);
        const bool wide = exportTo(discarded, style, encoding).wideText;
        discarded.discard();
        encoding = wide ? ExportEncoding::utf8 : ExportEncoding::latin1;
        return rewind();
    }

    // Whether a record follows the head; the store stays at its first record.
    bool hasRecords()
    {
        if (head_ != StoreHead::good)
            return false;
        StoreRecordSource records(*reader_, StoreRecordSource::PastHead{});
        DestinationRecordView record;
        const bool any = records.next(record) || !records.outcome();
        reader_->rewind();
        head_ = readStoreHead(*reader_);
        return any;
    }

    void close() { file_.close(); }

private:
    // Takes every byte and keeps none.
    class DiscardingSink final : public ByteSink {
    public:
        void write(const void*, std::uint32_t) override {}
    };

    Outcome readHead()
    {
        head_ = readStoreHead(*reader_);
        if (head_ == StoreHead::bad) {
            file_.close();
            return Outcome::failed(Fault(FaultKind::storeFormat));
        }
        return {};
    }

    File file_;
    FileSource source_{file_};
    std::optional<RewindableSource> rewindable_;
    std::optional<BufferedReader> reader_;
    StoreHead head_ = StoreHead::bad;
};

}  // namespace

void TextChanges::look(const DestinationRecordView& record, std::size_t number,
                       ExportEncoding encoding)
{
    auto note = [&](Kind& kind) {
        if (kind.texts++ == 0) {
            kind.firstRecord = number;
            kind.firstName = record.text(DestinationRecord::name);
        }
    };
    const std::size_t texts = record.isTourHeader() ? 1 : DestinationRecord::textFieldCount;
    for (std::size_t field = 0; field < texts; ++field) {
        std::u16string_view text = record.texts[field];
        // The usual text has neither: no control character (a tab, a line
        // end and NUL are ones) and no code unit beyond what the set holds.
        // Four code units to a word first: whether each lane of 16 bits is
        // one that either set holds, from 0x20 to 0xFF (no high byte, and
        // the low byte plus 0xE0 reaches bit 8).
        constexpr std::uint64_t lanes = 0x0001000100010001ull;
        std::uint64_t highBytes = 0;
        std::uint64_t atLeastSpace = 0x100 * lanes;
        std::size_t plain = 0;
        for (; plain + 4 <= text.size(); plain += 4) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + plain, sizeof word);
            highBytes |= word & (0xFF00 * lanes);
            atLeastSpace &= (word & (0xFF * lanes)) + 0xE0 * lanes;
        }
        if (highBytes != 0 || atLeastSpace != 0x100 * lanes)
            plain = 0;  // the units one by one below
        char16_t lowest = 0xFFFF;
        char16_t highest = 0x20;
        for (char16_t c : text.substr(plain)) {
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
        if (lowest >= 0x20 && highest < (encoding == ExportEncoding::latin1 ? 0x100 : 0xD800))
            continue;
        bool blanks = false;
        bool replaces = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            blanks = blanks || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\0';
            if (encoding == ExportEncoding::latin1) {
                replaces = replaces || c > 0xFF;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] <= 0xDFFF)
                    ++i;
                else
                    replaces = true;
            }
        }
        if (blanks)
            note(blanked);
        if (replaces)
            note(replaced);
    }
}

ExportEnd exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style,
                        ExportEncoding encoding, RecordCount* count, TextChanges* changes)
{
    if (count)
        *count = {};
    if (changes)
        *changes = {};
    std::size_t number = 0;
    StoreRecordSource records(store, StoreRecordSource::PastHead{});
    ExchangeLineWriter lines(exchange, style, encoding);
    DestinationRecordView record;
    while (records.next(record)) {
        if (!lines.write(record))
            return {true, {}};
        ++number;
        if (changes)
            changes->look(record, number, encoding);
        if (count)
            count->add(record);
    }
    return {false, records.outcome()};
}

Outcome exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                        DecimalStyle style, ExportEncoding encoding, RecordCount* count,
                        const ExportCheck& check, TextChanges* changes)
{
    if (count)
        *count = {};
    ExportTarget target;
    FileFailure failure;
    const bool opened = target.open(exchangePath, failure);
    if (check && opened) {
        if (Outcome allowed = target.refuseStoreFile(); !allowed)
            return allowed;
    }
    StoreInput store;
    if (Outcome read = store.open(storePath); !read) {
        if (!target.opened(storePath))
            return read;
        target.abandon();
        StoreInput alone;
        Outcome again = alone.open(storePath);
        return again ? read : again;
    }
    if (check) {
        if (Outcome allowed = check(opened ? target.contents() : nullptr, store.hasRecords());
            !allowed) {
            store.close();
            return allowed;
        }
    }
    if (!opened) {
        store.close();
        return Outcome::failed(fileFault(FaultKind::cantCreate, failure));
    }
    File& exchangeFile = target.write();
    // A text file on a disk is written at once, and under automatic written
    // again from its start in UTF-8 should a text turn out not to fit ISO
    // 8859-1; what cannot be taken back (a pipe) waits for the pass that
    // decides. Both files are read and written through their one handle
    // each and stay locked from the first byte to the last.
    const bool rewindable = exchangeFile.rewind();
    if (!rewindable) {
        if (Outcome decided = store.decide(style, encoding); !decided) {
            exchangeFile.close();
            return decided;
        }
    }
    FileSink exchangeSink(exchangeFile);
    BufferedWriter exchange(exchangeSink);
    for (;;) {
        ExportEnd end = store.exportTo(exchange, style, encoding, count, changes);
        if (!end.wideText) {
            exchange.flush();
            store.close();
            exchangeFile.close();
            return std::move(end.outcome);
        }
        // The lines still in the buffer are dropped with it; those already
        // in the file go when it is cut off at its start.
        exchange.discard();
        exchangeFile.rewind();
        exchangeFile.truncate();
        if (Outcome again = store.rewind(); !again) {
            exchangeFile.close();
            return again;
        }
        encoding = ExportEncoding::utf8;
    }
}

Outcome exportStoreToSink(std::u16string_view storePath, ByteSink& exchange, DecimalStyle style,
                          ExportEncoding encoding, TextChanges* changes)
{
    // What is written can't be taken back: under automatic a first pass
    // over the store file decides the character set.
    StoreInput store;
    if (Outcome opened = store.open(storePath); !opened)
        return opened;
    if (Outcome decided = store.decide(style, encoding); !decided)
        return decided;
    BufferedWriter writer(exchange);
    ExportEnd end = store.exportTo(writer, style, encoding, nullptr, changes);
    writer.flush();
    store.close();
    return std::move(end.outcome);
}

Outcome exportCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    return exportStoreFile(info.storePath, info.exchangePath, style);
}

}  // namespace qz
