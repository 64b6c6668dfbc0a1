/*
 * Builds the settings form, fills it from Settings and WhenDone, and writes it back when the user
 * confirms. The constructor makes the widgets, loads the stored values and only then connects the
 * signals, so states that depend on a value are set once by hand. OK leads to save, which first
 * has checkDirectory examine and tidy the typed folder. Nothing is stored until that check passes,
 * so a refused folder leaves the stored settings as they were and the dialog open.
 */
#include "app/SettingsDialog.h"

#include "app/FolderPrompt.h"
#include "app/WhenDone.h"
#include "engine/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Orvanta {

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(450);
    auto* layout = new QVBoxLayout(this);

    auto* output = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputForm = new QFormLayout(output);
    auto* row = new QHBoxLayout;
    directory = new QLineEdit(output);
    directory->setObjectName(QStringLiteral("outputDirectory"));
    directory->setClearButtonEnabled(true);
    directory->setPlaceholderText(QStringLiteral("A folder, typed, pasted or chosen"));
    auto* browseButton = new QPushButton(QStringLiteral("..."), output);
    browseButton->setFixedWidth(30);
    row->addWidget(directory);
    row->addWidget(browseButton);
    outputForm->addRow(QStringLiteral("Default Output Directory:"), row);
    layout->addWidget(output);

    auto* processing = new QGroupBox(QStringLiteral("Processing"), this);
    auto* processingForm = new QFormLayout(processing);
    mode = new QComboBox(processing);
    // The entry's index is what gets stored, and index 1 is what enables the thread count, so the
    // order of these two entries must stay.
    mode->addItem(QStringLiteral("Sequential (one at a time)"));
    mode->addItem(QStringLiteral("Parallel (multiple at once)"));
    threads = new QSpinBox(processing);
    // The spin box also clamps what is loaded into it: a stored count outside this range shows as
    // the nearest limit, and OK then stores that limit.
    threads->setRange(Settings::MinParallelThreadCount, Settings::MaxParallelThreadCount);
    threads->setToolTip(QStringLiteral("Number of items to process simultaneously in parallel mode"));
    processingForm->addRow(QStringLiteral("Task Execution:"), mode);
    processingForm->addRow(QStringLiteral("Parallel Tasks:"), threads);
    skip = new QCheckBox(QStringLiteral("&Skip items whose outputs exist"), processing);
    skip->setToolTip(QStringLiteral(
        "Skips an item only when its output folder records that this input, unchanged, with this scene as it "
        "is now, made outputs that are all still there and complete; anything else is encoded."));
    processingForm->addRow(QString(), skip);
    isolate = new QCheckBox(QStringLiteral("Run each item in its own &process"), processing);
    isolate->setToolTip(QStringLiteral("Runs each item in a worker process of its own (orvanta-cli, beside "
                                       "Orvanta), as orvanta-cli --isolate "
                                       "does: a core that crashes or hangs fails that item only, and the "
                                       "batch goes on. Each item then starts "
                                       "the core once more."));
    processingForm->addRow(QString(), isolate);
    layout->addWidget(processing);

    auto* ending = new QGroupBox(QStringLiteral("When a Batch Ends"), this);
    auto* endingForm = new QFormLayout(ending);
    whenDone = new QComboBox(ending);
    // save casts the index to WhenDone::Action, so these entries must stay in the order of that
    // enum's values.
    whenDone->addItems({QStringLiteral("Do nothing"), QStringLiteral("Notify"),
                        QStringLiteral("Quit Orvanta"), QStringLiteral("Run a command")});
    command = new QLineEdit(ending);
    command->setObjectName(QStringLiteral("whenDoneCommand"));
    command->setPlaceholderText(QStringLiteral("program and arguments, run without a shell"));
    command->setToolTip(QStringLiteral(
        "Runs as you, with ORVANTA_SUCCEEDED, ORVANTA_FAILED, ORVANTA_NOT_STARTED, ORVANTA_STOPPED and "
        "ORVANTA_SUMMARY in its environment and the batch's JSON summary file as its last argument."));
    endingForm->addRow(QStringLiteral("Then:"), whenDone);
    endingForm->addRow(QStringLiteral("Command:"), command);
    layout->addWidget(ending);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    directory->setText(Settings::outputDirectory());
    mode->setCurrentIndex(Settings::processingMode());
    threads->setValue(Settings::parallelThreadCount());
    // The handler below is not connected yet, so the loaded mode has to be applied here; otherwise
    // the box would keep the wrong state until the mode is changed.
    threads->setEnabled(mode->currentIndex() == 1);
    skip->setChecked(Settings::skipCompleted());
    isolate->setChecked(Settings::isolateItems());
    whenDone->setCurrentIndex(WhenDone::action());
    command->setText(WhenDone::command());
    // Set by hand for the same reason as the thread count.
    command->setEnabled(whenDone->currentIndex() == WhenDone::RunCommand);
    connect(whenDone, &QComboBox::currentIndexChanged, this,
            [this](int index) { command->setEnabled(index == WhenDone::RunCommand); });
    connect(mode, &QComboBox::currentIndexChanged, this,
            [this](int index) { threads->setEnabled(index == 1); });
    connect(browseButton, &QPushButton::clicked, this, &SettingsDialog::browse);
    // Goes to save instead of straight to accept, so that a failed check can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SettingsDialog::browse() {
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Output Directory"),
                                                             directory->text(), QFileDialog::ShowDirsOnly);
    // A cancelled folder dialog returns an empty string, and the typed text stays.
    if (!chosen.isEmpty()) {
        directory->setText(chosen);
    }
}

