/*
 * Formats values and byte strings as upper-case hex text, building single pairs and
 * blank-separated dumps from Qt's hex conversion.
 */
#include "common/hextext.h"

QString hexByte(int value)
{
    return QString("%1").arg(value & 0xFF, 2, 16, QChar('0')).toUpper();
}

QString hexByte0x(int value)
{
    return QStringLiteral("0x") + hexByte(value);
}

QString hexDump(const QByteArray &bytes)
{
    const QString hex = QString::fromLatin1(bytes.toHex()).toUpper();
    QString out;
    // Two digits per byte plus one blank between bytes: three bytes give 6 hex digits and 2
    // blanks, within the 9 reserved.
    out.reserve(hex.size() + hex.size() / 2);
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += hex.midRef(i, 2);
    }
    return out;
}
