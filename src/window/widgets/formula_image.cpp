#include "window/widgets/formula_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr QSize kSize(342, 83);
constexpr int kTop = 18;     // the writing stays within rows 18 to 64
constexpr int kBottom = 64;
constexpr int kLeft = 8;

QFont formulaFont(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Serif"));
    font.setStyleHint(QFont::Serif, QFont::NoAntialias);
    font.setPixelSize(pixelSize);
    return font;
}

// A tall square bracket over the whole height of the writing; open faces right.
void drawBracket(QPainter &painter, int x, bool open)
{
    const int foot = open ? 5 : -5;
    painter.fillRect(QRect(x, kTop, 2, kBottom - kTop + 1), Qt::black);
    painter.fillRect(QRect(open ? x : x + foot + 2, kTop, 5, 2), Qt::black);
    painter.fillRect(QRect(open ? x : x + foot + 2, kBottom - 1, 5, 2), Qt::black);
}

} // namespace

QImage formulaImage()
{
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);

    const QFont font = formulaFont(17);
    const QFont small = formulaFont(12);
    const QFontMetrics metrics(font);
    const QFontMetrics smallMetrics(small);
    const int middle = (kTop + kBottom) / 2;

    const QString lead = QStringLiteral("Crt = ( 2 / \u03C0 ) ArcSen");
    painter.setFont(font);
    painter.drawText(kLeft, middle + metrics.ascent() / 2 - 1, lead);
    int x = kLeft + metrics.horizontalAdvance(lead) + 8;

    drawBracket(painter, x, true);
    x += 10;

    const QString denominator = QStringLiteral("1 + ( Ni/Si )");
    const int fractionWidth = metrics.horizontalAdvance(denominator) + smallMetrics.horizontalAdvance('2') + 2;
    painter.fillRect(QRect(x, middle, fractionWidth, 1), Qt::black);
    const QString one = QStringLiteral("1");
    painter.drawText(x + (fractionWidth - metrics.horizontalAdvance(one)) / 2, middle - 4, one);
    const int denominatorBase = middle + 3 + metrics.ascent();
    painter.drawText(x, denominatorBase, denominator);
    painter.setFont(small);
    painter.drawText(x + metrics.horizontalAdvance(denominator) + 1, denominatorBase - metrics.ascent() / 2,
                     QStringLiteral("2"));
    x += fractionWidth + 4;

    drawBracket(painter, x, false);
    painter.end();
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).convertToFormat(QImage::Format_RGB32);
}
