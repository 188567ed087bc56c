// The export: decodes a store file record by record (store/StoreReader.h),
// formats each record's line and writes it (exchange/LineFormat.h).
//
// The text file is only touched once the store file has proved readable:
// a store file that cannot be opened, or whose head is wrong, leaves an
// earlier export (perhaps edited since) as it is. Every way a store file can
// turn out not to be one is reported; only the end of the file where a
// record would begin is a silent, good end.
#include "convert/Export.h"

#include <string>

#include "exchange/LineFormat.h"
#include "platform/File.h"
#include "store/StoreReader.h"

namespace qz {

namespace {

// The store file, open for reading, past its head.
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
            return Outcome::stopped(failure.messageText(255));
        head_ = readStoreHead(reader_);
        if (head_ == StoreHead::bad) {
            file_.close();
            return Outcome::stopped(messages::unexpectedFormat);
        }
        return {};
    }

    // Writes the mark of a UTF-8 file, then the lines of the records.
    ExportEnd exportTo(BufferedWriter& exchange, DecimalStyle style, ExportEncoding encoding,
                       RecordCount* count = nullptr)
    {
        if (encoding == ExportEncoding::utf8)
            exchange.write(utf8Mark.data(), static_cast<std::uint32_t>(utf8Mark.size()));
        if (head_ != StoreHead::good)
            return {};
        return exportRecords(reader_, exchange, style, encoding, count);
    }

    void close() { file_.close(); }

private:
    File file_;
    FileSource source_{file_};
    BufferedReader reader_{source_};
    StoreHead head_ = StoreHead::bad;
};

// Takes every byte and keeps none.
class DiscardingSink final : public ByteSink {
public:
    void write(const void*, std::uint32_t) override {}
};

}  // namespace

ExportEnd exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style,
                        ExportEncoding encoding, RecordCount* count)
{
    if (count)
        *count = {};
    StoreReader reader(store);
    ExchangeLineWriter lines(exchange, style, encoding);
    for (;;) {
        switch (reader.next()) {
        case StoreRead::record:
            if (!lines.write(reader.record()))
                return {true, {}};
            if (count)
                count->add(reader.record());
            break;
        case StoreRead::end:
            return {};
        case StoreRead::badFormat:
            return {false, Outcome::stopped(messages::unexpectedFormat)};
        case StoreRead::badType:
            return {false, Outcome::stopped(messages::unexpectedType)};
        case StoreRead::badComponent:
            return {false, Outcome::stopped(messages::unexpectedComponent(reader.badTag(),
                                                                          reader.badQualifier()))};
        }
    }
}

Outcome exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                        DecimalStyle style, ExportEncoding encoding, RecordCount* count)
{
    if (count)
        *count = {};
    File exchangeFile;
    // At most two passes: the second, in UTF-8, when the first (automatic)
    // met a text beyond ISO 8859-1. The text file stays open and locked
    // until the store file has been opened again and its head read.
    for (;;) {
        StoreInput store;
        if (Outcome opened = store.open(storePath); !opened) {
            if (exchangeFile.isOpen())
                exchangeFile.close();
            return opened;
        }

        if (exchangeFile.isOpen())
            exchangeFile.close();  // to be written again from its start
        FileFailure failure;
        if (!exchangeFile.open(exchangePath, modeWrite | modeCreate, &failure)) {
            store.close();
            return Outcome::stopped(createFailureText(failure));
        }
        FileSink exchangeSink(exchangeFile);
        BufferedWriter exchange(exchangeSink);
        ExportEnd end;
        try {
            end = store.exportTo(exchange, style, encoding, count);
            if (!end.wideText)
                exchange.flush();
        } catch (...) {
            // The lines written before the failure stay in the file. Should they
            // fail to arrive, that failure came first and is the one reported.
            exchange.flush();
            throw;
        }
        store.close();
        if (!end.wideText) {
            exchangeFile.close();
            return std::move(end.outcome);
        }
        // The lines still in the buffer are dropped with it; those already
        // in the file go when it is created anew.
        encoding = ExportEncoding::utf8;
    }
}

Outcome exportStoreToSink(std::u16string_view storePath, ByteSink& exchange, DecimalStyle style,
                          ExportEncoding encoding)
{
    if (encoding == ExportEncoding::automatic) {
        // What is written can't be taken back: the first pass only finds out
        // whether every line fits ISO 8859-1. Its problems, if any, are the
        // real pass's to tell.
        StoreInput store;
        if (Outcome opened = store.open(storePath); !opened)
            return opened;
        DiscardingSink nothing;
        BufferedWriter discarded(nothing);
        const bool wide = store.exportTo(discarded, style, encoding).wideText;
        store.close();
        encoding = wide ? ExportEncoding::utf8 : ExportEncoding::latin1;
    }
    StoreInput store;
    if (Outcome opened = store.open(storePath); !opened)
        return opened;
    BufferedWriter writer(exchange);
    ExportEnd end;
    try {
        end = store.exportTo(writer, style, encoding);
        writer.flush();
    } catch (...) {
        writer.flush();
        throw;
    }
    store.close();
    return std::move(end.outcome);
}

Outcome exportCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    return exportStoreFile(info.storePath, info.exchangePath, style);
}

}  // namespace qz
