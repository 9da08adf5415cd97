#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

namespace mosswick {

// Every JSON text from outside the process (server replies, socket frames, tokens, the
// user-writable record) is read through parseUntrustedJson. Copying, comparing and printing a
// document recurse once per level, so a document deeper than this would overflow the stack.
inline constexpr int maxUntrustedJsonDepth = 64;
// No reply, frame or record of ours comes near these; a larger text is refused unread. The
// member cap matters because an ordered object finds each key by a linear search: a million
// members would take the parser hours.
inline constexpr std::size_t maxUntrustedJsonBytes = 64 * 1024 * 1024;
inline constexpr int maxUntrustedJsonMembers = 10000;

// The document, or a discarded value (is_discarded()) for text that is not JSON, is nested
// deeper than maxUntrustedJsonDepth, has an object of more than maxUntrustedJsonMembers members
// or is longer than maxUntrustedJsonBytes. Never raises.
// When given, problem receives why the text was refused; for a syntax error that is the
// parser's message, which quotes the text: callers whose text may hold a token pass none.
nlohmann::ordered_json parseUntrustedJson(std::string_view text, QString *problem = nullptr);
nlohmann::ordered_json parseUntrustedJson(const QByteArray &text, QString *problem = nullptr);
nlohmann::ordered_json parseUntrustedJson(const QString &text, QString *problem = nullptr);

// Why the shape of text is refused (too deep, an object with too many members, a closing bracket
// without its opening one), or an empty text. Counted without parsing: brackets and commas inside
// strings do not count.
QString jsonShapeProblem(std::string_view text, int depthLimit = maxUntrustedJsonDepth,
                         int memberLimit = maxUntrustedJsonMembers);

} // namespace mosswick
