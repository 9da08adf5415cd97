// The Qt, QCoro and JSON headers that nearly every unit of the Windows build reaches through its
// own headers, precompiled once per target for the MinGW-w64 syntax check
// (check_windows_sources.sh) and given to each unit of that target first. Only what the target
// can find is taken. No unit defines a macro before its first include, so the order changes
// nothing a unit sees.
#pragma once

#if __has_include(<QObject>)
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#endif

#if __has_include(<QCoro/QCoroTask>)
#include <QCoro/QCoroTask>
#endif

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#endif

#if __has_include(<QQmlEngine>)
#include <QQmlEngine>
#endif

#if __has_include(<QQuickItem>)
#include <QQuickItem>
#endif

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
