// The queue model's roles and rules, the progress bar as painted, and the view's drops.
#include "app/ProgressBarDelegate.h"
#include "app/QueueContextMenu.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <numeric>
#include <vector>

using Orvanta::QueueItem;
using Orvanta::QueueModel;

namespace {

// Tests the queue's table model, the delegate that paints its Progress cell, the row menu and the
// view's handling of drops, all without a main window or an encoder. The helpers before the class
// build plain rows, fill a model with one row per status, and turn rows into short strings so that
// a whole result is compared at once. Many cases come in pairs, where the function ending in _data
// supplies the rows and its namesake runs once for each. Several tests change rows directly
// through items(), which gives access to the model's own list.
QueueItem item(const QString& name, Orvanta::ItemStatus status = Orvanta::Pending) {
    QueueItem i;
    i.filePath = "/in/" + name;
    i.fileName = name;
    i.sceneName = "Scene";
    i.scene = std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{"Scene", {}});
    i.outputDirectory = "/out";
    i.status = status;
    return i;
}

// The digit in the name records where a row started. The move tests read back just that one
// character, so they work with at most ten rows.
QList<QueueItem> items(int count) {
    QList<QueueItem> list;
    for (int i = 0; i < count; ++i) {
        list.append(item(QString("f%1.mkv").arg(i)));
    }
    return list;
}

// Puts the number before the name, so a comparison also shows whether the rows were numbered again
// after a change.
QStringList names(QueueModel& model) {
    QStringList list;
    for (const auto& i : model.items()) {
        list.append(QString("%1:%2").arg(i.number).arg(i.fileName));
    }
    return list;
}

// The Progress cell of a row as the delegate paints it, 200 x 24 on white.
QImage paintBar(QueueModel& model, int row) {
    QImage image(200, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.palette.setColor(QPalette::Base, Qt::white);
    Orvanta::ProgressBarDelegate().paint(&painter, option, model.index(row, 5));
    // The painter must let go of the image before it is returned, because local objects are
    // destroyed only after the return value has been made.
    painter.end();
    return image;
}

// One row per status in this order, each with the marks of a run: a message, progress and an output path.
constexpr Orvanta::ItemStatus RuleStatuses[] = {Orvanta::Pending, Orvanta::Processing, Orvanta::Completed,
                                                Orvanta::Failed, Orvanta::Disabled};

// The row number equals the status number here, from 0 for Pending to 4 for Disabled, so the
// expected rows below can be read either way. All rows get the same progress and path, even where
// a real one would have none, so any rule that clears them becomes visible.
void fillWithEveryStatus(QueueModel& model) {
    QList<QueueItem> list;
    for (auto status : RuleStatuses) {
        QueueItem i = item(QString("s%1.mkv").arg(int(status)), status);
        i.errorMessage = status == Orvanta::Failed ? "Failed: broken" : QString();
        i.progress = 40;
        i.outputPath = "/out/run.mp4";
        list.append(i);
    }
    model.addItems(list);
}

// Each row as status/progress/output path/message, e.g. "0/0//" for a clean Pending row.
QStringList rowStates(QueueModel& model) {
    // An output path brings its own leading slash, so an untouched Completed row reads
    // "2/40//out/run.mp4/": status 2, progress 40, the path, and an empty message after the last
    // slash.
    QStringList states;
    for (const auto& i : model.items()) {
        states.append(
            QString("%1/%2/%3/%4").arg(int(i.status)).arg(i.progress).arg(i.outputPath, i.errorMessage));
    }
    return states;
}

} // namespace

class QueueWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // The steps are 1024 each: 1023 stays in bytes, 1536 is 1.5 KB and 1048576 is 1 MB. Whole
    // results lose their decimal, so 2048 gives "2 KB". A negative size is shown as zero.
    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1023 bytes";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("2048") << qint64(2048) << "2 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1 MB";
        QTest::newRow("1572864") << qint64(1572864) << "1.5 MB";
        // The factor is widened first, because 3 x 1073741824 = 3221225472 does not fit a 32-bit
        // int.
        QTest::newRow("3 GB") << qint64(3) * 1073741824 << "3 GB";
        QTest::newRow("negative") << qint64(-5) << "0 bytes";
    }
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(QueueModel::sizeText(bytes), text);
    }

    // Only Pending and Failed rows can be edited. The rows drawn in grey are the ones with no
    // editing, apart from the unknown status.
    void rolesByColumnAndStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("editable");
        QTest::newRow("pending") << int(Orvanta::Pending) << "Ready" << false << true;
        QTest::newRow("processing") << int(Orvanta::Processing) << "Processing ..." << true << false;
        QTest::newRow("completed") << int(Orvanta::Completed) << "Completed" << true << false;
        QTest::newRow("failed") << int(Orvanta::Failed) << "Failed" << false << true;
        QTest::newRow("disabled") << int(Orvanta::Disabled) << "Disabled" << true << false;
        // A number outside the enum must do no harm: the text is empty, the colour is the normal
        // one and nothing can be edited.
        QTest::newRow("unknown") << 9 << "" << false << false;
    }
    void rolesByColumnAndStatus() {
        QFETCH(int, status);
        QFETCH(QString, statusText);
        QFETCH(bool, grey);
        QFETCH(bool, editable);
        QueueModel model;
        model.addItems({item("clip.mkv", Orvanta::ItemStatus(status))});
        // The fraction is cut off, not rounded, so 99.9 shows as 99% and an unfinished item never
        // claims 100%.
        model.items()[0].progress = 99.9;
        QCOMPARE(model.data(model.index(0, 0)).toInt(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("clip.mkv"));
        QCOMPARE(model.data(model.index(0, 4)).toString(), statusText);
        QCOMPARE(model.data(model.index(0, 5)).toString(), QString("99%"));
        QCOMPARE(model.data(model.index(0, 5), QueueModel::StatusTextRole).toString(), statusText);
        // The status text role belongs to the Progress column, where the delegate needs it; the
        // Status column itself answers with nothing.
        QVERIFY(!model.data(model.index(0, 4), QueueModel::StatusTextRole).isValid());
        const QVariant foreground = model.data(model.index(0, 2), Qt::ForegroundRole);
        QCOMPARE(foreground.isValid(), grey);
        if (grey) {
            // Dimmed but readable: never the base colour the text sits on.
            QVERIFY(foreground.value<QColor>() != QGuiApplication::palette().color(QPalette::Base));
        }
        for (int column = 0; column < 6; ++column) {
            const bool cellEditable = model.flags(model.index(0, column)) & Qt::ItemIsEditable;
            // Columns 2 and 3 are the scene and the output, the two cells a user may change, and
            // then only if the row's status allows it. Dragging is allowed in every cell whatever
            // the status.
            QCOMPARE(cellEditable, editable && (column == 2 || column == 3));
            QVERIFY(model.flags(model.index(0, column)) & Qt::ItemIsDragEnabled);
        }
        // The invalid index stands for the space between and below the rows. It has to accept
        // drops for rows to be moved by dragging.
        QVERIFY(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    }

    void rowColoursFollowThePalette_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("base");
        QTest::newRow("light") << QColor(0, 0, 0) << QColor(255, 255, 255);
        QTest::newRow("dark") << QColor(230, 230, 230) << QColor(30, 30, 30);
    }
    void rowColoursFollowThePalette() {
        QFETCH(QColor, text);
        QFETCH(QColor, base);
        // The palette belongs to the whole application, so the old one is kept here and set again
        // at the end for the cases that follow.
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, base);
        // The disabled text is the middle between text and base, as a dimmed colour would be. On
        // the dark palette that is (230 + 30) / 2 = 130 per channel, 100 steps of lightness away
        // from the base and so above the 60 asked for below.
        palette.setColor(QPalette::Disabled, QPalette::Text,
                         QColor::fromRgbF((text.redF() + base.redF()) / 2,
                                          (text.greenF() + base.greenF()) / 2,
                                          (text.blueF() + base.blueF()) / 2));
        // Gives each palette a link colour that stands out from its base. Lightness is the mean of
        // the largest and smallest channel: (0, 90, 200) has 100 against a base of 255, and (120,
        // 180, 255) has 187 against 30.
        palette.setColor(QPalette::Link, base.lightness() > 128 ? QColor(0, 90, 200) : QColor(120, 180, 255));
        QGuiApplication::setPalette(palette);
        QueueModel model;
        model.addItems(
            {item("a", Orvanta::Processing), item("b", Orvanta::Completed), item("c", Orvanta::Disabled)});
        QList<QColor> colours;
        for (int row = 0; row < 3; ++row) {
            const QColor colour = model.data(model.index(row, 1), Qt::ForegroundRole).value<QColor>();
            // Readable on the base: a clear step in lightness.
            QVERIFY2(std::abs(colour.lightness() - base.lightness()) >= 60, qPrintable(colour.name()));
            // The three statuses must also differ from one another, not only from the background.
            QVERIFY(!colours.contains(colour));
            colours.append(colour);
        }
        QGuiApplication::setPalette(saved);
    }

    void failureReasonsAreShown_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("cancelled");
        // This reason is 59 characters long and is shown uncut.
        QTest::newRow("broken") << "Cannot open input file /in/a.mkv: No such file or directory"
                                << "Failed: Cannot open input file /in/a.mkv: No such file or directory"
                                << false;
        QTest::newRow("stopped") << "Cancelled by user"
                                 << "Failed: Cancelled by user" << true;
        // Only the first line is shown, and it is shortened: 59 characters and the ellipsis make
        // 60, to which the prefix "Failed: " is added. The tooltip still gives the text in full.
        QTest::newRow("long, two lines")
            << "The scene's video track wants a size the input cannot be scaled to without "
               "distortion\nsecond line"
            << "Failed: The scene's video track wants a size the input cannot be sc\u2026" << false;
        QTest::newRow("no text") << ""
                                 << "Failed" << false;
    }
    void failureReasonsAreShown() {
        QFETCH(QString, error);
        QFETCH(QString, display);
        QFETCH(bool, cancelled);
        QueueModel model;
        model.addItems({item("a.mkv")});
        model.setItemStatus(0, Orvanta::Failed, error);
        // The reason appears only in the text for display. The edit role and the Progress column's
        // status text stay at the bare "Failed", so code that compares the status does not depend
        // on the message.
        QCOMPARE(model.data(model.index(0, 4)).toString(), display);
        QCOMPARE(model.data(model.index(0, 4), Qt::EditRole).toString(), QString("Failed"));
        QCOMPARE(model.data(model.index(0, 5), QueueModel::StatusTextRole).toString(), QString("Failed"));
        QCOMPARE(model.data(model.index(0, 4), Qt::ToolTipRole).toString(), error);
        // Both kinds share the status Failed, and the message "Cancelled by user" is what tells a
        // stopped item from a broken one.
        QCOMPARE(model.data(model.index(0, 5), QueueModel::CancelledRole).toBool(), cancelled);
        QVERIFY(!model.data(model.index(0, 4), Qt::DecorationRole).value<QIcon>().isNull());
        // A stopped item looks different from a broken one, in its icon and in its bar.
        QueueModel other;
        other.addItems({item("b.mkv")});
        // The second model gets the opposite kind in each row, so the images below always compare
        // a stopped item with a broken one.
        other.setItemStatus(0, Orvanta::Failed, cancelled ? "Encoding failed" : "Cancelled by user");
        const QImage mine =
            model.data(model.index(0, 4), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        const QImage theirs =
            other.data(other.index(0, 4), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        QVERIFY(mine != theirs);
        // The point lies inside the bar, left of the centred text, so the colours compared are
        // those of the fill.
        QVERIFY(paintBar(model, 0).pixelColor(12, 6) != paintBar(other, 0).pixelColor(12, 6));
        // Leaving the Failed status takes the reason away, and with it the tooltip.
        model.setItemStatus(0, Orvanta::Pending, QString());
        QVERIFY(!model.data(model.index(0, 4), Qt::ToolTipRole).isValid());
    }

    // The queue's rules on a bare model, rows in status order Pending, Processing, Completed, Failed,
    // Disabled.
    void queueRules_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("returned");
        QTest::addColumn<QStringList>("states");
        const QString run = "40//out/run.mp4/";
        const QString pending = "0/0//";
        // The starting rows as rowStates() prints them. A case with no effect expects exactly this
        // list, and the others change single entries of it.
        const QStringList untouched = {"0/" + run, "1/" + run, "2/" + run, "3/40//out/run.mp4/Failed: broken",
                                       "4/" + run};
        // Copies the untouched rows and replaces the ones named, so each case lists only what its
        // operation changes.
        auto with = [&](std::initializer_list<std::pair<int, QString>> changes) {
            QStringList states = untouched;
            for (const auto& [row, state] : changes) {
                states[row] = state;
            }
            return states;
        };
        // The rows come back in ascending order, however they were selected. Of 4, 3, 2 and 0 only
        // 0 (Pending) and 3 (Failed) can run.
        QTest::newRow("runnable of a selection")
            << "runnable" << QList<int>{4, 3, 2, 0} << QList<int>{0, 3} << untouched;
        // An empty selection means the whole queue, not nothing. The next case differs in that
        // rows are selected but none of them can run, and then the result is empty.
        QTest::newRow("runnable of the whole queue")
            << "runnable" << QList<int>{} << QList<int>{0, 3} << untouched;
        QTest::newRow("runnable of nothing runnable")
            << "runnable" << QList<int>{1, 2, 4} << QList<int>{} << untouched;
        // A retried item keeps its output path until its run names the new one.
        QTest::newRow("start takes failed rows back")
            << "take" << QList<int>{3, 2} << QList<int>{3} << with({{3, "0/0//out/run.mp4/"}});
        // The Pending row is returned too but not changed, so its progress of 40 stays; only the
        // Failed row goes back to Pending and loses its progress and message.
        QTest::newRow("start of the whole queue")
            << "take" << QList<int>{} << QList<int>{0, 3} << with({{3, "0/0//out/run.mp4/"}});
        // Completed, Failed and Disabled rows become clean Pending ones. The Processing row is
        // left alone because its run is still going on, and the row that is already Pending keeps
        // what it has.
        QTest::newRow("reset") << "reset" << QList<int>{0, 1, 2, 3, 4} << QList<int>{}
                               << with({{2, pending}, {3, pending}, {4, pending}});
        QTest::newRow("enable") << "enable" << QList<int>{0, 1, 2, 3, 4} << QList<int>{}
                                << with({{4, pending}});
        // Only Pending and Failed rows can be disabled. They keep their progress and path, but the
        // failed one loses its message.
        QTest::newRow("disable") << "disable" << QList<int>{0, 1, 2, 3, 4} << QList<int>{}
                                 << with({{0, "4/" + run}, {3, "4/" + run}});
        // Only the row still marked Processing is affected and returns to a clean Pending.
        // Finished, failed and disabled rows keep their state.
        QTest::newRow("batch end") << "batchEnd" << QList<int>{} << QList<int>{} << with({{1, pending}});
        QTest::newRow("rows outside are ignored")
            << "reset" << QList<int>{-1, 5} << QList<int>{} << untouched;
    }

    void queueRules() {
        QFETCH(QString, operation);
        QFETCH(QList<int>, rows);
        QueueModel model;
        fillWithEveryStatus(model);
        // Stays empty for the operations that return nothing, and those cases expect an empty
        // list.
        QList<int> actual;
        if (operation == "runnable") {
            actual = model.runnableRows(rows);
        } else if (operation == "take") {
            actual = model.takeRunnableRows(rows);
        } else if (operation == "reset") {
            model.resetRows(rows);
        } else if (operation == "enable" || operation == "disable") {
            model.setRowsEnabled(rows, operation == "enable");
        } else {
            model.resetUnfinished();
        }
        QFETCH(QList<int>, returned);
        // As vectors: Qt 6.4 compares an empty list with a null one through memcmp(nullptr).
        QCOMPARE(std::vector<int>(actual.cbegin(), actual.cend()),
                 std::vector<int>(returned.cbegin(), returned.cend()));
        QTEST(rowStates(model), "states");
    }

    void clearingASceneKeepsItsName() {
        QueueModel model;
        model.addItems({item("a.mkv"), item("b.mkv")});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.clearItemScene(0);
        // There is no row 7, so this call must be ignored. The single signal counted below shows
        // that it announced nothing either.
        model.clearItemScene(7);
        QVERIFY(!model.items()[0].scene);
        // The name stays so that the cell can say which scene is missing and a later scene list
        // can bind the row again.
        QCOMPARE(model.items()[0].sceneName, QString("Scene"));
        QCOMPARE(model.data(model.index(0, QueueModel::SceneColumn)).toString(), QString("Scene (missing)"));
        QVERIFY(model.items()[1].scene);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>(), model.index(0, QueueModel::SceneColumn));
        // Setting a scene replaces the name as well, which removes the "(missing)" mark.
        model.setItemScene(0, std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{"Other", {}}));
        QCOMPARE(model.data(model.index(0, QueueModel::SceneColumn)).toString(), QString("Other"));
    }

    // A new scene list binds each row by its exact name; a nameless row takes the first scene.
    void bindingAListOfScenes_data() {
        QTest::addColumn<QStringList>("scenes");
        QTest::addColumn<QStringList>("bound"); // per row: the bound scene's name, or "-" for none
        QTest::addColumn<QStringList>("cells");
        // Rows named "Scene", "scene", "" and "Gone".
        QTest::newRow("names match exactly")
            << QStringList{"Other", "Scene"} << QStringList{"Scene", "-", "Other", "-"}
            << QStringList{"Scene", "scene (missing)", "Other", "Gone (missing)"};
        // The nameless row gets the first entry too, so here it ends up with the same scene object
        // as the row named "Scene".
        QTest::newRow("the first of two equal names")
            << QStringList{"Scene", "Scene"} << QStringList{"Scene", "-", "Scene", "-"}
            << QStringList{"Scene", "scene (missing)", "Scene", "Gone (missing)"};
        // The cell of the nameless row stays empty, since there is no name that could be called
        // missing.
        QTest::newRow("an empty list keeps the names")
            << QStringList{} << QStringList{"-", "-", "-", "-"}
            << QStringList{"Scene (missing)", "scene (missing)", "", "Gone (missing)"};
    }

    void bindingAListOfScenes() {
        QFETCH(QStringList, scenes);
        QueueModel model;
        // item() binds a scene to every row. A "-" in the result therefore means that the old
        // binding was dropped and not merely that none was there, except for the third row, which
        // is cleared here.
        QList<QueueItem> rows = {item("a.mkv"), item("b.mkv"), item("c.mkv"), item("d.mkv")};
        rows[1].sceneName = "scene";
        rows[2].sceneName.clear();
        rows[2].scene.reset();
        rows[3].sceneName = "Gone";
        model.addItems(rows);
        QuorvexPro::SceneList list;
        for (const QString& name : scenes) {
            list.push_back(
                std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{name.toStdString(), {}}));
        }
        model.bindScenes(list);
        QFETCH(QStringList, bound);
        QFETCH(QStringList, cells);
        for (int r = 0; r < model.rowCount(); ++r) {
            const auto& scene = model.items()[r].scene;
            QCOMPARE(scene ? QString::fromStdString(scene->name) : QString("-"), bound[r]);
            // The very scene object of the list, shared with it.
            QVERIFY(!scene || scene == list[std::size_t(scenes.indexOf(bound[r]))]);
            QCOMPARE(model.data(model.index(r, QueueModel::SceneColumn)).toString(), cells[r]);
        }
    }

    void bindingASceneToRows() {
        QueueModel model;
        model.addItems({item("a.mkv"), item("b.mkv"), item("c.mkv")});
        // One of the two chosen rows has no scene and the other already has one, so binding has to
        // fill the gap and also replace.
        model.items()[1].scene.reset();
        const auto chosen = std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{"Chosen", {}});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.bindScene({1, 2, 9}, chosen);
        // Row 0 was not in the list and keeps its own scene name.
        QCOMPARE(model.items()[0].sceneName, QString("Scene"));
        for (int r : {1, 2}) {
            QCOMPARE(model.items()[r].scene, chosen);
            QCOMPARE(model.data(model.index(r, QueueModel::SceneColumn), Qt::EditRole).toString(),
                     QString("Chosen"));
        }
        // Each row's Scene and Output cells are announced; the row outside the list is ignored.
        QVERIFY(changed.size() >= 4);
        for (const auto& signal : std::as_const(changed)) {
            QVERIFY(signal[0].value<QModelIndex>().row() == 1 || signal[0].value<QModelIndex>().row() == 2);
        }
    }

    // The row menu on rows in status order Pending, Processing, Completed, Failed, Disabled.
    void contextMenuFollowsTheRows_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<bool>("toggleEnabled");
        // The entry reads "Disable" as soon as one selected row is Pending or Failed, even beside
        // a Disabled one. It reads "Enable" only if the selection has a Disabled row and none that
        // could run.
        QTest::newRow("a pending row") << QList<int>{0} << false << "Disable" << true;
        QTest::newRow("a failed row") << QList<int>{3} << false << "Disable" << true;
        QTest::newRow("a disabled row") << QList<int>{4} << false << "Enable" << true;
        QTest::newRow("disabled beside runnable") << QList<int>{4, 0} << false << "Disable" << true;
        QTest::newRow("disabled beside finished") << QList<int>{2, 4} << false << "Enable" << true;
        // With only running or finished rows the entry keeps the text "Disable" but cannot be
        // chosen.
        QTest::newRow("nothing to toggle") << QList<int>{1, 2} << false << "Disable" << false;
        // During a batch the text still follows the row, while toggling, duplicating and removing
        // are all switched off.
        QTest::newRow("during a batch") << QList<int>{4} << true << "Enable" << false;
    }

    void contextMenuFollowsTheRows() {
        QFETCH(QList<int>, rows);
        QFETCH(bool, busy);
        QueueModel model;
        fillWithEveryStatus(model);
        // Lives on the stack and is declared before the menu that shows it, so it is still there
        // when the menu is destroyed.
        QAction bulk("Set Scene...");
        Orvanta::QueueContextMenu menu(model, rows, rows.first(), busy, {&bulk}, nullptr);
        QFETCH(QString, toggle);
        QCOMPARE(menu.toggleAction()->text(), toggle);
        QCOMPARE(menu.enables(), toggle == "Enable");
        QTEST(menu.toggleAction()->isEnabled(), "toggleEnabled");
        QCOMPARE(menu.duplicateAction()->isEnabled(), !busy);
        QCOMPARE(menu.removeAction()->isEnabled(), !busy);
        QStringList texts;
        // Separators are written as "|", which lets one comparison cover the order and the
        // grouping of all entries.
        for (const QAction* a : menu.actions()) {
            texts.append(a->isSeparator() ? "|" : a->text());
        }
        QCOMPARE(texts, (QStringList{toggle, "|", "Go to Source", "Go to Output", "|", "Set Scene...", "|",
                                     "Duplicate", "Remove"}));
    }

    // Go to Source and Go to Output offer only folders that exist; the output is the file's folder once
    // there is one.
    void contextMenuGoesOnlyToFoldersThatExist() {
        // None of the files named in the cases is created. Only the folders count, so an entry can
        // be offered although its file does not exist.
        QTemporaryDir folder;
        const QString missing = folder.filePath("missing");
        struct Case {
            QString input, outputDirectory, outputPath;
            bool source, output;
        };
        // The last two cases show that an output path takes the place of the output directory.
        // With the path in an existing folder the entry is offered although the directory is
        // missing; with the path in a missing folder it is not, although the directory exists.
        const Case cases[] = {
            {folder.filePath("in.mkv"), folder.path(), QString(), true, true},
            {missing + "/in.mkv", missing, QString(), false, false},
            {folder.filePath("in.mkv"), QString(), QString(), true, false},
            {folder.filePath("in.mkv"), missing, folder.filePath("out.mp4"), true, true},
            {folder.filePath("in.mkv"), folder.path(), missing + "/out.mp4", true, false},
        };
        for (const Case& c : cases) {
            QueueModel model;
            QueueItem row = item("in.mkv");
            row.filePath = c.input;
            row.outputDirectory = c.outputDirectory;
            row.outputPath = c.outputPath;
            model.addItems({row});
            Orvanta::QueueContextMenu menu(model, {0}, 0, false, {}, nullptr);
            const QList<QAction*> entries = menu.actions();
            // Position 0 is the toggle entry and 1 a separator, so the two folder entries are at 2
            // and 3. The text check guards against the positions shifting.
            QCOMPARE(entries[2]->text(), QString("Go to Source"));
            QCOMPARE(entries[2]->isEnabled(), c.source);
            QCOMPARE(entries[3]->isEnabled(), c.output);
        }
    }

    void sceneAndOutputCells() {
        QueueModel model;
        model.addItems({item("a.mkv"), item("b.mkv")});
        model.items()[0].scene.reset();
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("Scene (missing)"));
        // The edit role leaves out "(missing)"; otherwise the mark would end up in the name when
        // the cell is edited.
        QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toString(), QString("Scene"));
        model.items()[1].scene.reset();
        model.items()[1].sceneName.clear();
        QCOMPARE(model.data(model.index(1, 2)).toString(), QString());
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("/out"));
        // Once a path is known, the cell shows it in place of the directory. Clearing the path
        // brings the directory back, so the directory is never overwritten by a run.
        model.setItemOutputPath(0, "/out/a.mp4");
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("/out/a.mp4"));
        model.setItemOutputPath(0, QString());
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("/out"));
        // An edit of the output cell goes to the directory. The two calls further down are
        // refused, one for a column that cannot be edited and one for a role other than editing.
        QVERIFY(model.setData(model.index(0, 3), "/elsewhere"));
        QCOMPARE(model.items()[0].outputDirectory, QString("/elsewhere"));
        QVERIFY(!model.setData(model.index(0, 1), "x"));
        QVERIFY(!model.setData(model.index(0, 3), "x", Qt::DisplayRole));
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QString("Progress"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    }

    void encodingTimeRules() {
        QueueModel model;
        model.addItems({item("a.mkv"), item("b.mkv")});
        QVERIFY(!model.data(model.index(0, 5), QueueModel::TimeRole).isValid());
        model.setItemStatus(0, Orvanta::Processing, QString());
        QVERIFY(!model.data(model.index(0, 5), QueueModel::TimeRole).isValid()); // waiting, timer not started
        // The clock starts here and not with the change to Processing, so the time an item spends
        // waiting is not counted as encoding.
        model.markEncodingStarted(0);
        QThread::msleep(20);
        QVERIFY(model.data(model.index(0, 5), QueueModel::TimeRole).toLongLong() >= 20);
        model.setItemStatus(0, Orvanta::Completed, QString());
        const qint64 kept = model.data(model.index(0, 5), QueueModel::TimeRole).toLongLong();
        QVERIFY(kept >= 20);
        // Time passes after the item is done, so the equal value below shows that the clock was
        // stopped and not read again.
        QThread::msleep(10);
        QCOMPARE(model.data(model.index(0, 5), QueueModel::TimeRole).toLongLong(), kept);
        model.setItemStatus(0, Orvanta::Pending, QString());
        // -1 stands for no time measured; zero would be a real duration.
        QCOMPARE(model.items()[0].encodingTimeMs, qint64(-1));
        // Completed without ever starting: no time.
        model.setItemStatus(1, Orvanta::Completed, QString());
        QVERIFY(!model.data(model.index(1, 5), QueueModel::TimeRole).isValid());
    }

    void removalGoesByContiguousRanges() {
        QueueModel model;
        model.addItems(items(10));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // The list is unsorted, names row 3 twice and has a row 42 that does not exist. Sorted and
        // cleaned it leaves 1 to 3 and 7 to 9, two connected ranges, and each range gives one
        // signal.
        model.removeItems({9, 1, 2, 3, 7, 8, 3, 42});
        QCOMPARE(removed.size(), 2);
        QCOMPARE(names(model), (QStringList{"1:f0.mkv", "2:f4.mkv", "3:f5.mkv", "4:f6.mkv"}));
        QList<int> all(4);
        std::iota(all.begin(), all.end(), 0);
        model.removeItems(all);
        // The four remaining rows form one range, so the count rises from 2 to 3.
        QCOMPARE(removed.size(), 3);
        QCOMPARE(model.rowCount(), 0);
    }

    void moveRowsToKeepsTheirOrder_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("order");
        // The destination is a gap counted in the order before the move, from 0 at the top to 6
        // behind the last row. Moving rows 0 and 1 to gap 4, as the third case does, puts them
        // behind old row 3 and gives 2 3 0 1 4 5.
        QTest::newRow("two apart, to the top") << QList<int>{1, 4} << 0 << "140235";
        QTest::newRow("two apart, to the end") << QList<int>{0, 2} << 6 << "134502";
        QTest::newRow("down between") << QList<int>{0, 1} << 4 << "230145";
        QTest::newRow("onto themselves") << QList<int>{2, 3} << 3 << "012345";
        QTest::newRow("just behind") << QList<int>{2, 3} << 4 << "012345";
        // The chosen rows are brought together and keep their order: 1, 3 and 5 meet at gap 1, and
        // 2 and 4 follow behind them.
        QTest::newRow("gathered at the first") << QList<int>{1, 3, 5} << 1 << "013524";
    }
    void moveRowsToKeepsTheirOrder() {
        QFETCH(QList<int>, rows);
        QFETCH(int, destination);
        QFETCH(QString, order);
        QueueModel model;
        model.addItems(items(6));
        model.moveRowsTo(rows, destination);
        QString actual;
        for (const auto& i : model.items()) {
            // The character after the "f" is the row's original position, so the string lists the
            // old positions in their new order.
            actual += i.fileName.mid(1, 1);
        }
        QCOMPARE(actual, order);
        QCOMPARE(model.items().last().number, 6);
    }

    void moveRowsByOneStep_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("up") << QList<int>{2, 4} << -1 << "021435" << QList<int>{1, 3};
        // Rows 0 and 1 have no room above and stay. Row 3 is not held back by them and moves to 2,
        // so the result is 0 1 3 2 4 5 with the rows now at 0, 1 and 2.
        QTest::newRow("up at the top") << QList<int>{0, 1, 3} << -1 << "013245" << QList<int>{0, 1, 2};
        QTest::newRow("down") << QList<int>{1, 2} << 1 << "031245" << QList<int>{2, 3};
        // Row 5 is already last and stays, while row 3 still moves down to 4.
        QTest::newRow("down at the end") << QList<int>{3, 5} << 1 << "012435" << QList<int>{4, 5};
    }
    void moveRowsByOneStep() {
        QFETCH(QList<int>, rows);
        QFETCH(int, delta);
        QFETCH(QString, order);
        QFETCH(QList<int>, after);
        QueueModel model;
        model.addItems(items(6));
        // The return value gives the new positions of the same items, including those that could
        // not move, so a caller can select them again.
        QCOMPARE(model.moveRowsBy(rows, delta), after);
        QString actual;
        for (const auto& i : model.items()) {
            actual += i.fileName.mid(1, 1);
        }
        QCOMPARE(actual, order);
    }

    void removeRowsOutsideAreIgnored() {
        QueueModel model;
        model.addItems(items(6));
        // Rows 2 and 5 go, row 9 does not exist and is ignored, and the numbers close up without a
        // gap.
        model.removeItems({2, 5, 9});
        QCOMPARE(names(model), (QStringList{"1:f0.mkv", "2:f1.mkv", "3:f3.mkv", "4:f4.mkv"}));
    }

    void moveRows_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("order");
        // Moving two rows from 2 to gap 2, 3 or 4 would leave everything in place. Qt does not
        // allow beginMoveRows() with such a destination, so moveRows() has to return false before
        // it gets there.
        QTest::newRow("onto itself") << 2 << 2 << 2 << false << "012345";
        QTest::newRow("just inside") << 2 << 2 << 3 << false << "012345";
        QTest::newRow("just behind") << 2 << 2 << 4 << false << "012345";
        QTest::newRow("to the top") << 2 << 2 << 0 << true << "230145";
        QTest::newRow("to the end") << 1 << 2 << 6 << true << "034512";
        QTest::newRow("count 0") << 1 << 0 << 4 << false << "012345";
        // Rows 5 and 6 are asked for but 5 is the last one, so nothing moves at all, not even the
        // row that exists.
        QTest::newRow("past the end") << 5 << 2 << 0 << false << "012345";
        QTest::newRow("destination past end") << 0 << 1 << 7 << false << "012345";
    }
    void moveRows() {
        QFETCH(int, source);
        QFETCH(int, count);
        QFETCH(int, destination);
        QFETCH(bool, moved);
        QFETCH(QString, order);
        QueueModel model;
        model.addItems(items(6));
        QCOMPARE(model.moveRows(QModelIndex(), source, count, QModelIndex(), destination), moved);
        QString actual;
        for (int i = 0; i < model.rowCount(); ++i) {
            actual += model.items()[i].fileName.mid(1, 1);
            // Every row is checked, because a move also changes the numbers of the rows between
            // source and destination.
            QCOMPARE(model.items()[i].number, i + 1);
        }
        QCOMPARE(actual, order);
    }

    void progressBarPaint_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        const QColor track(200, 200, 200), red(211, 47, 47), green(76, 175, 80);
        QTest::newRow("disabled shows the track only") << int(Orvanta::Disabled) << 60.0 << track << track;
        // The progress values differ on purpose from what is drawn: 10 for the failed row and 50
        // for the completed one, yet both bars are filled to the right end.
        QTest::newRow("failed is a full red bar") << int(Orvanta::Failed) << 10.0 << red << red;
        QTest::newRow("completed is full green") << int(Orvanta::Completed) << 50.0 << green << green;
        // Half of a 200 pixel cell ends near x = 100, so the sample at 12 falls in the fill and
        // the one at 188 on the bare track.
        QTest::newRow("running fills in proportion") << int(Orvanta::Processing) << 50.0 << green << track;
        QTest::newRow("zero draws no fill") << int(Orvanta::Pending) << 0.0 << track << track;
    }
    void progressBarPaint() {
        QFETCH(int, status);
        QFETCH(double, progress);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        QueueModel model;
        model.addItems({item("a.mkv", Orvanta::ItemStatus(status))});
        model.items()[0].progress = progress;
        QImage image(200, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette.setColor(QPalette::Base, Qt::white);
        Orvanta::ProgressBarDelegate delegate;
        delegate.paint(&painter, option, model.index(0, 5));
        painter.end();
        // Sample in the bar, away from the centred text and the rounded corners.
        QCOMPARE(image.pixelColor(12, 6), left);
        QCOMPARE(image.pixelColor(188, 6), right);
        // The corner keeps the white it was filled with, so the bar must not cover the whole cell.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    }

    void progressTexts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVariant>("time");
        QTest::addColumn<QString>("text");
        // 3723004 ms = 3600000 + 2 x 60000 + 3 x 1000 + 4, so it reads 01:02:03 with the odd
        // milliseconds dropped.
        const QVariant hours(qint64(3723004));
        // 360000000 ms are exactly 100 hours. The hours simply grow to three digits and do not
        // start again after a day.
        QTest::newRow("completed") << 400 << "Completed" << hours << "Encoding Time: 01:02:03";
        QTest::newRow("100 hours") << 400 << "Completed" << QVariant(qint64(360000000))
                                   << "Encoding Time: 100:00:00";
        QTest::newRow("running, wide")
            << 400 << "Processing ..." << hours << QString("37% \u00b7 Time Elapsed: 01:02:03");
        QTest::newRow("running, narrow")
            << 110 << "Processing ..." << hours << QString("37% \u00b7 01:02:03");
        // The time is the first thing to go when space is short. The percentage stays, cut down
        // from 37.9.
        QTest::newRow("too narrow for a time") << 50 << "Processing ..." << hours << "37%";
        // An invalid value means the clock has not started, so no time is shown, however wide the
        // bar. This differs from the negative time below, which appears as dashes.
        QTest::newRow("waiting, no timer") << 400 << "Processing ..." << QVariant() << "37%";
        QTest::newRow("negative time")
            << 400 << "Completed" << QVariant(qint64(-1)) << "Encoding Time: --:--:--";
    }
    void progressTexts() {
        QFETCH(int, width);
        QFETCH(QString, status);
        QFETCH(QVariant, time);
        QFETCH(QString, text);
        const QFontMetrics metrics(QApplication::font());
        // The width of the narrow case is chosen from the font so that only the short form fits.
        const int bar = width == 110 ? metrics.horizontalAdvance(QString("37% \u00b7 01:02:03")) + 8 : width;
        QCOMPARE(Orvanta::ProgressBarDelegate::chooseText(metrics, bar, 37.9, status, time), text);
    }

    void outsideDropsEmitLocalFiles() {
        Orvanta::QueueView view;
        QueueModel model;
        view.setModel(&model);
        view.resize(300, 200);
        QSignalSpy dropped(&view, &Orvanta::QueueView::filesDropped);
        // Sends the enter event and then the drop, in the order of a real drag, and sends them to
        // the viewport, which is where a scroll area receives them. The mime data must live until
        // both have been handled, so it is made here and passed by pointer.
        const auto drop = [&](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &enter);
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &event);
            return event.isAccepted();
        };
        QVERIFY(drop({QUrl::fromLocalFile("/media/a.mkv"), QUrl("https://example.org/c.mp4"),
                      QUrl::fromLocalFile("/media/b.mov")}));
        QCOMPARE(dropped.size(), 1);
        // The web address between the two files is left out, and the files keep their order.
        QCOMPARE(dropped[0][0].toStringList(), (QStringList{"/media/a.mkv", "/media/b.mov"}));
        QVERIFY(drop({QUrl("https://example.org/only.mp4")}));
        // The drop with only a web address is accepted but has no local file to offer, so no
        // second signal is sent.
        QCOMPARE(dropped.size(), 1);
    }

    void internalMovesNeverEmitFilesDropped() {
        Orvanta::QueueView view;
        QueueModel model;
        model.addItems(items(3));
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        QSignalSpy dropped(&view, &Orvanta::QueueView::filesDropped);
        // mimeData() hands over a new object that the caller owns. It is deleted only after
        // sendEvent() has returned, because the event uses it.
        QMimeData* data = model.mimeData({model.index(0, 0)});
        QVERIFY(data);
        // Aims at the middle of the last row, a place the view knows only after it has been given
        // a size and shown. Rows dragged inside the view must not be taken for files from outside.
        QDropEvent event(QPointF(view.visualRect(model.index(2, 0)).center()), Qt::MoveAction, data,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        delete data;
        QCOMPARE(dropped.size(), 0);
    }
};

// With the widgets module in use this macro creates a QApplication, which the palettes, icons and
// views here need. The test has no start mode of its own, so it needs no main() written by hand.
QTEST_MAIN(QueueWidgetsTest)
#include "QueueWidgetsTest.moc"
