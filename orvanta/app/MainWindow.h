#pragma once

#include "QuorvexPro/IClient.h"

#include <QMainWindow>

#include <memory>

namespace Orvanta {

// Orvanta's only top-level window; it keeps the started core client for the batches it runs.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(std::shared_ptr<QuorvexPro::IClient> client);
    ~MainWindow() override;

    const std::shared_ptr<QuorvexPro::IClient>& client() const { return coreClient; }

private:
    std::shared_ptr<QuorvexPro::IClient> coreClient;
};

} // namespace Orvanta
