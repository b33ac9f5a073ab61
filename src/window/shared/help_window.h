#pragma once

#include <QTextBrowser>

// The program's guide in Italian, read from the program's resources: what the window shows, the
// controls, the percentages and their intervals, and what the program mends.
class HelpWindow : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);
};

inline constexpr const char *kHelpTitle = "Guida del simulatore della terna";
