// The Expat parser of the XML formats (GPX, KML), its memory counted.
#pragma once

#include <expat.h>

#include <cstddef>
#include <string_view>

#include "platform/Message.h"

namespace qz {

// An Expat parser that splits names at `namespaceSeparator`, whose every
// allocation (its buffers, its tables of names and attributes) is counted
// against `budget` bytes: beyond it the allocation fails, Expat stops with
// XML_ERROR_NO_MEMORY, and overBudget() tells that it was the budget. A file
// of millions of different names is so refused in bounded memory instead of
// growing the tables for as long as it lasts. Used on one thread, and only
// while it lives.
class XmlParser {
public:
    XmlParser(XML_Char namespaceSeparator, std::size_t budget);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Null when not even the parser could be made.
    XML_Parser get() const { return parser_; }
    std::size_t budget() const { return budget_; }
    // True once an allocation was refused for the budget.
    bool overBudget() const { return overBudget_; }
    // The refusal of the file `fileName` that went beyond the budget: the
    // map fault memoryBudget ("F needs more than N bytes of memory to be
    // read (too many different names); nothing was written.").
    Outcome refusal(std::u16string_view fileName) const;

private:
    friend struct XmlMemory;

    std::size_t budget_;
    std::size_t used_ = 0;
    bool overBudget_ = false;
    XmlParser* outer_;  // the parser counted before this one on the thread
    XML_Parser parser_ = nullptr;
};

}  // namespace qz
