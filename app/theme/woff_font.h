#pragma once

#include <QByteArray>
#include <QString>

namespace mosswick {

// Turns a WOFF 1.0 font into a plain TrueType/OpenType font whose naming table carries the given
// family and style. The web builds we bundle name each weight as a family of its own ("Poppins
// Medium", or the variable master's "Manrope ExtraLight"), which would keep the toolkit from
// picking a weight within one family.
class WoffFont
{
public:
    // Returns an empty array when the data is not a well-formed WOFF 1.0 font.
    static QByteArray toSfnt(const QByteArray &woff, const QString &family, const QString &style);

    // A naming table with the family (IDs 1 and 16), style (2 and 17), full name (4) and
    // PostScript name (6), in the Windows Unicode encoding.
    static QByteArray nameTable(const QString &family, const QString &style);
};

} // namespace mosswick
