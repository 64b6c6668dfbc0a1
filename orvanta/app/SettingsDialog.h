#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace Orvanta {

// Edits the default output directory and how batches run; OK writes the settings, Cancel does not.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    QLineEdit* directoryEdit() const { return directory; }
    QComboBox* modeBox() const { return mode; }
    QSpinBox* threadsBox() const { return threads; }
    QCheckBox* skipBox() const { return skip; }
    QCheckBox* isolateBox() const { return isolate; }
    QComboBox* whenDoneBox() const { return whenDone; }
    QLineEdit* commandEdit() const { return command; }

private:
    void browse();
    void save();
    // The typed folder: a full path, created if the user agrees; false (the dialog stays) otherwise.
    bool checkDirectory();

    QLineEdit* directory;
    QComboBox* mode;
    QSpinBox* threads;
    QCheckBox* skip;
    QCheckBox* isolate;
    QComboBox* whenDone;
    QLineEdit* command;
};

} // namespace Orvanta
