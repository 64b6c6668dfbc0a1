#pragma once

#include "SceneDocument.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTableWidget;

namespace Designer {

// Edits one scene: its name, its nodes and their properties (codecs, options, containers, file name
// templates).
class DesignerWindow : public QDialog {
    Q_OBJECT

public:
    // originalName empty: a new scene.
    DesignerWindow(SceneDocument& document, QuorvexPro::SceneInfo scene, std::string originalName);

private:
    void addNode(const QuorvexPro::NodeInfo& node);
    void removeNode();
    void showNode(int row);
    void storeProperty(int row, int column);
    void addProperty();
    void removeProperty();
    void refreshNodeList();
    void save();

    SceneDocument& document;
    QuorvexPro::SceneInfo scene;
    std::string originalName;
    QLineEdit* nameEdit = nullptr;
    QListWidget* nodeList = nullptr;
    QTableWidget* propertyTable = nullptr;
    bool showing = false;
};

} // namespace Designer
