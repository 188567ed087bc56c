// The converter's entry point and its two global objects, built in this
// order before the start routine runs and destroyed in the reverse order.
#include "app/ConverterApp.h"
#include "platform/Process.h"
#include "store/DestinationRecord.h"
#include "ui/Backend.h"

namespace qz {
extern RecordList recordList;
}

qz::ConverterApp converterApp(qz::recordList);
qz::RecordList qz::recordList;

int main(int argc, char** argv)
{
    std::unique_ptr<qz::ui::Backend> backend = qz::ui::createBackend(argc, argv);
    return converterApp.run(*backend, qz::executablePath());
}
