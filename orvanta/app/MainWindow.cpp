#include "app/MainWindow.h"

namespace Orvanta {

MainWindow::MainWindow(std::shared_ptr<QuorvexPro::IClient> client) : coreClient(std::move(client)) {
    setWindowTitle(QStringLiteral("Orvanta"));
    resize(1000, 600);
    setAcceptDrops(true);
}

MainWindow::~MainWindow() = default;

} // namespace Orvanta
