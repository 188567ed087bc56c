// Reading a text file line by line.
#pragma once

#include <string>

#include "platform/Stream.h"

namespace qz {

// Fills `line` with the next line of `file` and gives true, or gives false at
// the end of the file. Every byte becomes the character of the same code
// (widened with zeros: byte E4 gives U+00E4). A carriage return is dropped
// wherever it stands; a line feed ends the line and is not part of it, so a
// line may be empty. A last line without a line feed counts when it holds at
// least one character; a file of 0 bytes gives no line.
//
// Failures of the file system are raised by the file layer, not caught here.
bool readExchangeLine(BufferedReader& file, std::u16string& line);

}  // namespace qz
