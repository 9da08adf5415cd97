/*
 * Parses JSON text only after cheap checks on its length and shape. The QString and QByteArray
 * overloads lead to the string_view one, which runs jsonShapeProblem before the real parser and
 * turns each refusal into a discarded value. Callers must test for that value before using the
 * document.
 */
#include "untrusted_json.h"

#include <vector>

namespace mosswick {

QString jsonShapeProblem(std::string_view text, int depthLimit, int memberLimit)
{
    struct Level
    {
        bool object;
        int commas;
    };
    // One entry per bracket still open, innermost last, so each object counts its own commas
    // whatever is nested inside it.
    std::vector<Level> levels;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (int(levels.size()) >= depthLimit)
                return QStringLiteral("nested deeper than %1 levels").arg(depthLimit);
            levels.push_back({c == '{', 0});
        } else if (c == ']' || c == '}') {
            if (levels.empty())
                return QStringLiteral("a closing bracket without its opening one");
            levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            // An object with n members has n - 1 commas, so with a limit of 10000 the 10000th
            // comma announces member 10001. Commas in arrays are not counted.
            if (++levels.back().commas >= memberLimit)
                return QStringLiteral("an object of more than %1 members").arg(memberLimit);
        }
    }
    // Unclosed or mismatched brackets pass this scan; the parser rejects them.
    return {};
}

nlohmann::ordered_json parseUntrustedJson(std::string_view text, QString *problem)
{
    // problem is written only on refusal, so after a success it keeps whatever the caller had in
    // it.
    const auto refuse = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    };
    if (text.size() > maxUntrustedJsonBytes)
        return refuse(QStringLiteral("longer than %1 bytes").arg(maxUntrustedJsonBytes));
    // Checked before parsing: the parser itself does not recurse, but whatever uses the
    // document afterwards (a copy, a comparison, dump()) does.
    if (const QString shape = jsonShapeProblem(text); !shape.isEmpty())
        return refuse(shape);
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception &failure) {
        return refuse(QString::fromUtf8(failure.what()));
    }
}

nlohmann::ordered_json parseUntrustedJson(const QByteArray &text, QString *problem)
{
    return parseUntrustedJson(std::string_view(text.constData(), std::size_t(text.size())), problem);
}

nlohmann::ordered_json parseUntrustedJson(const QString &text, QString *problem)
{
    // The temporary UTF-8 bytes live until the call returns, long enough for the view made of
    // them.
    return parseUntrustedJson(text.toUtf8(), problem);
}

} // namespace mosswick
