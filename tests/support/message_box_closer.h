#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Accepts whatever message box comes up, as a user would, and keeps what it said.
class MessageBoxCloser {
public:
    MessageBoxCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_shown = box->text();
                box->accept();
            }
        });
        m_timer.start();
    }

    const QString &shown() const { return m_shown; }

private:
    QTimer m_timer;
    QString m_shown;
};