bool SettingsDialog::checkDirectory() {
    const QString typed = directory->text().trimmed();
    // An empty field is valid and is stored as an empty string; there is no folder to check or
    // create.
    if (typed.isEmpty()) {
        return true;
    }
    // A relative path such as "clips/out" would depend on the folder the program was started from.
    if (QDir::isRelativePath(typed)) {
        QMessageBox::warning(this, QStringLiteral("Invalid Output Directory"),
                             QStringLiteral("The output directory must be a full path:\n%1").arg(typed));
        return false;
    }
    // Removes doubled separators, "." and "..": "/data//out/../clips/" becomes "/data/clips". The
    // field gets the result, which is what save reads afterwards.
    const QString cleaned = QDir::cleanPath(typed);
    directory->setText(cleaned);
    if (QFileInfo(cleaned).isDir()) {
        return true;
    }
    // Something exists here that is not a folder, so creating one under this name would fail.
    if (QFileInfo::exists(cleaned)) {
        QMessageBox::warning(this, QStringLiteral("Invalid Output Directory"),
                             QStringLiteral("This is a file, not a folder:\n%1").arg(cleaned));
        return false;
    }
    // The helper's answer becomes the result of the check, so false sends the user back to the
    // field.
    return createFolderIfAgreed(
        this, QStringLiteral("The folder does not exist:\n%1\n\nDo you want to create it?").arg(cleaned),
        cleaned);
}

void SettingsDialog::save() {
    if (!checkDirectory()) {
        directory->setFocus();
        return;
    }
    // Read again because the check may have rewritten the field. The trim still matters for a
    // field of blanks, which passes the check without being rewritten.
    Settings::setOutputDirectory(directory->text().trimmed());
    Settings::setProcessingMode(mode->currentIndex());
    // Stored in sequential mode too, so the count is still there when parallel mode is chosen
    // again. The command below is likewise kept under any action.
    Settings::setParallelThreadCount(threads->value());
    Settings::setSkipCompleted(skip->isChecked());
    Settings::setIsolateItems(isolate->isChecked());
    WhenDone::setAction(WhenDone::Action(whenDone->currentIndex()));
    WhenDone::setCommand(command->text().trimmed());
    accept();
}

} // namespace Orvanta
