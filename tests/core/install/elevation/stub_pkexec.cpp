// Stands in for pkexec in the elevation test: installed set-user-ID root by the test, it becomes
// root and runs the program with pkexec's clean environment (root's HOME, a fixed PATH, none of the
// caller's XDG folders), naming the caller in PKEXEC_UID as pkexec does.
// The sanitizer settings of the test pass through. With MOSSWICK_STUB_PKEXEC_DECLINE set it ends
// with 126, as pkexec does when the user dismisses the prompt. With MOSSWICK_STUB_PKEXEC_COUNT
// naming a file the caller may write, each start (each prompt, declined or not) appends a line
// to it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "pkexec stand-in: a program by its absolute path is needed\n");
        return 127;
    }
    if (const char *count = std::getenv("MOSSWICK_STUB_PKEXEC_COUNT"); count != nullptr && access(count, W_OK) == 0) {
        if (std::FILE *file = std::fopen(count, "a")) {
            std::fputs("prompt\n", file);
            std::fclose(file);
        }
    }
    if (std::getenv("MOSSWICK_STUB_PKEXEC_DECLINE") != nullptr)
        return 126;
    const std::string caller = std::to_string(getuid());
    if (setgid(0) != 0 || setuid(0) != 0) {
        std::perror("pkexec stand-in");
        return 127;
    }
    std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "USER=root",
                                         "LOGNAME=root", "SHELL=/bin/sh", "PKEXEC_UID=" + caller};
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const char *text = *variable;
        if (std::strncmp(text, "ASAN_OPTIONS=", 13) == 0 || std::strncmp(text, "UBSAN_OPTIONS=", 14) == 0 ||
            std::strncmp(text, "LSAN_OPTIONS=", 13) == 0)
            environment.emplace_back(text);
    }
    std::vector<char *> pointers;
    for (std::string &variable : environment)
        pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    execve(argv[1], argv + 1, pointers.data());
    std::perror("pkexec stand-in");
    return 127;
}
