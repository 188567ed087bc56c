#include "platform/Message.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/FileFailure.h"
#include "platform/Text.h"

namespace qz {

namespace {

class StandardErrorPresenter final : public MessagePresenter {
public:
    void present(std::u16string_view text, unsigned) override
    {
        std::string line = toUtf8(text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
};

StandardErrorPresenter standardErrorPresenter;
MessagePresenter* presenter = &standardErrorPresenter;

}  // namespace

unsigned messageBoxType(unsigned type)
{
    unsigned buttons = type & messageButtonMask;
    bool noIcon = (type & messageIconMask) == 0;
    if (noIcon && (buttons == messageOk || buttons == messageOkCancel ||
                   buttons == messageYesNoCancel || buttons == messageYesNo))
        type |= messageIconExclamation;
    return type | messageSetForeground;
}

MessagePresenter* installMessagePresenter(MessagePresenter* replacement)
{
    MessagePresenter* previous = presenter;
    presenter = replacement ? replacement : &standardErrorPresenter;
    return previous;
}

void showMessage(std::u16string_view text, unsigned type)
{
    presenter->present(text, messageBoxType(type));
}

void reportFailure()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        showMessage(u"Out of memory.", messageIconExclamation);
    } catch (const FileError& error) {
        showMessage(error.failure().messageText(512), messageIconStop);
    } catch (const std::exception& error) {
        std::u16string text = fromUtf8(error.what());
        if (text.empty())
            text = u"Internal application error.";
        showMessage(text, messageIconStop);
    } catch (...) {
        showMessage(u"Internal application error.", messageIconStop);
    }
}

}  // namespace qz
