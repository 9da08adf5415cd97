/*
 * Collects test cases during static initialisation and runs them in one loop. TEST_CASE defines a
 * function and a static Registration, whose constructor appends the function to the list behind
 * cases(). The check macros hand a failed check to fail, which counts and prints but does not
 * throw, so the case runs on after it. runAll resets the shared count before a case and reads it
 * afterwards to tell PASS from FAIL.
 */
#pragma once

// A tiny test runner for the Win32 layer: plain C++, prints every case and its failures, and the
// program's exit code is the number of failed cases.

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace mosswick::win32::test {

struct Case
{
    const char *name;
    void (*run)();
};

inline std::vector<Case> &cases()
{
    // A local static is built on first use, so the list exists by the time the first Registration
    // needs it.
    static std::vector<Case> all;
    return all;
}

inline int &failuresInCase()
{
    static int count = 0;
    return count;
}

struct Registration
{
    Registration(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

inline void fail(const char *file, int line, const std::string &message)
{
    ++failuresInCase();
    std::printf("    FAIL %s:%d: %s\n", file, line, message.c_str());
    // Flushed at once, so the message is out even if the case then crashes.
    std::fflush(stdout);
}

template<typename T>
std::string shown(const T &value)
{
    std::ostringstream stream;
    // Quotes make an empty string or outer blanks visible in the message.
    if constexpr (std::is_same_v<T, std::string>)
        stream << '"' << value << '"';
    else
        stream << value;
    return stream.str();
}

inline int runAll()
{
    int failed = 0;
    for (const Case &testCase : cases()) {
        failuresInCase() = 0;
        testCase.run();
        std::printf("%s %s\n", failuresInCase() == 0 ? "PASS" : "FAIL", testCase.name);
        std::fflush(stdout);
        // Counts cases, not checks: three failures in one case add 1.
        if (failuresInCase() != 0)
            ++failed;
    }
    std::printf("%d of %zu cases failed\n", failed, cases().size());
    return failed;
}

} // namespace mosswick::win32::test

// The name becomes the function, the printed text and part of the registration's name, so it must
// be unique in its file. The last line opens the definition whose body follows the macro.
#define TEST_CASE(name)                                                                                               \
    static void name();                                                                                               \
    static const mosswick::win32::test::Registration name##Registration(#name, name);                                 \
    static void name()

// The do-while makes the macro one statement, so it works as the body of an if or for without
// braces.
#define CHECK(condition)                                                                                              \
    do {                                                                                                              \
        if (!(condition))                                                                                             \
            mosswick::win32::test::fail(__FILE__, __LINE__, "CHECK(" #condition ")");                                 \
    } while (false)

// The context names the row of a table.
#define CHECK_EQUAL(actual, expected, context)                                                                        \
    do {                                                                                                              \
        const auto &actualValue = (actual);                                                                           \
        const auto &expectedValue = (expected);                                                                       \
        if (!(actualValue == expectedValue))                                                                          \
            mosswick::win32::test::fail(__FILE__, __LINE__,                                                           \
                                        std::string(context) + ": " #actual " is " +                                  \
                                            mosswick::win32::test::shown(actualValue) + ", expected " +               \
                                            mosswick::win32::test::shown(expectedValue));                             \
    } while (false)
