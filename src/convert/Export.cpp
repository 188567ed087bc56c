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
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "convert/Conversion.h"
#include "exchange/LineFormat.h"
#include "platform/CacheLine.h"
#include "platform/File.h"
#include "store/RecordPipe.h"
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

void TextChanges::note(const DestinationRecordView& record, std::size_t number,
                       const ExchangeLineWriter::Changes& line)
{
    auto count = [&](Kind& kind, std::uint8_t fields) {
        if (fields == 0)
            return;
        if (kind.texts == 0) {
            kind.firstRecord = number;
            kind.firstName = record.text(DestinationRecord::name);
        }
        kind.texts += static_cast<std::size_t>(std::popcount(fields));
    };
    count(blanked, line.blanked);
    count(replaced, line.replaced);
}

namespace {

// The line writer as the far end of the export's pipe: it writes, counts
// and notes on the pipe's thread, so that only the records whose lines were
// written count. A line that does not fit ISO 8859-1 under automatic stops
// it (wide()).
class alignas(cacheLine) LineSink final : public RecordSink {
public:
    LineSink(BufferedWriter& exchange, DecimalStyle style, ExportEncoding encoding,
             RecordCount* count, TextChanges* changes)
        : lines_(exchange, style, encoding), count_(count), changes_(changes)
    {
    }
    Outcome put(const DestinationRecordView& record) override
    {
        ExchangeLineWriter::Changes line;
        if (!lines_.write(record, &line)) {
            wide_ = true;
            return Outcome::failed(Fault(FaultKind::internal));  // the caller starts again
        }
        ++number_;
        if (changes_ && (line.blanked | line.replaced) != 0)
            changes_->note(record, number_, line);
        if (count_)
            count_->add(record);
        return {};
    }
    bool wide() const { return wide_; }

private:
    ExchangeLineWriter lines_;
    RecordCount* count_;
    TextChanges* changes_;
    std::size_t number_ = 0;
    bool wide_ = false;
};

}  // namespace

ExportEnd exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style,
                        ExportEncoding encoding, RecordCount* count, TextChanges* changes)
{
    if (count)
        *count = {};
    if (changes)
        *changes = {};
    // The store is read and decoded here while the lines are made and
    // written on the pipe's thread.
    StoreRecordSource records(store, StoreRecordSource::PastHead{});
    LineSink lines(exchange, style, encoding, count, changes);
    RecordPipe pipe(lines);
    Outcome ended = pipe.feed([&] {
        DestinationRecordView record;
        while (records.next(record)) {
            if (Outcome put = pipe.put(record); !put)
                return put;
        }
        return records.outcome();
    });
    if (lines.wide())
        return {true, {}};
    return {false, std::move(ended)};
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
