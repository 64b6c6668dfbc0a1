#include "app/Startup.h"

#include "access/CoreHome.h"
#include "access/CoreLoader.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <exception>
#include <memory>

namespace Orvanta {
namespace {

constexpr int StartupFailed = -1;

int fail(const char* text, int exitCode) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), QString::fromUtf8(text), QMessageBox::Ok);
    return exitCode;
}

} // namespace

int Startup::run(QApplication& app, const CoreAccess::SystemEnvironmentStore& store) {
    QCoreApplication::setOrganizationName(QStringLiteral("QRVX"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const auto home = CoreAccess::coreHomeDirectory(store);
    if (home.empty()) {
        return fail("Unable to load Quorvex Pro.\n\nPlease make sure the QUORVEXPRO_HOME environment variable is set "
                    "to the directory where the library is located.",
                    StartupFailed);
    }

    CoreAccess::ClientFactory factory;
    try {
        factory = CoreAccess::createCoreFactory(home);
    } catch (const std::exception&) {
        return fail("Unable to load the Quorvex Pro library.\n\nPlease verify that the Core library and its "
                    "dependencies are installed correctly.",
                    StartupFailed);
    }

    std::shared_ptr<QuorvexPro::IClient> client;
    try {
        client = factory();
    } catch (const std::exception&) {
        client = nullptr;
    }
    if (!client) {
        return fail("Unable to create a Quorvex Pro instance.", StartupFailed);
    }

    const int initResult = client->init([](std::string) {});
    if (initResult < 0) {
        // The client goes before the factory, which may unload the library.
        client.reset();
        return fail("Quorvex Pro initialization failed.", initResult);
    }
    client->event("errorLogWindow", {{"enabled", "false"}});

    int result = 0;
    {
        MainWindow window(client);
        window.show();
        result = app.exec();
    }
    client.reset();
    factory = nullptr;
    return result;
}

} // namespace Orvanta
