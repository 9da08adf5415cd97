// nameapp: links as a later start receives them: checked alone and picked out of arguments
// (the input's NUL bytes separate them).
#include "fuzz_input.h"
#include "link_hand_off.h"

#include <QStringList>

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString link = QString::fromUtf8(bytes);
    const bool acceptable = LinkHandOff::isAcceptableLink(link);
    if (acceptable && (link.toUtf8().size() > LinkHandOff::maxLinkBytes || !link.startsWith(QLatin1String("nameapp:"), Qt::CaseInsensitive)))
        __builtin_trap();
    QStringList arguments;
    for (const QByteArray &piece : bytes.split('\0'))
        arguments << QString::fromUtf8(piece);
    const QString picked = LinkHandOff::linkFromArguments(arguments);
    if (!picked.isEmpty() && !LinkHandOff::isAcceptableLink(picked))
        __builtin_trap();
    return 0;
}
