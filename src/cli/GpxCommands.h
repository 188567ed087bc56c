// qzconv's commands on GPX files:
//
//   qzconv export --format gpx --order lat-lon|lon-lat STORE_FILE GPX_FILE
//   qzconv import --set SET --format gpx --order lat-lon|lon-lat GPX_FILE STORE_FILE
//   qzconv check --set SET --format gpx --order lat-lon|lon-lat GPX_FILE
//
// A GPX_FILE whose name ends in ".gpx", or (import and check) whose first
// characters are "<?xml" or "<gpx", is GPX without --format. --order says
// which of the store's coordinates is the latitude; without it the command
// stops with exit status 2 and shows what each choice would mean, unless
// the store's data allows only one order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/DataSet.h"
#include "exchange/Gpx.h"
#include "platform/Stream.h"

namespace qz::cli {

enum class ExchangeFormat { text, gpx };

std::optional<ExchangeFormat> formatNamed(std::string_view name);
std::optional<CoordinateOrder> orderNamed(std::string_view name);

// What a GPX command works on.
struct GpxRequest {
    std::string_view command;  // "export", "import" or "check"
    std::optional<CoordinateOrder> order;
    std::optional<DataSet> dataSet;
    const std::vector<std::u16string>& paths;  // as given; "-" a standard stream
    ByteSink& standardOutput;
    const std::string& (*standardInput)();  // all of it, read once
};

// Whether the command works on GPX: `format` when given, otherwise the GPX
// side's file name or (import, check) its first characters.
bool usesGpx(const GpxRequest& request, std::optional<ExchangeFormat> format);

// Runs the command, shows its messages and gives qzconv's exit status.
int runGpxCommand(const GpxRequest& request);

}  // namespace qz::cli
