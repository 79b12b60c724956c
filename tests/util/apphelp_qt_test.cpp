// The toolkit half of apphelp on Qt's offscreen platform.
#include "util/apphelp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileSystemModel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// QtFixture creates one QApplication before a suite's first test and deletes it after the last, so
// every widget in the suite has the application it needs. argc and argv are static because
// QApplication requires them to stay valid for its whole lifetime.
class QtFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "apphelp_qt_test";
        static char *argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete application_;
        application_ = nullptr;
    }
    static QApplication *application_;
};
QApplication *QtFixture::application_ = nullptr;

// The capacity includes the terminating null: 5 bytes give four characters, "abcd", and a capacity
// of 0 gives null. The three-byte minus sign survives a roomy paste.
TEST_F(QtFixture, PasteCutsTheClipboardTextToTheCapacity)
{
    ASSERT_TRUE(copy_to_clipboard("abcdefgh"));
    auto text = paste_from_clipboard(5);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "abcd");
    EXPECT_STREQ(paste_from_clipboard(100).get(), "abcdefgh");
    EXPECT_EQ(paste_from_clipboard(0), nullptr);
    ASSERT_TRUE(copy_to_clipboard("\xE2\x88\x92" "5 V"));
    EXPECT_STREQ(paste_from_clipboard(100).get(), "\xE2\x88\x92" "5 V");
}

TEST_F(QtFixture, PasteNeverCutsACharacterInTwo)
{
    // The capacity counts the null, so 4 leaves 3 text bytes and fits one two-byte character, 5
    // fits two, 7 fits all six bytes, and 3 fits one. Capacity 2 leaves a single byte and so gives
    // null.
    const char *aaa = "\xC3\xA4\xC3\xA4\xC3\xA4";  // three a-umlauts, two bytes each
    ASSERT_TRUE(copy_to_clipboard(aaa));
    struct {
        int capacity;
        const char *expected;
    } cases[] = {{4, "\xC3\xA4"}, {5, "\xC3\xA4\xC3\xA4"}, {7, aaa}, {3, "\xC3\xA4"}};
    for (const auto &c : cases)
        EXPECT_STREQ(paste_from_clipboard(c.capacity).get(), c.expected) << c.capacity;
    EXPECT_EQ(paste_from_clipboard(2), nullptr);
    // The minus sign is three bytes: capacity 3 leaves two and gives null, and capacity 4 gives
    // the sign alone, dropping the "5".
    ASSERT_TRUE(copy_to_clipboard("\xE2\x88\x92" "5"));
    EXPECT_EQ(paste_from_clipboard(3), nullptr);
    EXPECT_STREQ(paste_from_clipboard(4).get(), "\xE2\x88\x92");
}

TEST_F(QtFixture, PasteOfAnEmptyClipboardIsNull)
{
    // An empty text and a cleared clipboard both give null, not an empty string.
    ASSERT_TRUE(copy_to_clipboard(""));
    EXPECT_EQ(paste_from_clipboard(10), nullptr);
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(paste_from_clipboard(10), nullptr);
}

TEST_F(QtFixture, CenterWindowUsesTheReferenceOrTheScreen)
{
    QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    QWidget reference;
    reference.setGeometry(screen.left() + 100, screen.top() + 50, 400, 300);
    QWidget window;
    window.resize(200, 100);
    EXPECT_TRUE(center_window(&window, &reference));
    // Expectations use frameGeometry, which may differ from the geometry that was set. A null
    // reference centres on the primary screen, and a null window returns false.
    QRect r = reference.frameGeometry();
    EXPECT_EQ(window.pos(), QPoint(r.left() + (r.width() - 200) / 2,
                                   r.top() + (r.height() - 100) / 2));
    EXPECT_TRUE(center_window(&window, nullptr));
    QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.pos(), QPoint(primary.left() + (primary.width() - 200) / 2,
                                   primary.top() + (primary.height() - 100) / 2));
    EXPECT_FALSE(center_window(nullptr, &reference));
}

