/*
 * Creates the named mutex and notes whether the name was already taken, which GetLastError tells
 * only right after CreateMutexW.
 */
#include "single_instance_mutex.h"

namespace mosswick::win32 {

SingleInstanceMutex::SingleInstanceMutex(const wchar_t *name)
{
    m_handle = CreateMutexW(nullptr, TRUE, name);
    m_alreadyExisted = m_handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

SingleInstanceMutex::~SingleInstanceMutex()
{
    close();
}

void SingleInstanceMutex::close()
{
    if (m_handle == nullptr)
        return;
    CloseHandle(m_handle);
    m_handle = nullptr;
}

} // namespace mosswick::win32
