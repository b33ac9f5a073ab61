#include "window/widgets/formula_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr QSize kSize(342, 83);
// The writing runs from the lead's pen at column 8 to the closing bracket at column 334, and from
// row 18 to row 64, the brackets' height.
constexpr int kLeft = 8;
constexpr int kRight = 334;
constexpr int kTop = 18;
constexpr int kBottom = 64;
constexpr int kMiddle = (kTop + kBottom) / 2;
constexpr int kBracketWidth = 7;

QFont formulaFont(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Serif"));
    // Whole pixels only: the picture is black on white at every scale.
    font.setStyleHint(QFont::Serif, QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setPixelSize(pixelSize);
    return font;
}

// The columns a letter's ink covers, from its pen position, as it is drawn without smoothing;
// empty for a blank.
std::optional<std::pair<int, int>> inkColumns(const QFont &font, QChar letter)
{
    const int size = font.pixelSize();
    QImage image(3 * size, 3 * size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(size, 2 * size, QString(letter));
    painter.end();
    std::optional<std::pair<int, int>> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != QColor(Qt::white).rgb()) {
                columns = std::pair{columns ? columns->first : x - size, x - size};
                break;
            }
        }
    }
    return columns;
}

// The pen positions of the letters of a text and, last, its end. A letter whose ink would touch
// the one before it (the ear of an "r" and the bar of a "t") moves right until one clear column
// parts them, so that without smoothing no two letters merge into another shape.
std::vector<int> letterPositions(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    std::vector<int> positions{0};
    std::optional<int> previousInkEnd;
    for (const QChar letter : text) {
        int &x = positions.back();
        const auto ink = inkColumns(font, letter);
        if (ink && previousInkEnd)
            x = std::max(x, *previousInkEnd + 2 - ink->first);
        previousInkEnd = ink ? std::optional(x + ink->second) : std::nullopt;
        positions.push_back(x + metrics.horizontalAdvance(letter));
    }
    return positions;
}

int lettersWidth(const QFont &font, const QString &text)
{
    return letterPositions(font, text).back();
}

// Draws the text in the painter's font, letter by letter; returns where it ends.
int drawLetters(QPainter &painter, int x, int baseline, const QString &text)
{
    const std::vector<int> positions = letterPositions(painter.font(), text);
    for (qsizetype i = 0; i < text.size(); ++i)
        painter.drawText(x + positions[size_t(i)], baseline, QString(text[i]));
    return x + positions.back();
}

// A tall square bracket over the whole height of the writing; an open one faces right.
void drawBracket(QPainter &painter, int left, bool open)
{
    const int stem = open ? left : left + kBracketWidth - 2;
    painter.fillRect(QRect(stem, kTop, 2, kBottom - kTop + 1), Qt::black);
    painter.fillRect(QRect(left, kTop, kBracketWidth, 2), Qt::black);
    painter.fillRect(QRect(left, kBottom - 1, kBracketWidth, 2), Qt::black);
}

void drawFormula(QPainter &painter)
{
    const QFont font = formulaFont(20);
    const QFont small = formulaFont(13);
    const int capHeight = QFontMetrics(font).capHeight();
    painter.setPen(Qt::black);
    painter.setFont(font);

    const QString lead = QStringLiteral("Crt = ( 2 / \u03C0 ) ArcSen");
    const int opening = drawLetters(painter, kLeft, kMiddle + capHeight / 2, lead) + 8;
    const int closing = kRight + 1 - kBracketWidth;
    drawBracket(painter, opening, true);
    drawBracket(painter, closing, false);

    // The fraction, centred between the brackets, its bar nearly as wide as the space.
    const QString one = QStringLiteral("1");
    const QString denominator = QStringLiteral("1 + ( Ni/Si )");
    const QString square = QStringLiteral("2");
    const int denominatorWidth = lettersWidth(font, denominator);
    const int fractionWidth = denominatorWidth + lettersWidth(small, square);
    const int inside = opening + kBracketWidth;
    const int space = closing - inside;
    const int x = inside + (space - fractionWidth) / 2;
    painter.fillRect(QRect(inside + 4, kMiddle, space - 8, 1), Qt::black);

    drawLetters(painter, x + (fractionWidth - lettersWidth(font, one)) / 2, kMiddle - 4, one);
    const int denominatorBase = kMiddle + 5 + capHeight;
    drawLetters(painter, x, denominatorBase, denominator);
    painter.setFont(small);
    drawLetters(painter, x + denominatorWidth, denominatorBase - capHeight / 2 - 1, square);
}

} // namespace

QImage formulaImage(qreal devicePixelRatio)
{
    QImage image(kSize * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    drawFormula(painter);
    painter.end();
    return image;
}
