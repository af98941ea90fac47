// Placeholder entry point of the wizard; replaced by the start-up code.
#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return 0;
}
