/*
 * Counts every byte Expat allocates against its parser's budget. The constructor makes the parser
 * the thread's counting one before Expat creates its own parser, so creation is counted too.
 * XmlMemory's three functions form Expat's memory suite. Each block begins with a Head that names
 * its owner and size, so reallocation and release charge or refund that owner whichever parser is
 * counting then. The destructor frees Expat's parser, then gives the thread back the parser
 * counted before.
 */
#include "exchange/XmlParser.h"

#include "exchange/MapFault.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Text.h"

namespace qz {

namespace {

// The parser whose allocations are counted now (Expat's allocation
// functions take no context of their own).
thread_local XmlParser* counting = nullptr;

// Before every block: whose budget it counts against and its size.
struct alignas(std::max_align_t) Head {
    XmlParser* owner;
    std::size_t size;
};

}  // namespace

struct XmlMemory {
    static bool take(XmlParser& parser, std::size_t size)
    {
        // Compared as a difference because used_ never exceeds budget_, so used_ + size cannot
        // overflow: with budget 1000, used 900 and size 200, 200 > 100 is refused.
        if (size > parser.budget_ - parser.used_) {
            parser.overBudget_ = true;
            return false;
        }
        parser.used_ += size;
        return true;
    }
    static void give(XmlParser& parser, std::size_t size) { parser.used_ -= size; }

    static void* allocate(std::size_t size)
    {
        XmlParser* owner = counting;
        // No parser counting means no block. The size is charged before malloc and refunded if
        // malloc fails. The SIZE_MAX guard keeps sizeof(Head) + size from wrapping.
        if (!owner || size > SIZE_MAX - sizeof(Head) || !take(*owner, size))
            return nullptr;
        auto* head = static_cast<Head*>(std::malloc(sizeof(Head) + size));
        if (!head) {
            give(*owner, size);
            return nullptr;
        }
        *head = Head{owner, size};
        return head + 1;
    }

    static void* reallocate(void* block, std::size_t size)
    {
        if (!block)
            return allocate(size);
        Head* head = static_cast<Head*>(block) - 1;
        XmlParser& owner = *head->owner;
        const std::size_t old = head->size;
        if (size > SIZE_MAX - sizeof(Head))
            return nullptr;
        // Only growth is charged: old 100, new 160 takes 60. A shrink is refunded only after
        // realloc succeeds, since a failed realloc leaves the old block with its old size.
        if (size > old && !take(owner, size - old))
            return nullptr;
        auto* grown = static_cast<Head*>(std::realloc(head, sizeof(Head) + size));
        if (!grown) {
            if (size > old)
                give(owner, size - old);
            return nullptr;
        }
        if (size < old)
            give(owner, old - size);
        grown->size = size;
        return grown + 1;
    }

    static void release(void* block)
    {
        if (!block)
            return;
        Head* head = static_cast<Head*>(block) - 1;
        give(*head->owner, head->size);
        std::free(head);
    }
};

XmlParser::XmlParser(XML_Char namespaceSeparator, std::size_t budget)
    : budget_(budget), outer_(counting)
{
    counting = this;
    static const XML_Memory_Handling_Suite suite{&XmlMemory::allocate, &XmlMemory::reallocate,
                                                 &XmlMemory::release};
    parser_ = XML_ParserCreate_MM(nullptr, &suite, &namespaceSeparator);
}

Outcome XmlParser::refusal(std::u16string_view fileName) const
{
    Fault fault = mapFault(MapFault::memoryBudget, fileName);
    fault.values[0] = static_cast<long long>(budget_);
    return Outcome::failed(std::move(fault));
}

XmlParser::~XmlParser()
{
    if (parser_)
        XML_ParserFree(parser_);
    counting = outer_;
}

}  // namespace qz
