/*
 * Keeps two process-wide settings, the fault wording and the message presenter, each starting at a
 * default here and swapped by its install function, which returns the previous one and restores
 * the default on nullptr. show() words an Outcome's problem through the wording and hands it to
 * the presenter through showMessage; reportFailure rethrows the exception in flight to pick its
 * message.
 */
#include "platform/Message.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/Text.h"

namespace qz {

namespace {

class StandardErrorPresenter final : public MessagePresenter {
public:
    void present(std::u16string_view text, MessageKind) override
    {
        std::string line = toUtf8(text);
        line += '\n';
        printText(stderr, line);
    }
    bool oneLine() const override { return true; }
};

StandardErrorPresenter standardErrorPresenter;

std::u16string plainWording(const Fault& fault)
{
    std::u16string text = fileFaultText(fault);
    // A non-worded fault that fileFaultText cannot word gets the internal-error text, but a worded
    // fault with an empty detail stays empty.
    return text.empty() && fault.kind != FaultKind::worded ? std::u16string(messages::internalError)
                                                           : text;
}

FaultWording wording = plainWording;
MessagePresenter* presenter = &standardErrorPresenter;

}  // namespace

Fault fileFault(FaultKind kind, const FileFailure& failure)
{
    Fault fault;
    fault.kind = kind;
    fault.code = failure.cause;
    fault.systemError = failure.systemError;
    fault.file = failure.fileName;
    return fault;
}

std::u16string fileFaultText(const Fault& fault)
{
    // The FileFailure is rebuilt from the fault's code, systemError and file, so file texts come
    // from the same templates as FileError's.
    const FileFailure failure{fault.code, fault.systemError, fault.file};
    switch (fault.kind) {
    case FaultKind::worded:
        return fault.detail;
    case FaultKind::cantRead:
        return failure.messageText(messageCapacity);
    case FaultKind::cantCreate: {
        std::u16string text = createFailureText(failure);
        // When createFailureText has nothing better, the generic "Can't open File" is used.
        return text.empty() ? std::u16string(messages::cantOpenFile) : text;
    }
    case FaultKind::writeFailed:
        return std::u16string(messages::errorWritingFile);
    case FaultKind::outOfMemory:
        return std::u16string(messages::outOfMemory);
    case FaultKind::internal:
        return std::u16string(messages::internalError);
    default:
        return {};
    }
}

MessagePresenter* installMessagePresenter(MessagePresenter* replacement)
{
    MessagePresenter* previous = presenter;
    presenter = replacement ? replacement : &standardErrorPresenter;
    return previous;
}

void showMessage(std::u16string_view text, MessageKind kind)
{
    presenter->present(text, kind);
}

bool show(const Outcome& outcome)
{
    if (const auto& problem = outcome.problem()) {
        std::u16string text = wording(problem->fault);
        if (presenter->oneLine()) {
            // Only the first ":\n" is joined: "Can't open File:\nX" becomes "Can't open File: X".
            if (const auto newLine = text.find(u":\n"); newLine != std::u16string::npos)
                text.replace(newLine, 2, u": ");
        }
        showMessage(text, problem->kind);
    }
    return outcome.ok();
}

FaultWording installFaultWording(FaultWording replacement)
{
    FaultWording previous = wording;
    wording = replacement ? replacement : plainWording;
    return previous;
}

void reportFailure()
{
    try {
        // Rethrowing the current exception lets the catch clauses classify it; bad_alloc and
        // FileError come before std::exception, which both derive from, or they would never be
        // reached.
        throw;
    } catch (const std::bad_alloc&) {
        showMessage(messages::outOfMemory, MessageKind::warning);
    } catch (const FileError& error) {
        showMessage(error.failure().messageText(messageCapacity), MessageKind::error);
    } catch (const std::exception& error) {
        std::u16string text = fromUtf8(error.what());
        if (text.empty())
            text = messages::internalError;
        showMessage(text, MessageKind::error);
    } catch (...) {
        showMessage(messages::internalError, MessageKind::error);
    }
}

}  // namespace qz
