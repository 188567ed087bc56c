// Micro-benchmarks of the conversions' inner loops, on memory streams:
// record decoding with and without line writing, line writing, coordinate
// formatting and parsing, line reading, field splitting and store writing.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "convert/Export.h"
#include "convert/Import.h"
#include "exchange/FieldSplitter.h"
#include "exchange/LineFormat.h"
#include "exchange/LineReader.h"
#include "platform/Stream.h"
#include "support/StoreLists.h"
#include "store/StoreReader.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace {

constexpr std::size_t recordCount = 1000;

// A typical destination as the generator makes them.
void fillRecord(qz::DestinationRecord& record, std::size_t i)
{
    qz::DestinationRecord::Texts texts{};
    texts[qz::DestinationRecord::name] = u"B\u00e4ckerei J\u00fcrgen Wei\u00df";
    texts[qz::DestinationRecord::component1] = u"M\u00fcnchen";
    texts[qz::DestinationRecord::component2] = u"Hauptstra\u00dfe";
    texts[qz::DestinationRecord::component3] = u"17";
    texts[qz::DestinationRecord::component4] = i % 2 ? u"80331" : u"";
    texts[qz::DestinationRecord::text0] = i % 2 ? u"" : u"Tor 3, klingeln";
    texts[qz::DestinationRecord::text1] = i % 3 ? u"" : u"nur vormittags";
    record.setTexts(texts);
    record.coordinate1 = -10.0 + 40.0 * static_cast<double>(i) / recordCount;
    record.coordinate2 = 36.0 + 34.0 * static_cast<double>(recordCount - i) / recordCount;
}

std::string storeBytes()
{
    qz::RecordList records;
    for (std::size_t i = 0; i < recordCount; ++i)
        fillRecord(records.append(), i);
    qz::MemorySink sink;
    qz::BufferedWriter writer(sink);
    qz::writeAddressStore(records, writer);
    writer.flush();
    return sink.bytes();
}

// The lines of a store body (the export without its files), through buffers
// of the files' size.
void exportToSink(const std::string& store, qz::MemorySink& sink)
{
    qz::MemorySource source(store);
    qz::BufferedReader reader(source);
    qz::readStoreHead(reader);
    qz::BufferedWriter writer(sink);
    qz::exportRecords(reader, writer, qz::DecimalStyle::comma, qz::ExportEncoding::automatic);
    writer.flush();
}

std::string exportToMemory(const std::string& store)
{
    qz::MemorySink sink;
    exportToSink(store, sink);
    return sink.bytes();
}

// Decodes every record of a store file and writes its line.
void exportRecords(benchmark::State& state)
{
    const std::string store = storeBytes();
    for (auto _ : state) {
        qz::MemorySink sink;
        exportToSink(store, sink);
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(store.size()));
}
BENCHMARK(exportRecords);

// Decoding alone.
void readStoreRecords(benchmark::State& state)
{
    const std::string store = storeBytes();
    for (auto _ : state) {
        qz::MemorySource source(store);
        qz::BufferedReader reader(source);
        qz::readStoreHead(reader);
        qz::StoreReader records(reader);
        while (records.next() == qz::StoreRead::record)
            benchmark::DoNotOptimize(records.record().coordinate1);
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(readStoreRecords);

// The export's way of writing a line: built as bytes in a kept buffer.
void writeDestinationLine(benchmark::State& state, qz::ExportEncoding charset)
{
    qz::DestinationRecord record;
    fillRecord(record, 7);
    qz::MemorySink sink;
    qz::BufferedWriter writer(sink);
    qz::ExchangeLineWriter lines(writer, qz::DecimalStyle::comma, charset);
    std::int64_t written = 0;
    for (auto _ : state) {
        lines.write(record);
        if (++written % 10000 == 0) {
            state.PauseTiming();
            writer.flush();
            sink = qz::MemorySink();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(writeDestinationLine, latin1, qz::ExportEncoding::latin1);
BENCHMARK_CAPTURE(writeDestinationLine, utf8, qz::ExportEncoding::utf8);

void formatCoordinate(benchmark::State& state)
{
    double value = 11.575381;
    for (auto _ : state) {
        auto text = qz::formatCoordinate(value);
        benchmark::DoNotOptimize(text.data());
        value += 0.000123;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formatCoordinate);

// What the exact formatting in formatCoordinate is measured against: the
// same text from std::to_chars.
void formatCoordinateToChars(benchmark::State& state)
{
    double value = 11.575381;
    for (auto _ : state) {
        char text[400];
        auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
        std::u16string copy(text, end);
        benchmark::DoNotOptimize(copy.data());
        value += 0.000123;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formatCoordinateToChars);

void parseCoordinate(benchmark::State& state)
{
    const std::u16string fields[] = {u"48,137154", u"-9,000001", u"11,575381", u"69,999999"};
    std::size_t i = 0;
    for (auto _ : state) {
        double degrees = 0.0;
        benchmark::DoNotOptimize(qz::parseCoordinate(fields[i++ % 4], degrees));
        benchmark::DoNotOptimize(degrees);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parseCoordinate);

// Reads every line of an exported text file and splits it into fields.
void readAndSplitLines(benchmark::State& state)
{
    const std::string text = exportToMemory(storeBytes());
    for (auto _ : state) {
        qz::MemorySource source(text);
        qz::BufferedReader reader(source);
        std::u16string line;
        qz::FieldList fields;
        qz::ExchangeLineReader lines(reader, qz::TextEncoding::latin1);
        while (lines.read(line) == qz::ExchangeLineReader::line) {
            fields.clear();
            qz::splitFields(line, qz::FieldSyntax{}, fields);
            benchmark::DoNotOptimize(fields.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(readAndSplitLines);

void splitFields(benchmark::State& state)
{
    std::u16string line =  // nothing in it is unquoted in place
        u"\"B\u00e4ckerei J\u00fcrgen Wei\u00df\"\t\"M\u00fcnchen\"\t\"Hauptstra\u00dfe\"\t\"17\"\t"
        u"\"\"\t\"80331\"\t11,575381\t48,137154\t\"Tor 3, klingeln\"\t\"\"";
    qz::FieldList fields;
    for (auto _ : state) {
        fields.clear();
        qz::splitFields(line, qz::FieldSyntax{}, fields);
        benchmark::DoNotOptimize(fields.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(splitFields);

// The store writer's part of an import: every record as a destination body.
void writeAddressStore(benchmark::State& state)
{
    qz::RecordList records;
    for (std::size_t i = 0; i < recordCount; ++i)
        fillRecord(records.append(), i);
    for (auto _ : state) {
        qz::MemorySink sink;
        qz::BufferedWriter writer(sink);
        qz::writeAddressStore(records, writer);
        writer.flush();
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(writeAddressStore);

// The import's reading part: every line of an exported text file becomes a
// record of the list.
void importLines(benchmark::State& state)
{
    const std::string text = exportToMemory(storeBytes());
    qz::RecordList records;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            qz::importExchangeBytes(text, qz::StoreKind::destinationBodies, records));
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(importLines);

}  // namespace

BENCHMARK_MAIN();
