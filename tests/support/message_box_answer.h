#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Stands for the user at each message box that comes up while it lives: clicks the button of the
// caption given (its & left out), and keeps what each box asked.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(QString button) : m_button(std::move(button))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box is answered once: a later one may be made where the last was.
            if (!box || box->property("answered").toBool())
                return;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == m_button) {
                    box->setProperty("answered", true);
                    asked << box->text();
                    buttons.clear();
                    for (QAbstractButton *b : box->buttons())
                        buttons << b->text().remove(QLatin1Char('&'));
                    button->click();
                    return;
                }
            }
        });
        m_timer.start();
    }

    QStringList asked;   // each box's text, in order
    QStringList buttons; // the last box's buttons

private:
    QString m_button;
    QTimer m_timer;
};
