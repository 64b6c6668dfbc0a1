/*
 * Shows one scene as a list of nodes beside a table of the selected node's properties, and writes
 * edits back into the window's own copy of the scene. Row numbers in the list are indexes into the
 * scene's nodes, so a change to the nodes is followed by a rebuild of the list. Selecting a row
 * fills the table, and editing a cell stores the whole table in the selected node. The document is
 * touched only on saving; cancelling drops the copy.
 */
#include "DesignerWindow.h"

#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Designer {
namespace {

// Gives labels such as videoEncoder "video" · libx264, or output · mp4 for an output without an
// id. A missing codec or container shows as a question mark.
QString nodeLabel(const QuorvexPro::NodeInfo& node) {
    using namespace SceneNodes;
    const auto what = node.type == Output ? propertyOr(node, Container, "?") : propertyOr(node, Codec, "?");
    const auto id = propertyOr(node, Id, "");
    return QString::fromStdString(node.type + (id.empty() ? "" : " \"" + id + "\"") + " · " + what);
}

QPushButton* button(const QString& text, QWidget* parent) {
    return new QPushButton(text, parent);
}

} // namespace

// The scene is taken by value, so edits do not reach the document's list before a save. The
// document is held by reference and must outlive the window.
DesignerWindow::DesignerWindow(SceneDocument& sceneDocument, QuorvexPro::SceneInfo edited,
                               std::string original)
    : document(sceneDocument)
    , scene(std::move(edited))
    , originalName(std::move(original)) {
    setWindowTitle(originalName.empty()
                       ? tr("New Scene - Quorvex Pro Designer")
                       : tr("%1 - Quorvex Pro Designer").arg(QString::fromStdString(originalName)));
    resize(900, 520);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nameEdit = new QLineEdit(QString::fromStdString(scene.name), this);
    form->addRow(tr("Scene name:"), nameEdit);
    layout->addLayout(form);

    auto* splitter = new QSplitter(this);
    auto* nodesPane = new QWidget(splitter);
    auto* nodesLayout = new QVBoxLayout(nodesPane);
    nodesLayout->setContentsMargins(0, 0, 0, 0);
    nodeList = new QListWidget(nodesPane);
    nodesLayout->addWidget(new QLabel(tr("Nodes"), nodesPane));
    nodesLayout->addWidget(nodeList);
    auto* nodeButtons = new QHBoxLayout;
    auto* addVideo = button(tr("+ Video"), nodesPane);
    auto* addAudio = button(tr("+ Audio"), nodesPane);
    auto* addOutput = button(tr("+ Output"), nodesPane);
    auto* remove = button(tr("Remove"), nodesPane);
    for (auto* b : {addVideo, addAudio, addOutput, remove}) {
        nodeButtons->addWidget(b);
    }
    nodesLayout->addLayout(nodeButtons);

    auto* propertiesPane = new QWidget(splitter);
    auto* propertiesLayout = new QVBoxLayout(propertiesPane);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    propertyTable = new QTableWidget(0, 2, propertiesPane);
    propertyTable->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    propertyTable->horizontalHeader()->setStretchLastSection(true);
    propertyTable->verticalHeader()->hide();
    propertiesLayout->addWidget(
        new QLabel(tr("Properties (encoder and container options as option.<name>)"), propertiesPane));
    propertiesLayout->addWidget(propertyTable);
    auto* propertyButtons = new QHBoxLayout;
    auto* addRow = button(tr("Add Property"), propertiesPane);
    auto* removeRow = button(tr("Remove Property"), propertiesPane);
    propertyButtons->addWidget(addRow);
    propertyButtons->addWidget(removeRow);
    propertyButtons->addStretch();
    propertiesLayout->addLayout(propertyButtons);
    // Index 1 is the properties pane: it takes the extra width when the window grows, since the
    // nodes pane keeps the default factor of 0.
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* help = new QLabel(tr("File name templates: $(OutputFilename), ${OutputFile.Absolute}, "
                               "${OutputFile.Path}, ${OutputFile.Name}, ${OutputFile.Extension}"),
                            this);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    using namespace SceneNodes;
    connect(addVideo, &QPushButton::clicked, this, [this] {
        addNode({VideoEncoder, {{Id, "video" + std::to_string(nodeList->count())}, {Codec, "libx264"}}});
    });
    connect(addAudio, &QPushButton::clicked, this, [this] {
        addNode({AudioEncoder, {{Id, "audio" + std::to_string(nodeList->count())}, {Codec, "aac"}}});
    });
    connect(addOutput, &QPushButton::clicked, this, [this] {
        addNode({Output, {{Container, "mp4"}, {Extension, "mp4"}, {FileName, DefaultFileNameTemplate}}});
    });
    connect(remove, &QPushButton::clicked, this, &DesignerWindow::removeNode);
    connect(nodeList, &QListWidget::currentRowChanged, this, &DesignerWindow::showNode);
    connect(propertyTable, &QTableWidget::cellChanged, this, &DesignerWindow::storeProperty);
    connect(addRow, &QPushButton::clicked, this, &DesignerWindow::addProperty);
    connect(removeRow, &QPushButton::clicked, this, &DesignerWindow::removeProperty);
    connect(buttons, &QDialogButtonBox::accepted, this, &DesignerWindow::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The signals must be connected by now: the refresh is silent, and it is the change to row 0
    // that makes showNode fill the table for the first time.
    refreshNodeList();
    nodeList->setCurrentRow(0);
}

void DesignerWindow::refreshNodeList() {
    // Read before clear(), which loses the selection.
    const int current = nodeList->currentRow();
    // Without the blocker, clearing and refilling would send row changes to showNode halfway
    // through, while list and nodes do not match.
    const QSignalBlocker blocker(nodeList);
    nodeList->clear();
    for (const auto& node : scene.nodes) {
        nodeList->addItem(nodeLabel(node));
    }
    // Keeps the selection at the same row, or moves it to the new last row: with row 2 selected
    // and two nodes left, it becomes 1. An empty list gives -1, no selection.
    nodeList->setCurrentRow(std::min(current, nodeList->count() - 1));
}

void DesignerWindow::addNode(const QuorvexPro::NodeInfo& node) {
    scene.nodes.push_back(node);
    refreshNodeList();
    // This runs after the refresh has lifted its blocker, so the row change reaches showNode and
    // the new node's properties appear.
    nodeList->setCurrentRow(nodeList->count() - 1);
}

void DesignerWindow::removeNode() {
    const int row = nodeList->currentRow();
    if (row < 0 || row >= int(scene.nodes.size())) {
        return;
    }
    scene.nodes.erase(scene.nodes.begin() + row);
    refreshNodeList();
    // The refresh sent no signal, and the row number may even be the same with another node behind
    // it, so the table is filled by hand. After the last node is gone the row is -1 and the table
    // ends up empty.
    showNode(nodeList->currentRow());
}

void DesignerWindow::showNode(int row) {
    // Each setItem below raises cellChanged. Without this flag storeProperty would clear the very
    // properties this loop is walking through, and store a half-filled table.
    showing = true;
    propertyTable->setRowCount(0);
    if (row >= 0 && row < int(scene.nodes.size())) {
        for (const auto& [key, value] : scene.nodes[std::size_t(row)].properties) {
            const int r = propertyTable->rowCount();
            propertyTable->insertRow(r);
            propertyTable->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(key)));
            propertyTable->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(value)));
        }
    }
    showing = false;
}

