#include "app/Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return Orvanta::Startup::run(app, CoreAccess::systemEnvironmentStore());
}
