#include "store/RecordPipe.h"

#include <cstring>

namespace qz {

RecordPipe::RecordPipe(RecordSink& next)
    : next_(next),
      pipe_(
          [this](Batch& batch) {
              const char16_t* texts = batch.texts.get();
              DestinationRecordView record;
              const Packed* records = batch.records.data();
              const std::size_t count = batch.records.size();
              for (std::size_t i = 0; i < count; ++i) {
                  const Packed& packed = records[i];
                  // The batch was written on the other core, whose cache
                  // still holds it: asking for what comes a few records
                  // ahead hides most of the wait for it (a tenth of this
                  // thread's time in an export). A prefetch never faults,
                  // past the end of the batch neither.
                  __builtin_prefetch(records + i + 4);
                  __builtin_prefetch(texts + 256);
                  __builtin_prefetch(texts + 288);
                  for (std::size_t field = 0; field < record.texts.size(); ++field) {
                      record.texts[field] = std::u16string_view(texts, packed.lengths[field]);
                      texts += packed.lengths[field];
                  }
                  copyValues(packed, record);
                  if (Outcome put = next_.put(record); !put)
                      return put;
              }
              return Outcome();
          },
          [] {
              auto batch = std::make_unique<Batch>();
              batch->records.reserve(batchRecords);
              return batch;
          })
{
}

Outcome RecordPipe::put(const DestinationRecordView& record)
{
    std::size_t units = 0;
    for (std::u16string_view text : record.texts)
        units += text.size();
    if (units > batchUnits) {
        // Too large to copy: everything before it first, then this one here.
        if (Outcome before = pipe_.drain(); !before)
            return before;
        return next_.put(record);
    }
    if (Batch& full = pipe_.filling();
        full.records.size() == batchRecords || full.used + units > batchUnits) {
        if (Outcome taken = pipe_.handOver(); !taken)
            return taken;
    }
    Batch& batch = pipe_.filling();
    Packed& packed = batch.records.emplace_back();
    for (std::size_t field = 0; field < record.texts.size(); ++field) {
        const std::u16string_view text = record.texts[field];
        packed.lengths[field] = static_cast<std::uint32_t>(text.size());
        if (text.empty())
            continue;  // many are: nothing to copy, and no call for it
        std::memcpy(batch.texts.get() + batch.used, text.data(), text.size() * sizeof(char16_t));
        batch.used += text.size();
    }
    copyValues(record, packed);
    return {};
}

Outcome RecordPipe::finish()
{
    if (Outcome all = pipe_.drain(); !all)
        return all;
    pipe_.stop();
    return next_.finish();
}

}  // namespace qz
