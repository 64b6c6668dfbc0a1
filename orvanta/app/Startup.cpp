#include "app/Startup.h"

#include "app/MainWindow.h"
#include "engine/CoreStart.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

namespace Orvanta {

int Startup::run(QApplication& app, const CoreAccess::SystemEnvironmentStore& store) {
    QCoreApplication::setOrganizationName(QStringLiteral("QRVX"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    StartedCore core = startCore(store);
    if (!core.ok()) {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), core.errorText, QMessageBox::Ok);
        return core.exitCode;
    }

    int result = 0;
    {
        MainWindow window(core.client);
        window.show();
        result = app.exec();
    }
    // Teardown order: the window (and its batch processor), the client, then the factory with the library.
    core.client.reset();
    core.factory = nullptr;
    return result;
}

} // namespace Orvanta
