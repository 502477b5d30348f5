#pragma once
// Types a text into a widget key by key, as a keyboard that writes any
// letter would: QTest's own typing takes only ASCII. A letter past U+FFFF
// goes as one key with both of its UTF-16 halves.
#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

inline void TypeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key = text.mid(i, n);
        const QChar c = key[0];
        const Qt::Key code = c.unicode() < 0x80 && c.isPrint() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, code, key, Qt::NoModifier);
        i += n - 1;
    }
}

} // namespace testsupport
