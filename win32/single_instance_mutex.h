#pragma once

#include <windows.h>

namespace mosswick::win32 {

// The named mutex that decides which start is the first one. The handle is held until
// destruction; the system drops the name with the last handle.
class SingleInstanceMutex
{
public:
    explicit SingleInstanceMutex(const wchar_t *name);
    ~SingleInstanceMutex();
    SingleInstanceMutex(const SingleInstanceMutex &) = delete;
    SingleInstanceMutex &operator=(const SingleInstanceMutex &) = delete;

    // Another process created the mutex first.
    bool alreadyExisted() const { return m_alreadyExisted; }
    // The mutex could not be created at all; the start runs as a first instance without it.
    bool failed() const { return m_handle == nullptr; }
    void close();

private:
    HANDLE m_handle = nullptr;
    bool m_alreadyExisted = false;
};

} // namespace mosswick::win32
