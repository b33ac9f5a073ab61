#include "window/form1.h"

#include <QApplication>

using namespace terna;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 form;
    form.showMaximized();
    return app.exec();
}
