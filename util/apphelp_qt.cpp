// The toolkit's side of apphelp: the file dialog, window centring and the clipboard on Qt.
// This is the only file of util/ that includes Qt (library korvex_util_qt).
#include "util/apphelp.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <cstring>

namespace {

QWidget *main_window()
{
    if (QApplication::activeWindow() != nullptr)
        return QApplication::activeWindow();
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !widget->isModal())
            return widget;
    return nullptr;
}

SCREEN_AREA area_of(const QRect &rect)
{
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

// A pattern whose letters match either case: "*.hex" becomes "*.[hH][eE][xX]".
QString any_case(const QString &pattern)
{
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

// "Text\0*.a;*.b\0...\0\0" as Qt name filters "Text (*.a *.b)".
QStringList name_filters(const char *filters)
{
    QStringList list;
    while (filters != nullptr && filters[0] != 0) {
        const char *pattern = filters + std::strlen(filters) + 1;
        QStringList patterns;
        for (const QString &one : QString::fromUtf8(pattern).split(';', Qt::SkipEmptyParts))
            patterns << any_case(one.trimmed());
        list << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(filters), patterns.join(' '));
        filters = pattern + std::strlen(pattern) + 1;
    }
    return list;
}

// The open dialog: a file name that does not exist is accepted, one in a folder that does not
// exist is not (the dialog stays open).
class OPEN_DIALOG : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo(files.first()).absoluteDir().exists())
            return;
        QFileDialog::accept();
    }
};

}  // namespace

bool center_window(void *window, void *reference)
{
    auto *widget = static_cast<QWidget *>(window);
    QScreen *primary = QGuiApplication::primaryScreen();
    if (widget == nullptr || primary == nullptr)
        return false;
    auto *over = static_cast<QWidget *>(reference);
    QRect frame = widget->frameGeometry();
    SCREEN_AREA target = over ? area_of(over->frameGeometry()) : area_of(primary->geometry());
    SCREEN_POINT point = centered_position(frame.width(), frame.height(), target,
                                           area_of(primary->virtualGeometry()));
    widget->move(point.x, point.y);
    return true;
}

void centering_hook(void *dialog, void *owner)
{
    auto *widget = static_cast<QWidget *>(dialog);
    if (widget != nullptr && owner != nullptr)
        center_window(widget, owner);
}

bool open_file_dialog(void *owner, char *path, const char *title, const char *filters,
                      const char *initial_folder, FILE_DIALOG_HOOK hook, int *filter_index)
{
    if (QApplication::instance() == nullptr || path == nullptr)
        return false;
    auto *parent = owner ? static_cast<QWidget *>(owner) : main_window();
    OPEN_DIALOG dialog(parent, QString::fromUtf8(title ? title : ""));
    // Qt's own dialog: it can be centred and filtered the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList list = name_filters(filters);
    if (!list.isEmpty()) {
        dialog.setNameFilters(list);
        dialog.selectNameFilter(list.first());
    }
    if (initial_folder != nullptr && initial_folder[0] != 0)
        dialog.setDirectory(QString::fromUtf8(initial_folder));
    if (path[0] != 0)
        dialog.selectFile(QString::fromUtf8(path));
    dialog.adjustSize();
    dialog.winId();  // the native window exists, so the frame is known when centring
    (hook ? hook : centering_hook)(&dialog, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QByteArray chosen = dialog.selectedFiles().first().toUtf8();
    if (chosen.size() >= FILE_PATH_SIZE)
        return false;
    std::memcpy(path, chosen.constData(), static_cast<size_t>(chosen.size()) + 1);
    if (filter_index != nullptr)
        *filter_index = static_cast<int>(list.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool copy_to_clipboard(const char *text)
{
    if (QGuiApplication::instance() == nullptr || QGuiApplication::clipboard() == nullptr)
        return false;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text ? text : ""));
    return true;
}

std::unique_ptr<char[]> paste_from_clipboard(int capacity)
{
    if (capacity < 1 || QGuiApplication::instance() == nullptr ||
        QGuiApplication::clipboard() == nullptr)
        return nullptr;
    QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    if (text.isEmpty())
        return nullptr;
    size_t length = std::min(static_cast<size_t>(capacity - 1), static_cast<size_t>(text.size()));
    // A cut never splits a character: the bytes of a UTF-8 sequence go together or not at all.
    while (length > 0 && length < static_cast<size_t>(text.size()) &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    if (length == 0)
        return nullptr;
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text.constData(), length);
    copy[length] = 0;
    return copy;
}
