#pragma once

// What every fuzz target starts from: the fuzzer's bytes as a byte array and as text.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace mosswick::fuzz {

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString textOf(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace mosswick::fuzz
