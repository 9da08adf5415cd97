#include "powershell_command.h"

namespace mosswick::win32 {

std::string windowsCommandLineQuoted(const std::string &argument)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string powerShellSingleQuoted(const std::string &text)
{
    // PowerShell also ends a single-quoted string at the typographic single quotes U+2018 to
    // U+201B (UTF-8 E2 80 98..9B); each is doubled like the plain apostrophe.
    std::string literal = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            literal += "''";
        } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
            literal.append(text, i, 3);
            literal.append(text, i, 3);
            i += 2;
        } else {
            literal += c;
        }
    }
    literal += '\'';
    return literal;
}

std::string psArg(const std::string &argument)
{
    return powerShellSingleQuoted(windowsCommandLineQuoted(argument));
}

std::string argumentListText(const std::vector<std::string> &arguments)
{
    std::string text;
    for (const std::string &argument : arguments) {
        if (!text.empty())
            text += ", ";
        text += psArg(argument);
    }
    return text;
}

std::string windowsPowerShellPath(const std::string &systemRoot)
{
    std::string path = systemRoot;
    if (path.empty())
        return std::string(); // no Windows folder: nothing to start, rather than a guess
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
}

std::string elevationScript(const std::string &executable, const std::vector<std::string> &arguments)
{
    // A declined prompt is an error that ends only its own statement: without Stop and the catch,
    // $process stays empty and "exit $null" ends the script with 0.
    return "$ErrorActionPreference = 'Stop'\n"
           "try { $process = Start-Process -FilePath " +
           powerShellSingleQuoted(executable) + " -ArgumentList " + argumentListText(arguments) +
           " -Verb RunAs -Wait -PassThru } catch { exit " + std::to_string(elevationCancelledExitCode) +
           " }\n"
           "if ($null -eq $process -or $null -eq $process.ExitCode) { exit 1 }\n"
           "exit $process.ExitCode";
}

ProgramStart elevatedStart(const ProgramStart &target, const std::string &systemRoot)
{
    return {windowsPowerShellPath(systemRoot), {"-Command", elevationScript(target.program, target.arguments)}};
}

} // namespace mosswick::win32
