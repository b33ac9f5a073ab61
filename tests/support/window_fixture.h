#pragma once

#include "window/main/form1.h"
#include "window/main/layout/layout_table.h"
#include "window/main/run_timer.h"
#include "window/shared/twips.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/shape_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A shown Form1, the main window, with its controls found by their layout names, as a user's
// clicks reach them.
struct MainWindow : testing::Test {
    std::unique_ptr<Form1> form = std::make_unique<Form1>();

    // Large enough for the whole layout, as the maximized window is on a usual screen.
    void SetUp() override
    {
        form->resize(pixels(layout::kLayoutWidth), pixels(layout::kLayoutHeight));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    template <typename T = QWidget>
    T *control(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString caption(const char *label) const { return control<QLabel>(label)->text(); }
    RunTimer *timer() const { return control<RunTimer>("Timer1"); }
    QImage screen() const { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The pixel of the window at a place in twips.
    static QPoint at(double x, double y) { return {pixels(x), pixels(y)}; }

    // The plot area, grid and axes, where the drawings go.
    static QRect plot() { return QRect(at(2760, 500), at(6600, 3700)); }

    void click(const char *button) const { QTest::mouseClick(control(button), Qt::LeftButton); }
    bool waitFor(const std::function<bool()> &condition, int ms = 10000) const
    {
        return QTest::qWaitFor(condition, ms);
    }
};

inline int countColour(const QImage &image, QRgb colour, const QRect &area)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return count;
}

inline constexpr QRgb kBluePixel = 0x0000FF;
inline constexpr QRgb kRedPixel = 0xFF0000;
