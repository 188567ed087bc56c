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
#include "platform/Message.h"
#include "platform/Text.h"
#include "store/StoreReader.h"

namespace qz {

namespace {

constexpr std::u16string_view unexpectedFormat = u"Unerwartetes DatenFormat";
constexpr std::u16string_view unexpectedType = u"Unerwarteter DatenTyp";

// Messages are shown only once the text file holds every line written so far.
void report(BufferedWriter& exchange, std::u16string_view text)
{
    exchange.flush();
    showMessage(text);
}

}  // namespace

ExportEnd exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style,
                        ExportEncoding encoding)
{
    StoreReader reader(store);
    ExchangeLineWriter lines(exchange, style, encoding);
    for (;;) {
        switch (reader.next()) {
        case StoreRead::record:
            if (!lines.write(reader.record()))
                return ExportEnd::wideText;
            break;
        case StoreRead::end:
            return ExportEnd::done;
        case StoreRead::badFormat:
            report(exchange, unexpectedFormat);
            return ExportEnd::done;
        case StoreRead::badType:
            report(exchange, unexpectedType);
            return ExportEnd::done;
        case StoreRead::badComponent:
            report(exchange, std::u16string(unexpectedType) + u" " + decimal(reader.badTag()) +
                                 u"," + decimal(reader.badQualifier()));
            return ExportEnd::done;
        }
    }
}

void exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                     DecimalStyle style, ExportEncoding encoding)
{
    File storeFile;
    File exchangeFile;
    // At most two passes: the second, in UTF-8, when the first (automatic)
    // met a text beyond ISO 8859-1. The text file stays open and locked
    // until the store file has been opened again and its head read.
    for (;;) {
        FileFailure failure;
        if (!storeFile.open(storePath, modeRead, &failure)) {
            if (exchangeFile.isOpen())
                exchangeFile.close();
            showMessage(failure.messageText(255));
            return;
        }
        FileSource storeSource(storeFile);
        BufferedReader store(storeSource);

        // An empty store file is an empty data set. Anything else must begin
        // with the head "V001.000" and its count.
        StoreHead head = readStoreHead(store);
        if (head == StoreHead::bad) {
            storeFile.close();
            if (exchangeFile.isOpen())
                exchangeFile.close();
            showMessage(unexpectedFormat);
            return;
        }

        if (exchangeFile.isOpen())
            exchangeFile.close();  // to be written again from its start
        if (!exchangeFile.open(exchangePath, modeWrite | modeCreate)) {
            storeFile.close();
            showMessage(u"Can't open File");
            return;
        }
        FileSink exchangeSink(exchangeFile);
        BufferedWriter exchange(exchangeSink);
        ExportEnd end = ExportEnd::done;
        try {
            if (encoding == ExportEncoding::utf8)
                exchange.write(utf8Mark.data(), static_cast<std::uint32_t>(utf8Mark.size()));
            if (head == StoreHead::good)
                end = exportRecords(store, exchange, style, encoding);
            if (end == ExportEnd::done)
                exchange.flush();
        } catch (...) {
            // The lines written before the failure stay in the file. Should they
            // fail to arrive, that failure came first and is the one reported.
            exchange.flush();
            throw;
        }
        storeFile.close();
        if (end == ExportEnd::done) {
            exchangeFile.close();
            return;
        }
        // The lines still in the buffer are dropped with it; those already
        // in the file go when it is created anew.
        encoding = ExportEncoding::utf8;
    }
}

void exportCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    exportStoreFile(info.storePath, info.exchangePath, style);
}

}  // namespace qz
