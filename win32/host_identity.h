#pragma once

// Names every instance of the host agrees on: a second start finds the first through them.

#include <cstdint>
#include <cstddef>

namespace mosswick::win32 {

// "Local\" keeps the mutex in the user's session.
inline constexpr const wchar_t *singleInstanceMutexName = L"Local\\Mosswick.SingleInstance.8f3c2a71";
inline constexpr const wchar_t *hostWindowClassName = L"MosswickHostWindow";
inline constexpr const wchar_t *hostWindowTitle = L"Mosswick";

// WM_COPYDATA tag of a handed-over link ("MWLK"); other tags are ignored.
inline constexpr std::uintptr_t linkCopyDataTag = 0x4D574C4B;
// Sign-in return links are far shorter; anything longer is not one of ours.
inline constexpr std::size_t maxLinkBytes = 8192;

} // namespace mosswick::win32
