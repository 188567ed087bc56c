// The store reader against the store writer: what one writes, the other
// reads back as the same records.
#include "support/StoreLists.h"
#include "store/StoreReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/StoreWriter.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using R = DestinationRecord;

void fill(RecordList& records)
{
    auto destination = [&](R::Texts texts, double coordinate1, double coordinate2) {
        R& record = records.append();
        record.setTexts(texts);
        record.coordinate1 = coordinate1;
        record.coordinate2 = coordinate2;
    };
    auto header = [&](std::u16string_view name) {
        R& record = records.append();
        record.setText(R::name, name);
        record.flags = R::isTourHeaderFlag;
    };
    destination({u"Home", u"Main St 1", u"12345", u"Town", u"five", u"t0", u"t1", u"four"}, 50, 180);
    header(u"Tour \u0141\u00F3d\u017A");
    destination({}, -0.5, 0);
    destination({u"", u"", u"", u"", u"only five", u"", u"\U0001F697", u""}, 1, 2);
    destination({std::u16string(255, u'n'), u"", u"", u"", u"", u"", u"", std::u16string(255, u'x')},
                0, 0);
    header(u"");
    destination({u"", u"", u"", u"", u"", u"", u"", u"only four"}, 0, 0);
}

// `tourRecords`, when not null, gets whether each record is a tour header or
// a tour stop. The reader's buffer holds `capacity` bytes: a record that
// lies whole in it is decoded there, one that runs past its end is read
// through the stream.
std::vector<R> readAll(const std::string& bytes, std::uint32_t capacity, StoreRead& last,
                       std::vector<bool>* tourRecords = nullptr)
{
    MemorySource source(bytes);
    BufferedReader stream(source, capacity);
    EXPECT_EQ(readStoreHead(stream), StoreHead::good);
    StoreReader reader(stream);
    std::vector<R> records;
    while ((last = reader.next()) == StoreRead::record) {
        records.emplace_back(reader.record());
        if (tourRecords)
            tourRecords->push_back(reader.isTourRecord());
    }
    return records;
}

TEST(StoreReader, ReadsBackWhatTheWriterWrote)
{
    // Values across buffer ends; records across them and whole in them;
    // every record whole in the buffer.
    for (std::uint32_t capacity : {7u, 97u, 300u, 64u * 1024u})
    for (bool tourBook : {false, true}) {
        SCOPED_TRACE(tourBook ? "tour book" : "address file");
        SCOPED_TRACE(capacity);
        RecordList records;
        fill(records);
        MemorySink sink;
        BufferedWriter writer(sink);
        if (tourBook)
            writeTourBookStore(records, writer);
        else
            writeAddressStore(records, writer);
        writer.flush();

        StoreRead last = StoreRead::record;
        std::vector<bool> tourRecords;
        std::vector<R> read = readAll(sink.bytes(), capacity, last, &tourRecords);
        EXPECT_EQ(last, StoreRead::end);
        // Every record of a tour book tells so, the stop before the first
        // tour too; none of an address file does.
        EXPECT_EQ(tourRecords, std::vector<bool>(records.size(), tourBook));
        ASSERT_EQ(read.size(), records.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            const R& written = records[i];
            // An address file holds tour headers as destinations.
            const bool header = tourBook && written.isTourHeader();
            EXPECT_EQ(read[i].isTourHeader(), header);
            if (header) {
                EXPECT_EQ(read[i].text(R::name), written.text(R::name));
                EXPECT_EQ(read[i].stopCount, written.stopCount);
                continue;
            }
            for (std::size_t t = 0; t < R::textFieldCount; ++t)
                EXPECT_EQ(read[i].text(R::TextField(t)), written.text(R::TextField(t))) << t;
            // Degrees to radians and back, with the two factors.
            EXPECT_EQ(read[i].coordinate1, written.coordinate1 * degreesToRadians * radiansToDegrees);
            EXPECT_EQ(read[i].coordinate2, written.coordinate2 * degreesToRadians * radiansToDegrees);
        }
        // pi/180 and 180/pi: 180 degrees comes back as 180 exactly.
        EXPECT_EQ(read[0].coordinate2, 180.0);
    }
}

TEST(StoreReader, TellsWhyARecordDoesNotRead)
{
    using test::hexBytes;
    MemorySink headSink;
    BufferedWriter headWriter(headSink);
    writeStoreHead(headWriter, 1);
    headWriter.flush();
    const std::string head = headSink.bytes();
    struct Case {
        const char* what;
        std::string record;
        StoreRead result;
    };
    const Case cases[] = {
        {"nothing after the head", "", StoreRead::end},
        {"a first value other than 4299", hexBytes("07 00 00 00"), StoreRead::badType},
        {"cut off in the first value", hexBytes("CB 10"), StoreRead::badFormat},
        {"tag 6", hexBytes("CB 10 00 00 03 00 00 00 01 00 00 00 06 00 00 00 00 00 00 00"),
         StoreRead::badComponent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = head + c.record;
        MemorySource source(bytes);
        BufferedReader stream(source);
        ASSERT_EQ(readStoreHead(stream), StoreHead::good);
        StoreReader reader(stream);
        EXPECT_EQ(reader.next(), c.result);
        if (c.result == StoreRead::badComponent) {
            EXPECT_EQ(reader.badTag(), 6);
            EXPECT_EQ(reader.badQualifier(), 0);
        }
    }
}

}  // namespace
}  // namespace qz
