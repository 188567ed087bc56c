// The application object of the converter.
#pragma once

#include "store/DestinationRecord.h"
#include "ui/Application.h"

namespace qz {

class ConverterApp final : public ui::Application {
public:
    // `records` is the program's record list; it may be constructed after
    // the application object.
    explicit ConverterApp(RecordList& records) : records_(records) {}
    ~ConverterApp() override;

protected:
    // Runs the dialog, then starts the navigation application again when
    // the converter runs under its name. Always false: there is no message
    // loop, the program ends.
    bool start() override;

private:
    RecordList& records_;
};

}  // namespace qz