// Which cell changed does not matter, as the node's properties are rebuilt from all rows; hence
// the unnamed parameters.
void DesignerWindow::storeProperty(int, int) {
    const int row = nodeList->currentRow();
    if (showing || row < 0 || row >= int(scene.nodes.size())) {
        return;
    }
    // The table is the node's whole property set: rebuild it from the rows.
    auto& properties = scene.nodes[std::size_t(row)].properties;
    properties.clear();
    for (int r = 0; r < propertyTable->rowCount(); ++r) {
        const auto* key = propertyTable->item(r, 0);
        const auto* value = propertyTable->item(r, 1);
        // A row without a name is not stored, which lets a freshly added row stay in the table
        // until it gets one. Names are trimmed, values are kept as typed, and of two rows with the
        // same name the lower one wins.
        if (key && !key->text().trimmed().isEmpty()) {
            properties[key->text().trimmed().toStdString()] =
                value ? value->text().toStdString() : std::string();
        }
    }
    // The label shows the id and the codec or container, any of which this edit may have changed.
    nodeList->item(row)->setText(nodeLabel(scene.nodes[std::size_t(row)]));
}

void DesignerWindow::addProperty() {
    const int r = propertyTable->rowCount();
    propertyTable->insertRow(r);
    propertyTable->setCurrentCell(r, 0);
    // A new row's cells hold no items, and editItem needs one, so it is created on the spot.
    // Setting it calls storeProperty, which passes over the row while its name is empty.
    propertyTable->editItem(propertyTable->item(r, 0) ? propertyTable->item(r, 0) : [&] {
        auto* item = new QTableWidgetItem;
        propertyTable->setItem(r, 0, item);
        return item;
    }());
}

void DesignerWindow::removeProperty() {
    if (const int r = propertyTable->currentRow(); r >= 0) {
        propertyTable->removeRow(r);
        // Removing a row does not raise cellChanged, so the node is updated by hand; the arguments
        // are ignored.
        storeProperty(0, 0);
    }
}

void DesignerWindow::save() {
    scene.name = nameEdit->text().trimmed().toStdString();
    // On failure the dialog stays open with the edits intact, so the user can correct them and
    // save again. Only accept() makes exec() report a saved scene to main.
    if (!document.save(scene, originalName)) {
        QMessageBox::warning(this, tr("Cannot Save Scene"), QString::fromStdString(document.error()));
        return;
    }
    accept();
}

} // namespace Designer
