// The Windows command-line splitter, on UTF-16 code units (two input bytes each).
#include "command_line_split.h"

#include <cstddef>
#include <cstdint>

using namespace mosswick::win32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::wstring line;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        line += wchar_t(data[i] | (data[i + 1] << 8));
    std::size_t length = 0;
    for (const std::wstring &argument : splitCommandLine(line))
        length += argument.size();
    // Splitting only ever drops characters.
    if (length > line.size())
        __builtin_trap();
    return 0;
}
