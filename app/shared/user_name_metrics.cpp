/*
 * Works out how wide a user name is when drawn in nameFont() and how wide the button around it
 * becomes. Names are laid out left to right on one unwrapped line, and the width is capped at
 * maximumNameWidth().
 */
#include "user_name_metrics.h"

#include "theme/font_registration.h"

#include <QFontMetricsF>
#include <QQmlEngine>
#include <QTextLayout>

#include <algorithm>

namespace mosswick {

UserNameMetrics *UserNameMetrics::create(QQmlEngine *, QJSEngine *)
{
    static UserNameMetrics metrics;
    QQmlEngine::setObjectOwnership(&metrics, QQmlEngine::CppOwnership);
    return &metrics;
}

QFont UserNameMetrics::nameFont()
{
    QFont font(themeFontFamily);
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    return font;
}

double UserNameMetrics::calculateUsernameWidth(const QString &name) const
{
    if (name.isEmpty())
        return 0;
    QTextLayout layout(name, nameFont());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One column per UTF-16 unit is enough for the line to take in the whole name.
    line.setNumColumns(int(name.size()));
    layout.endLayout();
    return std::min(line.naturalTextWidth(), double(maximumNameWidth()));
}

double UserNameMetrics::buttonWidth(const QString &name) const
{
    // An empty name gives 84 + 0 + 4 + 22 = 110; a name measured at 60 gives 170.
    return 84 + calculateUsernameWidth(name) + 4 + 22;
}

} // namespace mosswick
