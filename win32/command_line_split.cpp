/*
 * Turns one command line into its arguments in a single forward pass, after skipping the program's
 * name. The main loop appends to the last entry of the result, while quotes and backslashes carry
 * what earlier characters mean for the next one. A blank outside quotes starts a new entry.
 */
#include "command_line_split.h"

namespace mosswick::win32 {

namespace {
bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}
} // namespace

std::vector<std::wstring> splitCommandLine(std::wstring_view line)
{
    std::size_t i = 0;
    // The program's name: no escapes, a quoted one ends at the next quote.
    if (i < line.size() && line[i] == L'"') {
        ++i;
        while (i < line.size() && line[i++] != L'"') {
        }
    } else {
        while (i < line.size() && !isBlank(line[i]))
            ++i;
    }
    while (i < line.size() && isBlank(line[i]))
        ++i;

    std::vector<std::wstring> arguments;
    if (i >= line.size())
        return arguments;
    arguments.emplace_back();
    int quotes = 0; // 1: inside quotes; 0 or 2: outside
    std::size_t backslashes = 0;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (isBlank(c) && quotes == 0) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            // Trailing blanks add no empty argument.
            if (i < line.size())
                arguments.emplace_back();
            backslashes = 0;
        } else if (c == L'\\') {
            arguments.back() += c;
            ++backslashes;
            ++i;
        } else if (c == L'"') {
            std::wstring &argument = arguments.back();
            // Three backslashes before a quote: 1 + 1 are removed, one stays and the quote is
            // literal. Four: two are removed, two stay and the quote counts.
            argument.resize(argument.size() - backslashes / 2 - backslashes % 2);
            if (backslashes % 2 == 0)
                ++quotes;
            else
                argument += L'"';
            ++i;
            backslashes = 0;
            // Each third quote in a row is a literal one.
            while (i < line.size() && line[i] == L'"') {
                if (++quotes == 3) {
                    argument += L'"';
                    quotes = 0;
                }
                ++i;
            }
            // A pair opened and closed at once, as in "", leaves an empty argument and the state
            // outside.
            if (quotes == 2)
                quotes = 0;
        } else {
            arguments.back() += c;
            backslashes = 0;
            ++i;
        }
    }
    return arguments;
}

} // namespace mosswick::win32
