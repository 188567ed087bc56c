// Holds a text on the X clipboard, as a spreadsheet does after Ctrl+C, until
// it is ended: clipboard_owner FILE (the text in UTF-8). Prints "ready" once
// the clipboard holds it.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