// Each test gets a folder named by the process id holding A.HEX, b.hex and c.txt, plus a shown
// owner window covering the primary screen less 20 pixels on each side. TearDown deletes the
// folder.
class FileDialogTest : public QtFixture {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("apphelp_qt_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        for (const char *name : {"A.HEX", "b.hex", "c.txt"})
            std::ofstream(folder_ / name) << "x";
        owner_.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(20, 20, -20, -20));
        owner_.show();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs action on the dialog once it is shown and its folder is listed; a dialog that
    // never shows or never lists the folder is closed, so a failing test cannot hang.
    void when_shown(std::function<void(QFileDialog *)> action)
    {
        // The timer is parented to owner_, so it dies with the fixture even if no dialog ever
        // appears. It fires inside the modal loop that open_file_dialog runs.
        auto *poll = new QTimer(&owner_);
        QObject::connect(poll, &QTimer::timeout, [this, poll, action] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            // The wait for directoryLoaded (at most 5 s) happens only while fewer than two rows of
            // the folder are listed.
            auto *model = dialog->findChild<QFileSystemModel *>();
            if (model != nullptr) {
                QEventLoop loop;
                QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop,
                                 &QEventLoop::quit);
                if (model->rowCount(model->index(QString::fromStdString(folder_.string()))) < 2)
                    loop.exec();
                // The dialog applies its name filter on its own schedule, later on a loaded
                // machine: wait until the listing shows it.
                wait_until([&] { return !visible_files(model).empty() && !is_enabled(model, "c.txt"); });
                // listed_ keeps the names enabled under the active filter for the test to check
                // after the dialog returns.
                listed_ = visible_files(model);
            }
            dialog_geometry_ = dialog->frameGeometry();
            action(dialog);
            // Any dialog the action left open is rejected, so the modal call always returns.
            if (dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "reject");
        });
        poll->start(10);
    }

    // Processes events until done() holds or a generous deadline passes.
    static void wait_until(const std::function<bool()> &done)
    {
        // The deadline is 20 s, with events processed in slices of up to 20 ms.
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Types a file's name into the dialog, as a user would, until the dialog shows it as
    // chosen: the dialog applies a new filter or listing on its own schedule and may drop
    // what was typed before it has.
    static void choose(QFileDialog *dialog, const fs::path &file)
    {
        auto *name_field = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name_field, nullptr);
        QString chosen = QString::fromStdString(file.string());
        // The text is set again on every pass, since the dialog may drop typing that arrives
        // before its own update.
        wait_until([&] {
            name_field->setText(QString::fromStdString(file.filename().string()));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return dialog->selectedFiles() == QStringList{chosen};
        });
    }

    // A file counts as shown by the filter when its item carries ItemIsEnabled; an index missing
    // from the model counts as not enabled.
    bool is_enabled(QFileSystemModel *model, const char *name) const
    {
        QModelIndex index = model->index(QString::fromStdString((folder_ / name).string()));
        return index.isValid() && (model->flags(index) & Qt::ItemIsEnabled);
    }

    std::vector<std::string> visible_files(QFileSystemModel *model) const
    {
        std::vector<std::string> names;
        QModelIndex root = model->index(QString::fromStdString(folder_.string()));
        for (int row = 0; row < model->rowCount(root); ++row) {
            QModelIndex index = model->index(row, 0, root);
            if (model->flags(index) & Qt::ItemIsEnabled)
                names.push_back(model->fileName(index).toStdString());
        }
        // Sorting makes the comparison independent of the model's row order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Description and pattern pairs, each ended by a null, with the literal's own null ending the
    // list. The tests number the filters from 1.
    static constexpr char FILTERS[] = "HEX files\0*.hex\0All files\0*.*\0";
    fs::path folder_;
    QWidget owner_;
    std::vector<std::string> listed_;
    QRect dialog_geometry_;
};

// new.hex does not exist yet and is still accepted. Filter 1 lists A.HEX and b.hex but not c.txt,
// so *.hex matches regardless of case.
TEST_F(FileDialogTest, AcceptsANewFileNameAndMatchesFiltersInAnyCase)
{
    char path[FILE_PATH_SIZE] = "";
    int filter_index = 0;
    when_shown([this](QFileDialog *dialog) {
        choose(dialog, folder_ / "new.hex");
        QMetaObject::invokeMethod(dialog, "accept");

    });
    ASSERT_TRUE(open_file_dialog(&owner_, path, "Select HEX file", FILTERS,
                                 folder_.string().c_str(), nullptr, &filter_index));
    EXPECT_EQ(std::string(path), (folder_ / "new.hex").string());
    EXPECT_EQ(filter_index, 1);
    EXPECT_EQ(listed_, (std::vector<std::string>{"A.HEX", "b.hex"}));

    // Centred over its owner (as far as the screen allows).
    QRect virtual_screen = QGuiApplication::primaryScreen()->virtualGeometry();
    QRect o = owner_.frameGeometry();
    // The expected position comes from centered_position, given the dialog's own frame size, the
    // owner's frame and the virtual screen.
    SCREEN_POINT expected = centered_position(
        dialog_geometry_.width(), dialog_geometry_.height(),
        {o.left(), o.top(), o.width(), o.height()},
        {virtual_screen.left(), virtual_screen.top(), virtual_screen.width(), virtual_screen.height()});
    EXPECT_EQ(dialog_geometry_.topLeft(), QPoint(expected.x, expected.y));
}

// With no owner and a rejected dialog, the call returns false and leaves both the path and the
// filter index untouched.
TEST_F(FileDialogTest, CancelLeavesThePathAlone)
{
    char path[FILE_PATH_SIZE] = "keep.hex";
    int filter_index = 0;
    when_shown([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_FALSE(open_file_dialog(nullptr, path, "Select", FILTERS, folder_.string().c_str(),
                                  nullptr, &filter_index));
    EXPECT_STREQ(path, "keep.hex");
    EXPECT_EQ(filter_index, 0);
}

TEST_F(FileDialogTest, AFileInAMissingFolderIsNotAccepted)
{
    char path[FILE_PATH_SIZE] = "";
    bool still_open = false;
    // still_open is sampled right after accept: the dialog must refuse to close, and when_shown's
    // reject then ends it with nothing written to the path.
    when_shown([this, &still_open](QFileDialog *dialog) {
        dialog->selectFile(QString::fromStdString((folder_ / "missing" / "x.hex").string()));
        QMetaObject::invokeMethod(dialog, "accept");
        still_open = dialog->isVisible();
    });
    EXPECT_FALSE(open_file_dialog(&owner_, path, "Select", FILTERS, folder_.string().c_str()));
    EXPECT_TRUE(still_open);
    EXPECT_STREQ(path, "");
}

TEST_F(FileDialogTest, ASecondFilterIsReportedByItsNumber)
{
    char path[FILE_PATH_SIZE] = "";
    int filter_index = 0;
    // The filter is switched before the name is chosen, so the dialog's refiltering cannot drop
    // the typed c.txt; the second filter is reported as 2.
    when_shown([this](QFileDialog *dialog) {
        dialog->selectNameFilter(dialog->nameFilters().at(1));
        choose(dialog, folder_ / "c.txt");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(open_file_dialog(&owner_, path, "Select", FILTERS, folder_.string().c_str(),
                                 nullptr, &filter_index));
    EXPECT_EQ(std::string(path), (folder_ / "c.txt").string());
    EXPECT_EQ(filter_index, 2);
}

}  // namespace
