#include "store/RecordPipe.h"

#include <cstring>

namespace qz {

RecordPipe::RecordPipe(RecordSink& next)
    : next_(next),
      pipe_(
          [this](Batch& batch) {
              for (const DestinationRecordView& record : batch.records) {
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
    DestinationRecordView copy = record;
    for (std::u16string_view& text : copy.texts) {
        if (text.empty())
            continue;  // many are: nothing to copy, and no call for it
        char16_t* at = batch.texts.get() + batch.used;
        std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
        text = std::u16string_view(at, text.size());
        batch.used += text.size();
    }
    batch.records.push_back(copy);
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
