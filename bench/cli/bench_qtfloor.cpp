// What every command-line program on Qt pays before its own work: Qt Core and the libraries it
// needs loaded, a QCoreApplication made, one line printed.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::puts(qVersion());
    return 0;
}
